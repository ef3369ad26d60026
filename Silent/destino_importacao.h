// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "armazem_documentos.h"
#include "operacao.h"
#include "registo_entidades.h"

#include <QString>

#include <functional>
#include <memory>

class ObservadorImportacao;

// Where an import stores what it reads: the data folder's files, or the office's server when the folder's
// servidor.json names one.
class DestinoImportacao
{
public:
    virtual ~DestinoImportacao() = default;

    // The registry as it stands.
    virtual QList<Entidade> entidades() = 0;
    // One change of the registry under its store's lock (update_entidades() on the file).
    virtual QList<Entidade> alterar_entidades(const std::function<bool(QList<Entidade> &)> &change) = 0;
    // The documents of the code and year, opened (and created) when first needed.
    virtual ArmazemDocumentos &base(const QString &code, qint64 year, bool debug) = 0;
    // Whether any document is stored under the code (or a store of it that cannot be read may hold some).
    virtual bool tem_documentos(const QString &code) = 0;
    // Closes what the run opened; everything stored is committed already.
    virtual void fechar() = 0;
    // Makes sure that every commit of the run is on the store's disk, before a summary counts what it stored.
    // Throws when it cannot.
    virtual void confirmar() {}
    // Whether a commit is on the store's disk only once confirmar() returns (the server's importer session lets
    // the server write out its commits): the run then counts a record as stored only once confirmed.
    virtual bool confirma_depois() const { return false; }

    // The run is one operation in the history: every change it stores, in every entity-year, carries it.
    const Operacao &operacao() const { return operacao_; }

private:
    Operacao operacao_ = Operacao::nova();
};

// The destination the data folder names: the server when servidor.json is there, else the files. Throws, with
// the reason in Portuguese, when servidor.json is there and the server cannot be used: the import never falls
// back to the files then.
std::unique_ptr<DestinoImportacao> abrir_destino(ObservadorImportacao &observador);
