// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "operacao.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// When the documents move: replaces the start of the locations of the current entity (all its years), or of every
// entity. It shows how many documents will change and how many of the new locations exist, keeps the current
// locations in a file the importer reads (importing it puts them back) and names it, then changes each database
// in one transaction.
class DialogSubstituir : public QDialog
{
    Q_OBJECT

public:
    DialogSubstituir(const QString &codigo, QWidget *parent = nullptr);

    QLineEdit *txt_antigo = nullptr;
    QLineEdit *txt_novo = nullptr;
    QCheckBox *chk_todas = nullptr;
    QPushButton *btn_substituir = nullptr;
    QPushButton *btn_cancelar = nullptr;

    // How many locations the last replacement changed.
    qint64 alterados = 0;

    void substituir();
    // The replacement's operation in the history (one for each dialog).
    const Operacao &operacao() const { return operacao_; }

private:
    QString codigo_;
    Operacao operacao_ = Operacao::nova();
};
