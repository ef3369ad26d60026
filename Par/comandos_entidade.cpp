// SPDX-License-Identifier: GPL-3.0-or-later
#include "comandos_entidade.h"

#include "arquivo_atual.h"
#include "dialog_resumo.h"
#include "dialog_substituir.h"
#include "exportacao.h"
#include "fundo_programa.h"
#include "mensagens.h"
#include "seletor_grupo.h"
#include "tabela_documentos.h"

#include <QMessageBox>

// Runs the commands that concern the current entity as a whole: search, CSV export, relinking and
// year summary. Each command first asks the window whether a code is given and stops if not, then
// takes the code from the selector. Dialogs hand back a choice, and the selector is moved to the
// month and journal chosen before a row of the list is focused. Only the state of the last search
// outlives a command; names are read afresh through nome_registado.
ComandosEntidade::ComandosEntidade(JanelaDocumentos &janela, SeletorGrupo &seletor) : janela(janela), seletor(seletor)
{
}

// Reloads the selector's entities before looking the code up, so the answer is as fresh as that
// reload. The name is copied into the result, so callers hold no pointer into the selector's list,
// which the next reload may replace.
std::optional<QString> ComandosEntidade::nome_registado(const QString &codigo)
{
    seletor.reload_entities();
    const Entidade *entidade = seletor.entidade(codigo);
    return entidade ? std::optional(entidade->nome) : std::nullopt;
}

void ComandosEntidade::procurar()
{
    if (!janela.codigo_indicado())
        return;
    const QString code = seletor.codigo();
    // The dialog comes back with the last search of the entity, its results and the row chosen.
    DialogProcura dialog(code, nome_registado(code), ultima_procura, janela.janela());
    const bool chosen = dialog.exec() == QDialog::Accepted && dialog.escolhido;
    // Kept whether the dialog was accepted or cancelled, so a search that was merely closed is
    // also there next time.
    ultima_procura = dialog.estado();
    if (chosen) {
        const DocumentoEncontrado &doc = *dialog.escolhido;
        mostrar_documento(doc.exercicio, doc.mes, doc.diario, doc.numero, doc.loc_url);
    }
}

void ComandosEntidade::exportar()
{
    if (!janela.codigo_indicado())
        return;
    const QString code = seletor.codigo();
    // The file carries the entity's name, which an import elsewhere registers: only the name the registry holds
    // now will do.
    const std::optional<QString> nome = nome_registado(code);
    if (!nome) {
        QMessageBox::warning(janela.janela(), QStringLiteral("Aviso"),
                             QStringLiteral("A entidade %1 não está registada: registe-a em \"Gerir Entidades\" "
                                            "antes de exportar os seus documentos.")
                                 .arg(code));
        return;
    }
    exportar_documentos(janela.janela(), code, *nome, seletor.grupo_atual().grupo().exercicio);
}

void ComandosEntidade::substituir()
{
    if (!janela.codigo_indicado())
        return;
    DialogSubstituir dialog(seletor.codigo(), janela.janela());
    // An accepted dialog that altered no row is neither reported as an operation nor followed by a
    // reload.
    if (dialog.exec() == QDialog::Accepted && dialog.alterados > 0) {
        janela.operacao_feita(dialog.operacao());
        janela.load_docs();
    }
}

void ComandosEntidade::resumo()
{
    if (!janela.codigo_indicado())
        return;
    const QString code = seletor.codigo();
    // Taken once, so the year read, the year in the title and the year shown at the end are the
    // same one.
    const QString ano = seletor.grupo_atual().grupo().exercicio;
    QList<LinhaResumo> linhas;
    try {
        const auto lidas = fundo().correr(seletor.grupo_atual().base_aguardada(),
                                          [&] { return arquivo_atual().resumo_do_ano(code, ano); });
        // An empty result means the wait was given up, which is no failure: the command ends
        // without a message.
        if (!lidas)
            return;
        linhas = *lidas;
    } catch (const std::exception &e) {
        mostrar_falha(janela.janela(),
                      QStringLiteral("Não foi possível ler os documentos de %1 para %2.").arg(code, ano), e);
        return;
    }
    const std::optional<QString> nome = nome_registado(code);
    const QString titulo =
        nome ? QStringLiteral("Entidade %1 - %2").arg(code, *nome) : QStringLiteral("Entidade %1").arg(code);
    DialogResumo dialog(titulo, ano, linhas, janela.janela());
    if (dialog.exec() == QDialog::Accepted && dialog.escolhida) {
        seletor.mostrar_periodo(ano, dialog.escolhida->mes, dialog.escolhida->diario);
        TabelaDocumentos &lista = janela.lista();
        // A group may have been emptied since the summary was read, and then there is no cell to
        // make current.
        if (lista.rowCount() > 0)
            lista.setCurrentCell(0, 0);
        lista.setFocus();
    }
}

void ComandosEntidade::mostrar_documento(const QString &exercicio, const QString &mes, const QString &diario,
                                         qint64 numero, const QString &loc_url)
{
    // The group must be shown first: the rows searched below are those the list holds after this
    // call.
    seletor.mostrar_periodo(exercicio, mes, diario);
    TabelaDocumentos &lista = janela.lista();
    const LinhaDocumento *escolhida = nullptr;
    for (const LinhaDocumento &linha : lista.modelo().linhas()) {
        if (linha.numero != numero)
            continue;
        // The first row with the number is the fallback, and an exact location overrides it. With
        // rows 12 "a.pdf" and 12 "b.pdf", looking for 12 at "b.pdf" takes the first row, then
        // replaces it with the second and stops; looking for 12 at "c.pdf" ends on the first.
        if (!escolhida)
            escolhida = &linha;
        if (linha.loc_url == loc_url) {
            escolhida = &linha;
            break;
        }
    }
    if (escolhida)
        lista.focar(escolhida->id);
}
