// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

// A short-lived note under the window's list ("Apagados 3 documentos."), with "Desfazer" beside it when what it
// tells can be undone. It goes by itself after a while.
class Aviso : public QWidget
{
    Q_OBJECT

public:
    explicit Aviso(QWidget *parent = nullptr);

    QLabel *lbl_texto = nullptr;
    QPushButton *btn_desfazer = nullptr;

    void mostrar(const QString &texto, bool com_desfazer);

signals:
    void desfazer_pedido();

private:
    QTimer *fim_ = nullptr;
};
