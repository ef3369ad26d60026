// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "arquivo.h"
#include "servidor.h"

#include <memory>

// The register on the office's server: the registry's rows and the one table of documents, each row told apart by
// the code and year that would name its file. The search, the year's overview and the relink's reading are each one
// query the server answers; nothing is read to be filtered here but what only this computer can judge (whether a
// local path still exists).
class ArquivoServidor : public Arquivo
{
public:
    // Connects (with `senha`, a password asked for at start, when given; committing as `gravacao` says) and makes
    // or checks the schema. Throws FalhaServidor.
    explicit ArquivoServidor(const ConfiguracaoServidor &configuracao, const QString &senha = QString(),
                             Gravacao gravacao = Gravacao::Segura);

    LigacaoServidor &ligacao() { return ligacao_; }

    bool no_servidor() const override { return true; }
    bool ao_alcance() const override { return ligacao_.ligada(); }
    void preparar() override {}
    QList<Entidade> entidades() override;
    QList<Entidade> alterar_entidades(const std::function<bool(QList<Entidade> &)> &change,
                                      const Operacao &operacao) override;
    std::unique_ptr<ArmazemDocumentos> abrir_base(const QString &codigo, const QString &exercicio) override;
    QByteArray marca_do_ano(const QString &codigo, const QString &exercicio) override;
    QStringList anos_com_documentos(const QString &codigo) override;
    QStringList codigos_com_documentos() override;
    ResultadoProcura procurar(const QString &codigo, const CriterioProcura &criterio,
                              const Andamento &andamento = {}) override;
    QList<DocumentoEncontrado> documentos_do_ano(const QString &codigo, const QString &exercicio) override;
    QList<LinhaResumo> resumo_do_ano(const QString &codigo, const QString &exercicio) override;
    QList<DocumentoComId> documentos_com_inicio(const QString &codigo, const QString &inicio,
                                                QList<FalhaArmazem> &falhas, const Andamento &andamento = {}) override;
    QList<FalhaArmazem> ler_historico(const FiltroHistorico &filtro, const LeitorHistorico &leitor) override;

private:
    LigacaoServidor ligacao_;
};

// Hands the server's history that the filter asks for to `leitor` as it is read: the registry's lines (unless a year
// is asked for) and then the documents', each in the order the server committed them. Throws FalhaServidor.
void historico_no_servidor(LigacaoServidor &ligacao, const FiltroHistorico &filtro, const LeitorHistorico &leitor);
// The same, gathered.
ResultadoHistorico historico_no_servidor(LigacaoServidor &ligacao, const FiltroHistorico &filtro);

// Hands the registry's lines alone that the filter asks for to `leitor`, in the order they were written. Throws
// FalhaServidor.
void historico_do_registo_no_servidor(LigacaoServidor &ligacao, const FiltroHistorico &filtro,
                                      const LeitorHistorico &leitor);
// The same, gathered.
QList<MudancaHistorico> historico_do_registo_no_servidor(LigacaoServidor &ligacao, const FiltroHistorico &filtro);
