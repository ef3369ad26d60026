// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "falhas.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What reading the register without changing it asks and finds, on whichever store keeps it: the search across an
// entity's years, the whole of one year and its overview.

// What a search asks for; every condition given must hold. With no condition at all, every document matches.
struct CriterioProcura
{
    std::optional<qint64> numero; // the document number, exactly
    QString parte_loc;            // a part of the location, ignoring case and accents; empty: any
    bool so_em_falta = false;     // only local paths that no longer exist
    bool so_sem_localizacao = false; // only documents filed without a location
};

// A document found: where it is filed and its location.
struct DocumentoEncontrado
{
    QString exercicio; // the year as the database file names it
    QString mes;
    QString diario;
    qint64 numero = 0;
    QString loc_url;

    friend bool operator==(const DocumentoEncontrado &, const DocumentoEncontrado &) = default;
};

// The documents found, by year, month, journal and number, and the databases that could not be read (each
// failure names its file); the documents of every other database are there.
struct ResultadoProcura
{
    QList<DocumentoEncontrado> documentos;
    QList<FalhaArmazem> falhas;
};

// A step of a long read or change, told as it starts: the entity and year it reads (the year empty when the
// store reads the entity in one go), and the fraction of the whole already done, from 0 to 1.
struct PassoAndamento
{
    QString codigo;
    QString exercicio;
    double fracao = 0;
};
// Told before each step. A read lets it throw, to stop between two steps: a read changes nothing, so stopping it
// leaves nothing half done. Empty: nobody is told.
using Andamento = std::function<void(const PassoAndamento &)>;

// Whether the year `a` comes before `b`, as the stores name years: digits only, without leading zeros, so the
// shorter text is the smaller year.
bool ano_antes(const QString &a, const QString &b);

// A document found with its row's identity in its database, for changing that row afterwards.
struct DocumentoComId
{
    DocumentoEncontrado doc;
    qint64 id = 0;
};

// One month and journal of a year that holds documents: how many, and how many of them have no location.
struct LinhaResumo
{
    QString mes;
    QString diario;
    qint64 documentos = 0;
    qint64 sem_localizacao = 0;

    friend bool operator==(const LinhaResumo &, const LinhaResumo &) = default;
};

// The local path a location names (a path, or a file: URL), or nothing for an empty location and for any other
// URL (a scheme of two or more characters and a colon; one letter and a colon is a drive).
std::optional<QString> caminho_local(const QString &loc_url);

// Whether local paths are gone, asking the file system once per folder that is itself gone (a moved share or
// drive answers slowly, and every document filed there is missing alike).
class VerificadorCaminhos
{
public:
    bool em_falta(const QString &path);
    // Whether the location names a local path that is gone (false for an empty location and any other URL).
    bool local_em_falta(const QString &loc_url);

private:
    QHash<QString, bool> pastas_;
};
