// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_espera.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The progress bar's steps for a fraction reported by the work.
constexpr int passos_da_barra = 1000;

} // namespace

DialogEspera::DialogEspera(const QString &aguardado, QWidget *parent) : QDialog(parent)
{
    setup_ui(aguardado);
}

void DialogEspera::setup_ui(const QString &aguardado)
{
    setWindowTitle(QStringLiteral("Cartulo"));
    setModal(true);

    lbl_texto = new QLabel(QStringLiteral("A aguardar pela base de dados %1 …").arg(aguardado), this);
    lbl_texto->setObjectName(QStringLiteral("lbl_texto"));
    lbl_texto->setWordWrap(true);
    lbl_progresso = new QLabel(this);
    lbl_progresso->setObjectName(QStringLiteral("lbl_progresso"));
    lbl_progresso->setWordWrap(true);
    lbl_progresso->hide();
    barra = new QProgressBar(this);
    barra->setObjectName(QStringLiteral("barra"));
    barra->setRange(0, 0);
    barra->setTextVisible(false);
    btn_cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    btn_cancelar->setObjectName(QStringLiteral("btn_cancelar"));
    // Typing held back while the window waited reaches this dialog when it comes up: Enter or a space meant for the
    // window must not cancel. Escape and Alt+C still do.
    btn_cancelar->setAutoDefault(false);
    btn_cancelar->setFocusPolicy(Qt::NoFocus);
    connect(btn_cancelar, &QPushButton::clicked, this, &DialogEspera::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbl_texto);
    layout->addWidget(lbl_progresso);
    layout->addWidget(barra);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch(1);
    botoes->addWidget(btn_cancelar);
    layout->addLayout(botoes);
    setMinimumWidth(360);
}

void DialogEspera::mostrar_progresso(const QString &texto, double fracao)
{
    lbl_progresso->setText(texto);
    lbl_progresso->setVisible(!texto.isEmpty());
    if (fracao < 0) {
        barra->setRange(0, 0);
    } else {
        barra->setRange(0, passos_da_barra);
        barra->setValue(static_cast<int>(std::lround(std::min(fracao, 1.0) * passos_da_barra)));
    }
}

void DialogEspera::reject()
{
    if (a_cancelar_)
        return;
    a_cancelar_ = true;
    lbl_texto->setText(QStringLiteral("A cancelar …"));
    btn_cancelar->setEnabled(false);
    emit cancelar_pedido();
}
