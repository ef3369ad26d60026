// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_substituir.h"

#include "arquivo_atual.h"
#include "ficheiros.h"
#include "fundo_programa.h"
#include "mensagens.h"
#include "substituicao.h"
#include "texto.h"

#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

// Replaces the start of stored locations in two separate passes over the databases. The
// constructor only builds the form; substituir() does the work: it first reads and plans, then
// asks, then writes the current locations to a file, and only then changes the databases. Both
// passes run through fundo().correr(), with andamento_no_dialogo() following their progress.
// Leaving before the second pass changes no location and keeps the dialog open for another try,
// while both ends of the second pass close it, so operacao_ serves one replacement.
DialogSubstituir::DialogSubstituir(const QString &codigo, QWidget *parent) : QDialog(parent), codigo_(codigo)
{
    setWindowTitle(QStringLiteral("Substituir caminhos"));
    resize(560, 180);
    auto *explicacao = new QLabel(QStringLiteral("Quando os documentos mudam de pasta, de disco ou de servidor: as "
                                                 "localizações que começam pelo caminho antigo passam a começar pelo "
                                                 "novo."),
                                  this);
    explicacao->setWordWrap(true);
    txt_antigo = new QLineEdit(this);
    txt_antigo->setPlaceholderText(QStringLiteral("por exemplo \\\\servidor\\arquivo"));
    txt_novo = new QLineEdit(this);
    txt_novo->setPlaceholderText(QStringLiteral("por exemplo D:\\Arquivo"));
    chk_todas = new QCheckBox(QStringLiteral("Em &todas as entidades (não só em %1)").arg(codigo), this);
    btn_substituir = new QPushButton(QStringLiteral("&Substituir"), this);
    btn_substituir->setDefault(true);
    btn_cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    // Without this, Cancelar would take over as the default button whenever it had the focus.
    btn_cancelar->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Caminho &antigo:"), txt_antigo);
    form->addRow(QStringLiteral("Caminho &novo:"), txt_novo);
    auto *botoes = new QHBoxLayout;
    botoes->addWidget(chk_todas);
    botoes->addStretch();
    botoes->addWidget(btn_substituir);
    botoes->addWidget(btn_cancelar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(explicacao);
    layout->addLayout(form);
    layout->addLayout(botoes);

    connect(btn_substituir, &QPushButton::clicked, this, &DialogSubstituir::substituir);
    connect(btn_cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// The order of the steps is the rule to keep: plan, refuse an incomplete plan, confirm, save the
// record, apply. Each early return stands before the applying step, so the messages that say
// nothing was altered hold true.
void DialogSubstituir::substituir()
{
    const QString antigo = trimmed_text(txt_antigo->text());
    const QString novo = trimmed_text(txt_novo->text());
    // An empty old path is refused, because every location starts with the empty text.
    if (antigo.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Aviso"), QStringLiteral("Indique o caminho antigo."));
        return;
    }
    // No value means every entity; otherwise only the one the dialog was opened for.
    const std::optional<QString> entidade = chk_todas->isChecked() ? std::nullopt : std::optional(codigo_);
    const QString aguardado =
        entidade ? QStringLiteral("de %1").arg(*entidade) : QStringLiteral("de todas as entidades");
    // Override cursors are stacked, so each way out of the planning (cancelled, failed, done) must
    // restore exactly once, and before a message box opens, or the wait cursor would stay over it.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    PlanoSubstituicao plano;
    try {
        auto planeado = fundo().correr(aguardado, [&](Progresso &progresso) {
            return planear_substituicao(arquivo_atual(), antigo, novo, entidade, comparacao_do_sistema(),
                                        andamento_no_dialogo(progresso, true));
        });
        // An empty result means the reading was cancelled. Nothing has been written yet, so it
        // ends without a message.
        if (!planeado) {
            QGuiApplication::restoreOverrideCursor();
            return;
        }
        plano = std::move(*planeado);
    } catch (const std::exception &e) {
        QGuiApplication::restoreOverrideCursor();
        mostrar_falha(this, QStringLiteral("Não foi possível ler os documentos."), e);
        return;
    }
    QGuiApplication::restoreOverrideCursor();
    // A plan that misses some years is not offered at all. Applying it would move part of the
    // locations and leave the others on the old path, with the count in the question too low.
    if (!plano.falhas.isEmpty()) {
        QStringList motivos;
        for (const FalhaArmazem &falha : std::as_const(plano.falhas))
            motivos << motivo_falha(falha);
        QMessageBox::warning(this, QStringLiteral("Erro"),
                             QStringLiteral("Não foi possível ler todos os exercícios; nada foi alterado.\n") +
                                 motivos.join(QStringLiteral("\n\n")));
        return;
    }
    if (plano.alteracoes.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Substituir caminhos"),
                                 QStringLiteral("Nenhum documento tem a localização a começar por %1.").arg(antigo));
        return;
    }
    // The arguments fill the lowest numbers first: the count takes %1, the two paths together take
    // %2 and %3, and the last count takes %4. With 12 changes of which 9 point to existing files,
    // the question starts with 12 and its second line with 9.
    const QString pergunta =
        QStringLiteral("Mudar a localização de %1 documentos de %2 para %3?\n%4 dos novos caminhos existem.\n\n"
                       "A alteração fica no histórico: Ctrl+Z, a seguir, repõe as localizações atuais.")
            .arg(plano.alteracoes.size())
            .arg(antigo, novo)
            .arg(plano.novos_existentes);
    // No is the default, so an Enter pressed by habit changes nothing.
    if (QMessageBox::question(this, QStringLiteral("Confirmação"), pergunta, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;

    // The locations as they are, kept as a record beside the data; the history is the way back.
    const QString registo = ficheiro_para_desfazer();
    try {
        // Must succeed before any database is touched: a failure here returns while the stored
        // locations are still as the plan read them.
        write_file_atomically(registo, csv_para_desfazer(plano));
    } catch (const std::exception &e) {
        mostrar_falha(this, QStringLiteral("Não foi possível guardar as localizações atuais; nada foi alterado."), e);
        return;
    }
    // Collects the databases that could not be changed while the others were; they are listed in
    // the closing message. A failure that ends the whole pass arrives as an exception instead.
    QList<FalhaArmazem> falhas;
    try {
        // One transaction a database: run once, and never again from the start.
        alterados =
            fundo()
                .correr(
                    aguardado,
                    [&](Progresso &progresso) {
                        // Each entity-year is committed as it goes: once begun, the change is let finish.
                        return aplicar_substituicao(arquivo_atual(), plano, operacao_, falhas,
                                                    andamento_no_dialogo(progresso, false));
                    },
                    Repeticao::Nunca)
                .value_or(0);
    } catch (const std::exception &e) {
        // The server failed part-way: what was committed stays, and its history puts it back.
        mostrar_falha(this,
                      QStringLiteral("A substituição parou a meio: parte das localizações pode ter sido alterada. "
                                     "Ctrl+Z repõe as que foram alteradas (ou Cartulo3_Admin desfazer %1).")
                          .arg(operacao_.id),
                      e);
        // The exception skipped the assignment above, so the true number is not known. A value
        // other than zero tells that locations may have changed, and accept() closes the dialog as
        // after a completed replacement.
        alterados = 1;
        accept();
        return;
    }
    QString texto = QStringLiteral("Foram alteradas %1 localizações.\nCtrl+Z repõe as anteriores (ou "
                                   "Cartulo3_Admin desfazer %2).")
                        .arg(alterados)
                        .arg(operacao_.id);
    // Each database left unchanged adds its own paragraph with the reason, under the count of
    // those that did change.
    for (const FalhaArmazem &falha : std::as_const(falhas))
        texto += QStringLiteral("\n\nNada foi alterado em:\n") + motivo_falha(falha);
    if (falhas.isEmpty())
        QMessageBox::information(this, QStringLiteral("Substituir caminhos"), texto);
    else
        QMessageBox::warning(this, QStringLiteral("Erro"), texto);
    // Accepted even when some databases failed, since the others are already committed.
    accept();
}
