// SPDX-License-Identifier: GPL-3.0-or-later
#include "base_adiada.h"

#include "caminhos.h"
#include "thread_da_janela.h"

#include <QFileInfo>

// The code is kept as given and goes unchanged into the file name. When it is refused the
// constructor throws, so no object exists with a code that failed the check.
BaseAdiada::BaseAdiada(const QString &codigo, const QString &exercicio) : codigo_(codigo), exercicio_(exercicio)
{
    verificar_codigo(codigo);
}

void BaseAdiada::abrir()
{
    base_ = open_entity_year_db(codigo_, exercicio_);
    // An operation set while there was no open database is known only to the base class; it is
    // handed over here, before the first change, so that the history names the right one.
    base_->set_operacao(operacao());
}

// Kept here as well as passed on, because a database opened later takes it from here.
void BaseAdiada::set_operacao(const Operacao &operacao)
{
    ArmazemDocumentos::set_operacao(operacao);
    if (base_)
        base_->set_operacao(operacao);
}

QList<Reversao> BaseAdiada::reverter(const QList<MudancaHistorico> &mudancas, const OpcoesReversao &opcoes)
{
    // A simulation must not make the file. With no file it runs the base class's steps on this
    // object, whose linha_por_id finds no row; a real undo goes through para_escrever, which makes
    // the file.
    if (opcoes.simular) {
        BaseDocumentos *base = para_ler();
        return base ? base->reverter(mudancas, opcoes) : reverter_mudancas(mudancas, opcoes);
    }
    return para_escrever().reverter(mudancas, opcoes);
}

// Null means that the year has no file yet. The pointer still belongs to base_, and once that is
// set the file's existence is not tested again.
BaseDocumentos *BaseAdiada::para_ler()
{
    exigir_fora_da_janela("BaseAdiada (leitura)");
    if (!base_ && QFileInfo::exists(db_file_path(codigo_, exercicio_)))
        abrir();
    return base_.get();
}

BaseDocumentos &BaseAdiada::para_escrever()
{
    exigir_fora_da_janela("BaseAdiada (escrita)");
    if (!base_)
        abrir();
    return *base_;
}

QList<Documento> BaseAdiada::select_docs(const GrupoDocumentos &grupo)
{
    BaseDocumentos *base = para_ler();
    return base ? base->select_docs(grupo) : QList<Documento>{};
}

QList<LinhaDocumento> BaseAdiada::select_linhas(const GrupoDocumentos &grupo)
{
    BaseDocumentos *base = para_ler();
    return base ? base->select_linhas(grupo) : QList<LinhaDocumento>{};
}

std::optional<QString> BaseAdiada::find_doc_location(const ChaveDocumento &chave)
{
    BaseDocumentos *base = para_ler();
    return base ? base->find_doc_location(chave) : std::nullopt;
}

void BaseAdiada::insert_doc(const ChaveDocumento &chave, const QString &loc_url)
{
    para_escrever().insert_doc(chave, loc_url);
}

// A change to rows that already exist goes through para_ler: without a file there is no row to
// change, so nothing is made and the call ends silently. update_doc_location and delete_doc do the
// same.
void BaseAdiada::update_doc(const GrupoDocumentos &grupo, qint64 numero_antigo, qint64 numero_novo,
                            const QString &loc_url)
{
    if (BaseDocumentos *base = para_ler())
        base->update_doc(grupo, numero_antigo, numero_novo, loc_url);
}

void BaseAdiada::update_doc_location(const ChaveDocumento &chave, const QString &loc_url)
{
    if (BaseDocumentos *base = para_ler())
        base->update_doc_location(chave, loc_url);
}

void BaseAdiada::delete_doc(const ChaveDocumento &chave)
{
    if (BaseDocumentos *base = para_ler())
        base->delete_doc(chave);
}

ResultadoGravacao BaseAdiada::gravar_documento(const GrupoDocumentos &grupo, const std::optional<LinhaDocumento> &vista,
                                               qint64 numero, const QString &loc_url, int repetidas_aceites)
{
    // A row to change in a year with no file is gone, as a deleted row is; nothing is made for it.
    if (vista && !para_ler())
        return {ResultadoGravacao::Estado::Desaparecido, vista->id, 0, std::nullopt};
    // A new row has no `vista`, so it comes straight here and may make the file.
    return para_escrever().gravar_documento(grupo, vista, numero, loc_url, repetidas_aceites);
}

// Without a file the answer is the one BaseDocumentos gives for a row that is gone, so callers
// need not tell the two cases apart.
ResultadoRemocao BaseAdiada::delete_row(const LinhaDocumento &vista)
{
    BaseDocumentos *base = para_ler();
    return base ? base->delete_row(vista) : ResultadoRemocao{ResultadoRemocao::Estado::Desaparecido, std::nullopt};
}

// Rows can be put back into a year whose file is missing: it is made first.
QList<qint64> BaseAdiada::restore_rows(const GrupoDocumentos &grupo, const QList<LinhaDocumento> &linhas,
                                       bool repetidos_aceites)
{
    return para_escrever().restore_rows(grupo, linhas, repetidos_aceites);
}

int BaseAdiada::replace_locations(const QList<NovaLocalizacao> &alteracoes)
{
    BaseDocumentos *base = para_ler();
    return base ? base->replace_locations(alteracoes) : 0;
}

ArmazemDocumentos::Fusao BaseAdiada::merge_doc_location(const ChaveDocumento &chave, const QString &loc_url)
{
    return para_escrever().merge_doc_location(chave, loc_url);
}
