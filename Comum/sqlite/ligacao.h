// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gravacao.h"

#include <QString>

#include <SQLiteCpp/Database.h>

#include <functional>
#include <optional>

// The one place that opens database files, for writing and for reading: the folder's journal mode and its network
// marker, the header check that keeps the write-ahead log off a network, the lock wait and the refusal of symbolic
// links all live here. The code that names a file is checked before (verificar_codigo()).

// How long a connection waits for a lock held by another program before its operation fails.
constexpr int espera_bloqueio_ms = 5000;

// The page size a database file gets when the programs create it: set on the new, empty file before its schema.
// Small pages make every commit cheaper (each changed page is written whole); a file that exists keeps its own.
constexpr int tamanho_pagina_novas_bases = 1024;
// Another page size for the files created from now on (benchmarks compare them); 0 restores the default.
void set_new_database_page_size(int bytes);

// How long the connections to one database may still wait, in all, for locks that other programs hold, and who is
// told when one starts waiting. An import shares one for each database over its whole run, so that a database
// another program keeps locked costs about a minute, not 5 seconds for every record.
struct EsperaBloqueio
{
    qint64 restante_ms = 60000;
    QString ficheiro;
    std::function<void(const QString &ficheiro)> ao_esperar;
};

// Makes the connection wait for other programs' locks: up to espera_bloqueio_ms for each operation, or, given
// `espera`, for as long as it has left.
void esperar_bloqueios(SQLite::Database &db, EsperaBloqueio *espera);

// Whether the file is a database whose header (bytes 18 and 19) says write-ahead log. False for a missing,
// empty or short file, and for one that is not a database.
bool cabecalho_em_wal(const QString &path);

// Opens the database for writing, creating an empty file when it is missing, journaling as the folder's mode
// decides. A file left in the other mode is switched first. Over a network a file in write-ahead mode is switched
// without ever mapping its shared index (under an exclusive lock), and when a program on the machine that holds
// the folder keeps it open in that mode it is refused with EmUsoNoModoLocal. Throws FalhaArmazem.
SQLite::Database abrir_escrita(const QString &path, Gravacao gravacao = Gravacao::Segura,
                               EsperaBloqueio *espera = nullptr);

// Opens an existing database for reading under the usual shared locks; nothing when no file is there. The
// connection may not change a row; like any last connection it tidies up when it closes (a write-ahead log it
// finds is copied back and removed, a journal left by a killed program is rolled back), so no read leaves a file
// that was not there before it. Over a network a file left in write-ahead mode is switched to the rollback journal
// first, as abrir_escrita() does, and refused (EmUsoNoModoLocal) while a program of the machine that holds the
// folder keeps it open in that mode. Throws FalhaArmazem.
std::optional<SQLite::Database> abrir_leitura(const QString &path);

// Copies the database at `origem` into the new file `destino` with the engine's online backup, in one step: one
// read transaction, so the copy holds one committed state whatever other programs commit meanwhile. The copy is
// one file, in the rollback journal's mode. Returns how many documents it holds. Throws FalhaArmazem.
qint64 copiar_base(const QString &origem, const QString &destino);

// Whether another program has the database open. A write-ahead database is held by every connection open on it,
// which an exclusive lock sees; one in the rollback journal is seen only while a program reads or writes it.
bool base_em_uso(const QString &path);

// What a program does before it ends. Only the last connection to a write-ahead database removes its log and index
// when it closes, and it can tell it is the last only by a lock it tries once: two programs closing the same
// database at the same moment can each see the other and both leave the files behind. The databases this program
// opened that still have them beside are opened and closed again a few times, a short, random while apart, so that
// one of the two is last; a database another program keeps open keeps its files.
void arrumar_bases_usadas();
