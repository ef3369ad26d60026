// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "armazem_documentos.h"
#include "base_documentos.h"

#include <QString>

#include <memory>

// The documents of one entity-year in the data folder, as the window and the console use them: looking creates
// nothing. While the year has no database file, every read finds nothing and leaves no file or folder behind; the
// first change makes the file, with its schema, and opens it. An existing file is opened when first used.
class BaseAdiada : public ArmazemDocumentos
{
public:
    // Throws CodigoRecusado for a code that cannot name a file.
    BaseAdiada(const QString &codigo, const QString &exercicio);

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
    Fusao merge_doc_location(const ChaveDocumento &chave, const QString &loc_url) override;
    void set_operacao(const Operacao &operacao) override;
    QList<Reversao> reverter(const QList<MudancaHistorico> &mudancas, const OpcoesReversao &opcoes) override;

protected:
    // Asked only while the year has no database: no row is there.
    std::optional<Documento> linha_por_id(qint64) override { return std::nullopt; }
    void apagar_por_id(qint64) override {}
    void alterar_por_id(qint64, const Documento &) override {}
    void inserir_com_id(const GrupoDocumentos &, qint64, const Documento &) override {}

private:
    // The open database: for a read, none while the file does not exist (it is looked for again each time, as
    // another program may make it); for a change, made when missing.
    BaseDocumentos *para_ler();
    void abrir();
    BaseDocumentos &para_escrever();

    QString codigo_;
    QString exercicio_;
    std::unique_ptr<BaseDocumentos> base_;
};
