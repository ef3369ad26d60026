// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "armazem_documentos.h"
#include "historico.h"
#include "procura.h"
#include "registo_entidades.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The whole register, wherever it is kept: the registry and every entity-year's documents, in the data folder's
// files or on the office's server. The window and the administrators' console work through it, so that every
// command behaves the same on either. Failures throw the store's own failure (FalhaArmazem for files,
// FalhaServidor for the server); a search on files reports the databases it could not read and goes on with the
// others, one on the server is one query that succeeds or throws.
class Arquivo
{
public:
    virtual ~Arquivo() = default;

    virtual bool no_servidor() const = 0;
    // Whether the register can be read without waiting to reach it again (false once a server was found gone).
    virtual bool ao_alcance() const { return true; }

    // Makes what a first start needs (the files: an empty registry).
    virtual void preparar() = 0;

    // The registry as it stands.
    virtual QList<Entidade> entidades() = 0;
    // One change of the registry under its store's lock: the registry is read afresh, `change` edits it and says
    // whether it changed anything, and a changed one is written, its entries added, renamed and removed recorded
    // in the history as `operacao`. Returns the registry as it now stands.
    virtual QList<Entidade> alterar_entidades(const std::function<bool(QList<Entidade> &)> &change,
                                              const Operacao &operacao) = 0;

    // The documents of the code and year, ready for reads and changes. Reading creates nothing: on files, a year
    // without a database reads as empty and the file is made by its first change. Throws CodigoRecusado for a
    // code that cannot name a file.
    virtual std::unique_ptr<ArmazemDocumentos> abrir_base(const QString &codigo, const QString &exercicio) = 0;

    // A cheap mark of what the entity's year holds: two marks differ when the year's documents may have changed
    // between them (another program or desk wrote), and are equal when nothing was written. Reads no document, so
    // that a window can ask every second. Empty for a year with nothing stored.
    virtual QByteArray marca_do_ano(const QString &codigo, const QString &exercicio) = 0;

    // The years the entity has documents stored for, by value (on files, a database file that holds at least one
    // document, or that cannot be read: its failure then shows when the year is opened).
    virtual QStringList anos_com_documentos(const QString &codigo) = 0;
    // The codes, in upper case and in order, of every entity with documents stored.
    virtual QStringList codigos_com_documentos() = 0;

    // Searches every year of the entity, telling `andamento` as it goes.
    virtual ResultadoProcura procurar(const QString &codigo, const CriterioProcura &criterio,
                                      const Andamento &andamento = {}) = 0;
    // Every document of the entity in one year, by month, journal and number.
    virtual QList<DocumentoEncontrado> documentos_do_ano(const QString &codigo, const QString &exercicio) = 0;
    // Every month and journal of the entity's year that holds documents, by month and journal.
    virtual QList<LinhaResumo> resumo_do_ano(const QString &codigo, const QString &exercicio) = 0;
    // The entity's documents, with their rows' identities, among which are all those whose location begins with
    // `inicio` (the store may leave out rows that cannot begin with it; the caller compares each one itself). The
    // years that could not be read are added to `falhas`. `andamento` is told each year read.
    virtual QList<DocumentoComId> documentos_com_inicio(const QString &codigo, const QString &inicio,
                                                        QList<FalhaArmazem> &falhas,
                                                        const Andamento &andamento = {}) = 0;

    // Hands the history's changes the filter asks for to `leitor` one at a time, as they are read, so that a
    // history of any length is read in a fixed amount of memory. Their order is the order in which each store
    // committed them, whatever the desks' clocks said: first the registry's changes, then the documents', on files
    // database by database (entities by code, each one's years in order), on the server in the server's one order.
    // On files, the databases whose history cannot be read are returned with their failures and the others read;
    // on the server it is one query.
    virtual QList<FalhaArmazem> ler_historico(const FiltroHistorico &filtro, const LeitorHistorico &leitor) = 0;

    // The same changes, gathered.
    ResultadoHistorico historico(const FiltroHistorico &filtro)
    {
        ResultadoHistorico resultado;
        resultado.falhas =
            ler_historico(filtro, [&](MudancaHistorico &&mudanca) { resultado.mudancas.append(std::move(mudanca)); });
        return resultado;
    }
};
