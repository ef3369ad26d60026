// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "arquivo.h"
#include "marca_ficheiro.h"

// The register in the data folder's files.
class ArquivoPasta : public Arquivo
{
public:
    bool no_servidor() const override { return false; }
    void preparar() override;
    QList<Entidade> entidades() override;
    QList<Entidade> alterar_entidades(const std::function<bool(QList<Entidade> &)> &change,
                                      const Operacao &operacao) override;
    std::unique_ptr<ArmazemDocumentos> abrir_base(const QString &codigo, const QString &exercicio) override;
    QByteArray marca_do_ano(const QString &codigo, const QString &exercicio) override;
    QStringList anos_com_documentos(const QString &codigo) override;
    QStringList codigos_com_documentos() override;
    // The empty default means no progress is reported. Default arguments follow the static type,
    // so a call made through Arquivo uses what Arquivo declares, not this.
    ResultadoProcura procurar(const QString &codigo, const CriterioProcura &criterio,
                              const Andamento &andamento = {}) override;
    QList<DocumentoEncontrado> documentos_do_ano(const QString &codigo, const QString &exercicio) override;
    QList<LinhaResumo> resumo_do_ano(const QString &codigo, const QString &exercicio) override;
    // Appends to `falhas` without clearing it first, so entries from an earlier call stay in the
    // list.
    QList<DocumentoComId> documentos_com_inicio(const QString &codigo, const QString &inicio,
                                                QList<FalhaArmazem> &falhas, const Andamento &andamento = {}) override;
    QList<FalhaArmazem> ler_historico(const FiltroHistorico &filtro, const LeitorHistorico &leitor) override;

private:
    // A member rather than a local of marca_do_ano, so the same object serves every call, for
    // whichever entity and year, and what it holds lasts as long as this register.
    MarcaDaBase marca_;
};
