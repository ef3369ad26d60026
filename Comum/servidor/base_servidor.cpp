// SPDX-License-Identifier: GPL-3.0-or-later
#include "base_servidor.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace {

// The rows of a group within the entity-year: $1 and $2 the base, $3 to $6 the group.
constexpr const char *condicao_grupo = " WHERE base_codigo = $1 AND base_exercicio = $2 AND codigo_entidade = $3"
                                       " AND exercicio = $4 AND mes = $5 AND diario = $6";

} // namespace

// Both values are bound into every statement that touches the documents table, so one object never
// reads or changes rows of another entity-year, even when it is handed a row id that belongs to
// one.
BaseServidor::BaseServidor(LigacaoServidor &ligacao, const QString &codigo, const QString &exercicio)
    : ligacao_(ligacao), codigo_(codigo), exercicio_(exercicio)
{
}

// The order here must match the placeholders in condicao_grupo: the base is $1 and $2, the group
// $3 to $6, and the number, when given, $7. Callers append whatever else their statement needs, so
// their extra values start at $8. Adding or moving a value here shifts the placeholders of the
// statements built on it.
std::vector<std::optional<QString>> BaseServidor::parametros(const GrupoDocumentos &grupo,
                                                             std::optional<qint64> numero) const
{
    std::vector<std::optional<QString>> valores{codigo_,         exercicio_, grupo.codigo,
                                                grupo.exercicio, grupo.mes,  grupo.diario};
    if (numero)
        valores.emplace_back(QString::number(*numero));
    return valores;
}

// Called before each write, since the server's trigger files a row's change under the operation
// the session has named. A change with none named would be logged as an operation of its own, with
// an id beginning "sql-".
void BaseServidor::em_nome_da_operacao()
{
    ligacao_.usar_operacao(operacao());
}

// The steps may end early by returning a result such as Repetido or Desaparecido; that still
// commits, so they must return before writing anything. Only an exception undoes what was already
// written.
template <class Passos> auto BaseServidor::transacao(Passos passos) -> decltype(passos())
{
    em_nome_da_operacao();
    return ligacao_.transacao([&] {
        // The lock is taken before any step reads, so what the steps decide from stays true until
        // they have written. Its key is the text CODE_YEAR hashed to a bigint, for example
        // "ABC_2024", and PostgreSQL frees it by itself when the transaction ends, whether by
        // commit or rollback.
        ligacao_.executar("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))",
                          {codigo_ + QLatin1Char('_') + exercicio_});
        return passos();
    });
}

QList<Documento> BaseServidor::select_docs(const GrupoDocumentos &grupo)
{
    QList<Documento> docs;
    for (const LinhaDocumento &linha : select_linhas(grupo))
        docs.append({linha.numero, linha.loc_url});
    return docs;
}

QList<LinhaDocumento> BaseServidor::select_linhas(const GrupoDocumentos &grupo)
{
    // Rows that share a number come in id order, so repeated numbers are listed the same way on
    // each reading. The text is static because it is the same for every group; only the parameters
    // change.
    static const std::string sql =
        std::string("SELECT id, numero_doc, loc_url FROM documentos") + condicao_grupo + " ORDER BY numero_doc, id";
    QList<LinhaDocumento> linhas;
    for (const LinhaServidor &linha : ligacao_.executar(sql.c_str(), parametros(grupo)))
        linhas.append({inteiro_da_coluna(linha[0]), inteiro_da_coluna(linha[1]), texto_da_coluna(linha[2])});
    return linhas;
}

// When several rows carry the number, the one with the lowest id answers. Nothing is returned only
// when no row has it, so an empty location is still a found document.
std::optional<QString> BaseServidor::find_doc_location(const ChaveDocumento &chave)
{
    static const std::string sql =
        std::string("SELECT loc_url FROM documentos") + condicao_grupo + " AND numero_doc = $7 ORDER BY id LIMIT 1";
    const auto linhas = ligacao_.executar(sql.c_str(), parametros(chave.grupo, chave.numero));
    if (linhas.empty())
        return std::nullopt;
    return texto_da_coluna(linhas[0][0]);
}

// Makes no check for a number already in the group; gravar_documento() is the way in that counts
// repetitions first.
void BaseServidor::insert_doc(const ChaveDocumento &chave, const QString &loc_url)
{
    em_nome_da_operacao();
    auto valores = parametros(chave.grupo, chave.numero);
    valores.emplace_back(loc_url);
    ligacao_.executar("INSERT INTO documentos (base_codigo, base_exercicio, codigo_entidade, exercicio, mes, diario,"
                      " numero_doc, loc_url) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                      valores);
}

// Changes each row of the group that has the old number, so repeated rows move together. The old
// number is $7, as parametros() places it, and the new number and location follow as $8 and $9.
void BaseServidor::update_doc(const GrupoDocumentos &grupo, qint64 numero_antigo, qint64 numero_novo,
                              const QString &loc_url)
{
    em_nome_da_operacao();
    static const std::string sql =
        std::string("UPDATE documentos SET numero_doc = $8, loc_url = $9") + condicao_grupo + " AND numero_doc = $7";
    auto valores = parametros(grupo, numero_antigo);
    valores.emplace_back(QString::number(numero_novo));
    valores.emplace_back(loc_url);
    ligacao_.executar(sql.c_str(), valores);
}

// Matches by number and not by id: if two rows share the number, both get the new location.
void BaseServidor::update_doc_location(const ChaveDocumento &chave, const QString &loc_url)
{
    em_nome_da_operacao();
    static const std::string sql =
        std::string("UPDATE documentos SET loc_url = $8") + condicao_grupo + " AND numero_doc = $7";
    auto valores = parametros(chave.grupo, chave.numero);
    valores.emplace_back(loc_url);
    ligacao_.executar(sql.c_str(), valores);
}

// Removes each row of the group with this number; delete_row() is the one that removes a single
// row, and only if it is still as it was seen.
void BaseServidor::delete_doc(const ChaveDocumento &chave)
{
    em_nome_da_operacao();
    static const std::string sql = std::string("DELETE FROM documentos") + condicao_grupo + " AND numero_doc = $7";
    ligacao_.executar(sql.c_str(), parametros(chave.grupo, chave.numero));
}

// An id that exists in another entity-year gives nothing, just like a deleted one, so callers
// report it as gone.
std::optional<Documento> BaseServidor::linha_por_id(qint64 id)
{
    // Locked until the transaction ends: what is compared is what is changed.
    const auto atual = ligacao_.executar("SELECT numero_doc, loc_url FROM documentos WHERE id = $1 AND base_codigo = $2"
                                         " AND base_exercicio = $3 FOR UPDATE",
                                         {QString::number(id), codigo_, exercicio_});
    if (atual.empty())
        return std::nullopt;
    return Documento{inteiro_da_coluna(atual[0][0]), texto_da_coluna(atual[0][1])};
}

// With `vista` the row is changed, without it a new one is added. In both cases the check and the
// write share one transaction under the entity-year's lock, so no other save through transacao()
// can slip in the same number between them.
ResultadoGravacao BaseServidor::gravar_documento(const GrupoDocumentos &grupo,
                                                 const std::optional<LinhaDocumento> &vista, qint64 numero,
                                                 const QString &loc_url, int repetidas_aceites)
{
    // The row to change; 0 for a new one (no row has it).
    const qint64 id = vista ? vista->id : 0;
    return transacao([&] {
        bool mesmo_numero = false;
        if (vista) {
            const std::optional<Documento> agora = linha_por_id(vista->id);
            if (!agora)
                return ResultadoGravacao{ResultadoGravacao::Estado::Desaparecido, vista->id, 0, std::nullopt};
            // The row was changed since it was shown. Its present values go back with the result,
            // so the caller can show them in place of overwriting them unseen.
            if (!como_visto(*agora, *vista))
                return ResultadoGravacao{ResultadoGravacao::Estado::Alterado, vista->id, 0, agora};
            mesmo_numero = agora->numero == numero;
        }
        // A row that keeps its number skips the count, so the location of a document whose number
        // is already repeated can be corrected without the repetition being asked about again.
        if (!mesmo_numero) {
            static const std::string sql =
                std::string("SELECT count(*) FROM documentos") + condicao_grupo + " AND numero_doc = $7 AND id <> $8";
            auto valores = parametros(grupo, numero);
            // Leaves the row being changed out of its own count. For a new document the id is 0,
            // which excludes nothing.
            valores.emplace_back(QString::number(id));
            const int repetidas = static_cast<int>(inteiro_da_coluna(ligacao_.executar(sql.c_str(), valores)[0][0]));
            // The caller says how many repetitions were already accepted. With 0 accepted and one
            // other row holding the number, the answer is Repetido with 1; a second call accepting
            // 1 goes through, unless another has appeared meanwhile, since 2 > 1 asks again.
            if (repetidas > repetidas_aceites)
                return ResultadoGravacao{ResultadoGravacao::Estado::Repetido, id, repetidas, std::nullopt};
        }
        if (vista) {
            alterar_por_id(id, {numero, loc_url});
            return ResultadoGravacao{ResultadoGravacao::Estado::Gravado, id, 0, std::nullopt};
        }
        auto valores = parametros(grupo, numero);
        valores.emplace_back(loc_url);
        const auto novo = ligacao_.executar(
            "INSERT INTO documentos (base_codigo, base_exercicio, codigo_entidade, exercicio, mes, diario,"
            " numero_doc, loc_url) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id",
            valores);
        return ResultadoGravacao{ResultadoGravacao::Estado::Gravado, inteiro_da_coluna(novo[0][0]), 0, std::nullopt};
    });
}

void BaseServidor::apagar_por_id(qint64 id)
{
    ligacao_.executar("DELETE FROM documentos WHERE id = $1 AND base_codigo = $2 AND base_exercicio = $3",
                      {QString::number(id), codigo_, exercicio_});
}

// Changes only the number and the location; the group stays, so the history gets one "alterado"
// line and not a removal with an addition. It neither locks nor compares: gravar_documento() does
// that first through linha_por_id().
void BaseServidor::alterar_por_id(qint64 id, const Documento &documento)
{
    ligacao_.executar("UPDATE documentos SET numero_doc = $1, loc_url = $2 WHERE id = $3 AND base_codigo = $4"
                      " AND base_exercicio = $5",
                      {QString::number(documento.numero), documento.loc_url, QString::number(id), codigo_, exercicio_});
}

// The row gets the id it is given, not a fresh one, so history lines that name that id still point
// to it. The id comes last, as $9, because parametros() fixes the first seven places.
void BaseServidor::inserir_com_id(const GrupoDocumentos &grupo, qint64 id, const Documento &documento)
{
    auto valores = parametros(grupo, documento.numero);
    valores.emplace_back(documento.loc_url);
    valores.emplace_back(QString::number(id));
    ligacao_.executar("INSERT INTO documentos (base_codigo, base_exercicio, codigo_entidade, exercicio, mes,"
                      " diario, numero_doc, loc_url, id) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                      valores);
}

QList<Reversao> BaseServidor::reverter(const QList<MudancaHistorico> &mudancas, const OpcoesReversao &opcoes)
{
    // An undo acts only on what the server wrote itself. The whole operation is asked about, in every entity-year,
    // before its first one is changed: an operation with any line the server did not write is refused before
    // anything of it is undone.
    QStringList operacoes;
    for (const MudancaHistorico &m : mudancas) {
        // Many lines usually belong to one operation; each operation is asked about once. Lines of
        // operations A, A and B make two queries.
        if (!operacoes.contains(m.operacao))
            operacoes << m.operacao;
    }
    for (const QString &operacao : std::as_const(operacoes)) {
        const auto sem_sessao =
            ligacao_.executar("SELECT count(*) FROM historico h JOIN historico_operacoes o ON o.n = h.operacao"
                              " WHERE o.operacao = $1 AND h.sessao IS NULL",
                              {operacao});
        if (const qint64 linhas = inteiro_da_coluna(sem_sessao[0][0]); linhas > 0)
            throw FalhaServidor(TipoFalhaServidor::NaoAtestado, "operation " + operacao.toStdString() + ": " +
                                                                    std::to_string(linhas) +
                                                                    " of its lines carry no session the server saw");
    }
    // A simulation passes the same check above, so it is refused wherever the real undo would be,
    // but it runs without the transaction and the entity-year's lock.
    if (opcoes.simular)
        return reverter_mudancas(mudancas, opcoes);
    return transacao([&] {
        QList<Reversao> reversoes = reverter_mudancas(mudancas, opcoes);
        // The undo names the operation it undoes, with the lines it wrote.
        const bool escreveu =
            std::any_of(reversoes.cbegin(), reversoes.cend(), [](const Reversao &r) { return r.desfeita; });
        // Nothing is recorded when no line was actually undone, or when the current operation does
        // not say which one it undoes. Being inside the transaction, the record and the undone
        // rows are committed together or not at all.
        if (escreveu && !operacao().desfaz.isEmpty())
            ligacao_.executar("SELECT cartulo_desfaz($1)", {operacao().desfaz});
        return reversoes;
    });
}

// A row that is gone and a row that changed are told apart: only the second returns its present
// values, and neither deletes anything.
ResultadoRemocao BaseServidor::delete_row(const LinhaDocumento &vista)
{
    return transacao([&] {
        const std::optional<Documento> agora = linha_por_id(vista.id);
        if (!agora)
            return ResultadoRemocao{ResultadoRemocao::Estado::Desaparecido, std::nullopt};
        if (!como_visto(*agora, vista))
            return ResultadoRemocao{ResultadoRemocao::Estado::Alterado, agora};
        apagar_por_id(vista.id);
        return ResultadoRemocao{ResultadoRemocao::Estado::Apagado, std::nullopt};
    });
}

QList<qint64> BaseServidor::restore_rows(const GrupoDocumentos &grupo, const QList<LinhaDocumento> &linhas,
                                         bool repetidos_aceites)
{
    return transacao([&] {
        if (!repetidos_aceites) {
            // The check comes before the first insertion, so a refusal leaves the group untouched
            // and returns the numbers in conflict. An empty list means all rows were put back.
            if (QList<qint64> repetidos = numeros_de_novo(grupo, linhas); !repetidos.isEmpty())
                return repetidos;
        }
        for (const LinhaDocumento &linha : linhas)
            inserir_com_id(grupo, linha.id, {linha.numero, linha.loc_url});
        return QList<qint64>{};
    });
}

int BaseServidor::replace_locations(const QList<NovaLocalizacao> &alteracoes)
{
    return transacao([&] {
        int alteradas = 0;
        for (const NovaLocalizacao &alteracao : alteracoes) {
            // The old location in the condition makes each change conditional: a row edited or
            // deleted since it was read matches nothing and is left alone. RETURNING gives one row
            // per change, so with three alterations of which one is out of date, the total is 2.
            alteradas += static_cast<int>(
                ligacao_
                    .executar("UPDATE documentos SET loc_url = $1 WHERE id = $2 AND loc_url = $3 AND base_codigo = $4"
                              " AND base_exercicio = $5 RETURNING id",
                              {alteracao.nova, QString::number(alteracao.id), alteracao.antiga, codigo_, exercicio_})
                    .size());
        }
        return alteradas;
    });
}

BaseServidor::Fusao BaseServidor::merge_doc_location(const ChaveDocumento &chave, const QString &loc_url)
{
    em_nome_da_operacao();
    auto valores = parametros(chave.grupo, chave.numero);
    valores.emplace_back(loc_url);
    // Applies only after limitar_espera(). The connection's lock wait is set again before each
    // merge to what remains, so one merge cannot wait longer than the whole run has left.
    if (espera_restante_ms_) {
        if (*espera_restante_ms_ <= 0)
            throw FalhaServidor(TipoFalhaServidor::Bloqueado, "another session held " + codigo_.toStdString() + "_" +
                                                                  exercicio_.toStdString() +
                                                                  " for all of this run's wait for it");
        ligacao_.definir_espera_bloqueio(*espera_restante_ms_);
    }
    // A merge takes well under a millisecond: what is longer was waiting for the entity-year's lock.
    const auto inicio = std::chrono::steady_clock::now();
    const auto descontar = [&] {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio).count();
        // Shorter times are ordinary work and are not charged, otherwise thousands of quick merges
        // would use up the wait with no one blocking. From 2000 ms, a merge of 300 ms leaves 1700
        // and one of 3 ms still leaves 2000.
        if (espera_restante_ms_ && ms >= 50)
            *espera_restante_ms_ -= ms;
    };
    std::vector<LinhaServidor> resultado;
    try {
        resultado = ligacao_.executar("SELECT cartulo_fundir($1, $2, $3, $4, $5, $6, $7, $8)", valores);
    } catch (const FalhaServidor &e) {
        // The server gave up after waiting all that remained, so the budget is set to zero
        // whatever the clock here measured. descontar() may then take it below zero, which the
        // check at the start treats the same way; later merges fail without a round trip.
        if (e.tipo() == TipoFalhaServidor::Bloqueado && espera_restante_ms_)
            espera_restante_ms_ = 0;
        descontar();
        throw;
    }
    descontar();
    // The function answers with a number: 0 for a row added, 1 for one updated, and any other
    // value is taken as nothing changed.
    switch (inteiro_da_coluna(resultado[0][0])) {
    case 0:
        return Fusao::Inserido;
    case 1:
        return Fusao::Atualizado;
    default:
        return Fusao::Inalterado;
    }
}
