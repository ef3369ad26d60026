// SPDX-License-Identifier: GPL-3.0-or-later
#include "aviso.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

// Builds a label and an undo button, both hidden until mostrar is called, and a single-shot timer
// that hides them again. A click is passed on as desfazer_pedido, so the undoing is left to
// whoever connects to that signal.
Aviso::Aviso(QWidget *parent) : QWidget(parent)
{
    lbl_texto = new QLabel(this);
    btn_desfazer = new QPushButton(QStringLiteral("Desfa&zer"), this);
    btn_desfazer->setToolTip(QStringLiteral("Desfaz a última operação (Ctrl+Z)"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lbl_texto);
    layout->addWidget(btn_desfazer);
    layout->addStretch();
    lbl_texto->hide();
    btn_desfazer->hide();
    fim_ = new QTimer(this);
    fim_->setSingleShot(true);
    fim_->setInterval(15000);
    connect(fim_, &QTimer::timeout, this, [this] {
        lbl_texto->hide();
        btn_desfazer->hide();
    });
    connect(btn_desfazer, &QPushButton::clicked, this, &Aviso::desfazer_pedido);
}

void Aviso::mostrar(const QString &texto, bool com_desfazer)
{
    lbl_texto->setText(texto);
    lbl_texto->show();
    btn_desfazer->setVisible(com_desfazer);
    // Starting a running timer restarts it, so a second note gets its own full 15 seconds.
    fim_->start();
}
