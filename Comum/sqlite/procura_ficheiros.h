// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "procura.h"

#include <QList>
#include <QString>
#include <QStringList>

// Reading the register's files without changing them: the search across an entity's years, and the whole of one
// year. Nothing here creates a database, adds the schema or changes a row: a database is only read when it exists,
// each as one committed state, through abrir_leitura().

// A database file of an entity: its year and path.
struct BaseDoAno
{
    QString exercicio;
    QString path;
};

// The entity's database files in BASES_DIR, by year. A name is split at its last underscore (codes may hold one):
// the code, compared ignoring case, and a year of decimal digits. Throws CodigoRecusado for a code that cannot
// name a file, FalhaArmazem when the folder exists and cannot be listed.
QList<BaseDoAno> bases_da_entidade(const QString &codigo);

// Whether the database holds any document; true too when it cannot be read, so that the year it holds is not
// hidden (opening it then says what is wrong).
bool base_com_documentos(const BaseDoAno &base);

// The codes, in upper case and in order, of every entity that has a database file in BASES_DIR.
QStringList codigos_com_bases();

// Every document of the entity in one of its databases, by month, journal and number, as one committed state.
// Throws FalhaArmazem.
QList<DocumentoComId> documentos_da_base(const QString &codigo, const BaseDoAno &base);

// Searches every year of the entity, telling `andamento` each year it reads. Throws only what bases_da_entidade
// throws, and what `andamento` throws.
ResultadoProcura procurar_documentos(const QString &codigo, const CriterioProcura &criterio,
                                     const Andamento &andamento = {});

// Every document of the entity in one year, by month, journal and number; none when that year has no database.
// Throws FalhaArmazem when the database cannot be read.
QList<DocumentoEncontrado> documentos_do_ano(const QString &codigo, const QString &exercicio);

// Every month and journal of the entity's year that holds documents, by month and journal; nothing when that year
// has no database. Reads only, as one committed state. Throws FalhaArmazem when the database cannot be read.
QList<LinhaResumo> resumo_do_ano(const QString &codigo, const QString &exercicio);
