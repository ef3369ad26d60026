// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// "Sobre o Cartulo": the version, the licence (its whole text on a second page), and the libraries built into the
// program with their versions and licences.
class DialogSobre : public QDialog
{
    Q_OBJECT

public:
    explicit DialogSobre(QWidget *parent = nullptr);

    QLabel *lbl_versao = nullptr;
    QTableWidget *tabela = nullptr;
    QPlainTextEdit *txt_licenca = nullptr;
    QPushButton *btn_fechar = nullptr;
};
