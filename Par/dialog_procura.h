#pragma once

#include "procura.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class ResultadosModel;

// Finds documents of one entity across all its years, months and journals, by number or by a part of the
// location, optionally only those whose local file is gone. Choosing a result (double-click or Enter) closes the
// dialog as accepted with that document in `escolhido`.
class DialogProcura : public QDialog
{
    Q_OBJECT

public:
    DialogProcura(const QString &codigo, QWidget *parent = nullptr);

    QLineEdit *txt_num = nullptr;
    QLineEdit *txt_loc = nullptr;
    QCheckBox *chk_falta = nullptr;
    QPushButton *btn_procurar = nullptr;
    QPushButton *btn_fechar = nullptr;
    QLabel *lbl_total = nullptr;
    QTableView *tabela = nullptr;

    std::optional<DocumentoEncontrado> escolhido;

    void procurar();
    void escolher(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setup_ui();

    QString codigo_;
    ResultadosModel *resultados_ = nullptr;
};
