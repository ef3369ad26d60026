// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// Over the window while a store call takes long: what it waits for, how far it got when the work says so, and
// Cancelar. It does not close itself on Cancelar (or Escape, or its close button): the work in flight is let
// finish, and whoever runs it closes the dialog then.
class DialogEspera : public QDialog
{
    Q_OBJECT

public:
    // `aguardado`: the database or server waited for, as the person knows it ("ABC_2024.db").
    explicit DialogEspera(const QString &aguardado, QWidget *parent = nullptr);

    QLabel *lbl_texto = nullptr;
    QLabel *lbl_progresso = nullptr;
    QProgressBar *barra = nullptr;
    QPushButton *btn_cancelar = nullptr;

    // A line from the work (none when empty) and how far it got, from 0 to 1 (busy when negative).
    void mostrar_progresso(const QString &texto, double fracao);
    bool a_cancelar() const { return a_cancelar_; }

    // Escape and closing the dialog are Cancelar.
    void reject() override;

signals:
    // Once, when the person first asks to cancel.
    void cancelar_pedido();

private:
    void setup_ui(const QString &aguardado);

    bool a_cancelar_ = false;
};
