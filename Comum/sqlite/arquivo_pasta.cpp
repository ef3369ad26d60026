// SPDX-License-Identifier: GPL-3.0-or-later
#include "arquivo_pasta.h"

#include "base_adiada.h"
#include "base_documentos.h"
#include "historico_ficheiros.h"
#include "procura_ficheiros.h"
#include "registo_entidades.h"
#include "texto.h"
#include "thread_da_janela.h"

void ArquivoPasta::preparar()
{
    // Each method in this class that reaches the files makes this call first, under its own name,
    // before doing any work.
    exigir_fora_da_janela("ArquivoPasta::preparar");
    ensure_structure();
}

QList<Entidade> ArquivoPasta::entidades()
{
    exigir_fora_da_janela("ArquivoPasta::entidades");
    return load_entidades();
}

// Passes `change` on with a second callback, which gets the registry as it was and as it became,
// works out the differences and records them under `operacao`.
QList<Entidade> ArquivoPasta::alterar_entidades(const std::function<bool(QList<Entidade> &)> &change,
                                                const Operacao &operacao)
{
    exigir_fora_da_janela("ArquivoPasta::alterar_entidades");
    // The history's lines are committed once the registry is written: a registry that could not be written
    // leaves none.
    return update_entidades(change, [&](const QList<Entidade> &antes, const QList<Entidade> &depois) {
        return registar_no_historico(mudancas_do_registo(antes, depois), operacao);
    });
}

std::unique_ptr<ArmazemDocumentos> ArquivoPasta::abrir_base(const QString &codigo, const QString &exercicio)
{
    exigir_fora_da_janela("ArquivoPasta::abrir_base");
    // A refused code fails here, in the constructor. The database itself is opened by the first
    // method that needs it, so a file that cannot be opened fails there and not in this call.
    return std::make_unique<BaseAdiada>(codigo, exercicio);
}

QByteArray ArquivoPasta::marca_do_ano(const QString &codigo, const QString &exercicio)
{
    exigir_fora_da_janela("ArquivoPasta::marca_do_ano");
    // The code is checked before it becomes part of a path; the path then uses the form that
    // upper_text gives it.
    verificar_codigo(codigo);
    return marca_.marca(db_file_path(upper_text(codigo), exercicio));
}

QStringList ArquivoPasta::anos_com_documentos(const QString &codigo)
{
    exigir_fora_da_janela("ArquivoPasta::anos_com_documentos");
    QStringList anos;
    for (const BaseDoAno &base : bases_da_entidade(codigo)) {
        // A file left empty (by an older version that made one for every year looked at) is no year of documents.
        if (base_com_documentos(base))
            anos << base.exercicio;
    }
    return anos;
}

QStringList ArquivoPasta::codigos_com_documentos()
{
    exigir_fora_da_janela("ArquivoPasta::codigos_com_documentos");
    return codigos_com_bases();
}

ResultadoProcura ArquivoPasta::procurar(const QString &codigo, const CriterioProcura &criterio,
                                        const Andamento &andamento)
{
    exigir_fora_da_janela("ArquivoPasta::procurar");
    return procurar_documentos(codigo, criterio, andamento);
}

QList<DocumentoEncontrado> ArquivoPasta::documentos_do_ano(const QString &codigo, const QString &exercicio)
{
    exigir_fora_da_janela("ArquivoPasta::documentos_do_ano");
    // The :: is needed: without it the name would mean this method, which takes the same
    // arguments, and it would call itself without end.
    return ::documentos_do_ano(codigo, exercicio);
}

QList<LinhaResumo> ArquivoPasta::resumo_do_ano(const QString &codigo, const QString &exercicio)
{
    exigir_fora_da_janela("ArquivoPasta::resumo_do_ano");
    return ::resumo_do_ano(codigo, exercicio);
}

// The prefix is left unnamed because it is not used: the documents of every year that can be read
// are returned, whatever they start with, and the caller must not take the result as already
// filtered.
QList<DocumentoComId> ArquivoPasta::documentos_com_inicio(const QString &codigo, const QString &,
                                                          QList<FalhaArmazem> &falhas, const Andamento &andamento)
{
    exigir_fora_da_janela("ArquivoPasta::documentos_com_inicio");
    QList<DocumentoComId> docs;
    const QString code = upper_text(codigo);
    const QList<BaseDoAno> bases = bases_da_entidade(code);
    for (qsizetype i = 0; i < bases.size(); ++i) {
        const BaseDoAno &base = bases[i];
        // An empty function is allowed and reports nothing. Progress is told before each year is
        // read, so four years give 0, 0.25, 0.5 and 0.75, and 1 is not reported.
        if (andamento)
            andamento({code, base.exercicio, double(i) / double(bases.size())});
        try {
            docs += documentos_da_base(code, base);
        } catch (const FalhaArmazem &falha) {
            // A year that fails is added to the caller's list and the loop goes on, so the result
            // may be partial: look at `falhas` before taking it as complete. Other exceptions end
            // the whole reading.
            falhas.append(falha);
        }
    }
    return docs;
}

QList<FalhaArmazem> ArquivoPasta::ler_historico(const FiltroHistorico &filtro, const LeitorHistorico &leitor)
{
    exigir_fora_da_janela("ArquivoPasta::ler_historico");
    return historico_dos_ficheiros(filtro, leitor);
}
