// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "procura.h"

#include <QDialog>

#include <optional>

class QLabel;
class QPushButton;
class QTableWidget;

// The year at a glance: for one entity and year, every month and journal that holds documents, with how many
// and how many have no location. Enter or a double click on a line closes it with that month and journal in
// `escolhida`, for the window to show.
class DialogResumo : public QDialog
{
    Q_OBJECT

public:
    DialogResumo(const QString &titulo_entidade, const QString &exercicio, const QList<LinhaResumo> &linhas,
                 QWidget *parent = nullptr);

    QLabel *lbl_entidade = nullptr;
    QTableWidget *tabela = nullptr;
    QLabel *lbl_total = nullptr;
    QPushButton *btn_fechar = nullptr;

    std::optional<LinhaResumo> escolhida;

    void escolher(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<LinhaResumo> linhas_;
};
