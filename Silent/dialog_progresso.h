// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class ProgressoImportacao;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// Shows how far an import running on another thread has got: the share of the file read and the records so far.
// "Cancelar" (or closing the window) asks the import to stop after the record under way; the dialog stays up
// until the import has really ended, which terminar() tells it.
class DialogProgresso : public QDialog
{
    Q_OBJECT

public:
    DialogProgresso(ProgressoImportacao &progresso, const QString &ficheiro, QWidget *parent = nullptr);

    QLabel *lbl_ficheiro = nullptr;
    QProgressBar *barra = nullptr;
    QLabel *lbl_registos = nullptr;
    QPushButton *btn_cancelar = nullptr;

    void cancelar();
    // The import has ended: the dialog shows the last counts and closes.
    void terminar();

protected:
    void reject() override;

private:
    void setup_ui(const QString &ficheiro);
    void atualizar();

    ProgressoImportacao &progresso;
    QTimer *relogio = nullptr;
    bool terminado = false;
};
