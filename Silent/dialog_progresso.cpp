// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_progresso.h"

#include "progresso_importacao.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// How often the counts are read again: often enough to look alive, rarely enough to cost the import nothing.
constexpr int intervalo_ms = 100;

} // namespace

// The timer ticks in the event loop that exec() runs, so the counts are polled on the dialog's
// thread while the import works on its own.
DialogProgresso::DialogProgresso(ProgressoImportacao &progresso, const QString &ficheiro, QWidget *parent)
    : QDialog(parent), progresso(progresso)
{
    // Must come before atualizar(), which writes to the bar and label created here.
    setup_ui(ficheiro);
    relogio = new QTimer(this);
    connect(relogio, &QTimer::timeout, this, &DialogProgresso::atualizar);
    relogio->start(intervalo_ms);
    atualizar();
}

void DialogProgresso::setup_ui(const QString &ficheiro)
{
    setWindowTitle(QStringLiteral("Cartulo3 Silent"));
    setModal(true);
    lbl_ficheiro = new QLabel(QStringLiteral("A importar %1").arg(QFileInfo(ficheiro).fileName()));
    barra = new QProgressBar;
    barra->setRange(0, 100);
    lbl_registos = new QLabel;
    btn_cancelar = new QPushButton(QStringLiteral("Cancelar"));
    connect(btn_cancelar, &QPushButton::clicked, this, &DialogProgresso::cancelar);

    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btn_cancelar);
    // Installed on the dialog, this layout makes it the parent of the widgets created above
    // without one, so they are deleted with it.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbl_ficheiro);
    layout->addWidget(barra);
    layout->addWidget(lbl_registos);
    layout->addLayout(botoes);
    setMinimumWidth(420);
}

void DialogProgresso::atualizar()
{
    const ResumoImportacao r = progresso.resumo();
    // 512 of 2048 bytes gives 25; a size of 0 shows 0 instead of dividing by zero.
    barra->setValue(r.tamanho > 0 ? static_cast<int>(std::min<qint64>(100, r.bytes_lidos * 100 / r.tamanho)) : 0);
    QString text = QStringLiteral("Registos lidos: %1").arg(r.lidos);
    if (r.aguardando)
        text += QStringLiteral("\nA aguardar pela base de dados %1, que outro programa está a usar.")
                    .arg(QDir::toNativeSeparators(*r.aguardando));
    lbl_registos->setText(text);
}

void DialogProgresso::cancelar()
{
    progresso.cancelar();
    // The disabled button also tells reject() that cancelling was already asked for.
    btn_cancelar->setEnabled(false);
    lbl_ficheiro->setText(QStringLiteral("A interromper depois do registo em curso..."));
}

// Queued by the import's thread as its last step, so it runs on the dialog's thread.
void DialogProgresso::terminar()
{
    terminado = true;
    relogio->stop();
    // Picks up what changed since the last tick.
    atualizar();
    accept();
}

// Closing early would end exec() and leave the caller blocked in join() with no window.
void DialogProgresso::reject()
{
    // Escape or the window's close button: the same as "Cancelar"; the dialog goes when the import has stopped.
    if (terminado)
        QDialog::reject();
    else if (btn_cancelar->isEnabled())
        cancelar();
}
