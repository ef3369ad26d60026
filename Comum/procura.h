#pragma once

#include "falhas.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Reading the register without changing it: the search across an entity's years, and the whole of one year.
// Nothing here creates a database, adds the schema or changes a row: a database is only read when it exists, each
// as one committed state, through abrir_leitura().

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

// A database file of an entity: its year and path.
struct BaseDoAno
{
    QString exercicio;
    QString path;
};

// Whether the year `a` comes before `b`, as the stores name years: digits only, without leading zeros, so the
// shorter text is the smaller year.
bool ano_antes(const QString &a, const QString &b);

// The entity's database files in BASES_DIR, by year. A name is split at its last underscore (codes may hold one):
// the code, compared ignoring case, and a year of decimal digits. Throws CodigoRecusado for a code that cannot
// name a file, FalhaArmazem when the folder exists and cannot be listed.
QList<BaseDoAno> bases_da_entidade(const QString &codigo);

// The codes, in upper case and in order, of every entity that has a database file in BASES_DIR.
QStringList codigos_com_bases();

// A document found with its row's identity in its database, for changing that row afterwards.
struct DocumentoComId
{
    DocumentoEncontrado doc;
    qint64 id = 0;
};

// Every document of the entity in one of its databases, by month, journal and number, as one committed state.
// Throws FalhaArmazem.
QList<DocumentoComId> documentos_da_base(const QString &codigo, const BaseDoAno &base);

// Searches every year of the entity. Throws only what bases_da_entidade throws.
ResultadoProcura procurar_documentos(const QString &codigo, const CriterioProcura &criterio);

// Every document of the entity in one year, by month, journal and number; none when that year has no database.
// Throws FalhaArmazem when the database cannot be read.
QList<DocumentoEncontrado> documentos_do_ano(const QString &codigo, const QString &exercicio);

// One month and journal of a year that holds documents: how many, and how many of them have no location.
struct LinhaResumo
{
    QString mes;
    QString diario;
    qint64 documentos = 0;
    qint64 sem_localizacao = 0;

    friend bool operator==(const LinhaResumo &, const LinhaResumo &) = default;
};

// Every month and journal of the entity's year that holds documents, by month and journal; nothing when that year
// has no database. Reads only, as one committed state. Throws FalhaArmazem when the database cannot be read.
QList<LinhaResumo> resumo_do_ano(const QString &codigo, const QString &exercicio);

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
