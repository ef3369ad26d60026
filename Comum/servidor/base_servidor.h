// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "armazem_documentos.h"
#include "servidor.h"

// The documents of one entity and year on the office's server: the rows a file BASES_DIR/CODE_YEAR.db would hold,
// in the server's one table, told apart by the code and year that would name the file. Changes that decide from
// what is stored (a typed number checked, the importer's merge) hold a lock on the entity-year for their
// transaction, as a file's write lock does, so two desks cannot both pass the same check. The server writes each
// change of a row to its history, in the change's transaction, under the operation the connection was told of
// before it. Failures throw FalhaServidor.
class BaseServidor : public ArmazemDocumentos
{
public:
    // `ligacao` must outlive this object; the schema must be in place (garantir_esquema()).
    BaseServidor(LigacaoServidor &ligacao, const QString &codigo, const QString &exercicio);

    QList<Documento> select_docs(const GrupoDocumentos &grupo) override;
    QList<LinhaDocumento> select_linhas(const GrupoDocumentos &grupo) override;
    std::optional<QString> find_doc_location(const ChaveDocumento &chave) override;
    void insert_doc(const ChaveDocumento &chave, const QString &loc_url) override;
    void update_doc(const GrupoDocumentos &grupo, qint64 numero_antigo, qint64 numero_novo,
                    const QString &loc_url) override;
    void update_doc_location(const ChaveDocumento &chave, const QString &loc_url) override;
    void delete_doc(const ChaveDocumento &chave) override;
    ResultadoGravacao gravar_documento(const GrupoDocumentos &grupo, const std::optional<LinhaDocumento> &vista,
                                       qint64 numero, const QString &loc_url, int repetidas_aceites) override;
    ResultadoRemocao delete_row(const LinhaDocumento &vista) override;
    QList<qint64> restore_rows(const GrupoDocumentos &grupo, const QList<LinhaDocumento> &linhas,
                               bool repetidos_aceites) override;
    int replace_locations(const QList<NovaLocalizacao> &alteracoes) override;
    // One statement, so one round trip a record: the schema's cartulo_fundir() decides and changes under the
    // entity-year's lock.
    Fusao merge_doc_location(const ChaveDocumento &chave, const QString &loc_url) override;

    // From now on the merges wait for another desk's hold on the entity-year up to `total_ms` in all, over every
    // merge (the one under way waits on, as long as some is left); once it is spent they fail as Bloqueado at once,
    // without asking the server. Without it, each waits the connection's usual time.
    void limitar_espera(qint64 total_ms) { espera_restante_ms_ = total_ms; }
    QList<Reversao> reverter(const QList<MudancaHistorico> &mudancas, const OpcoesReversao &opcoes) override;

protected:
    // What the row holds now, locked until the caller's transaction ends; nothing when it is gone.
    std::optional<Documento> linha_por_id(qint64 id) override;
    void apagar_por_id(qint64 id) override;
    void alterar_por_id(qint64 id, const Documento &documento) override;
    void inserir_com_id(const GrupoDocumentos &grupo, qint64 id, const Documento &documento) override;

private:
    // Tells the connection whose changes follow, for the server's history.
    void em_nome_da_operacao();
    // The base's two values, then the group's four, then the number when given: the parameters of a key condition.
    std::vector<std::optional<QString>> parametros(const GrupoDocumentos &grupo,
                                                   std::optional<qint64> numero = std::nullopt) const;
    // Runs `passos` in one transaction holding the entity-year's lock, and commits; rolls back when it throws.
    template <class Passos> auto transacao(Passos passos) -> decltype(passos());

    LigacaoServidor &ligacao_;
    QString codigo_;
    QString exercicio_;
    std::optional<qint64> espera_restante_ms_;
};
