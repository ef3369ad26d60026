// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The file in a copy's folder that proves it whole: every file of the copy, its size and its SHA-256. It is
// written last, and the folder takes the copy's name only after it.
inline constexpr char16_t manifesto_copia[] = u"manifesto.json";

// A copy of the data folder, taken while the programs work in it.
struct ResultadoCopia
{
    QString pasta;           // the finished copy's folder; empty when no copy was made
    QString restos;          // when no copy was made and the unfinished folder could not be removed: where it is
    int ficheiros = 0;       // files copied
    int bases = 0;           // of them, databases copied as one committed state each
    qint64 documentos = 0;   // documents in those databases
    QStringList problemas;   // what could not be copied, one sentence each: with any, no copy was made
    QStringList avisos;      // files copied as they are, not being databases the engine can read: the copy is whole
    QStringList incompletas; // folders in the destination left by copies that did not finish (killed)
};

// Writes into a new folder under `destino` a consistent copy of the data folder: each database through the
// database engine's online backup, so that it holds one committed state, whole, whatever other programs write
// meanwhile; the registry and the last session as they are on disk, under the registry's lock. The copy is written
// into a folder of its own (incompleta-cartulo-copia-...), its manifest last, and only then renamed
// cartulo-copia-AAAA-MM-DD-HHMMSS; a copy that fails is removed. Throws std::runtime_error, worded for people, when
// the copy cannot be started (a destination inside the data folder, a folder that cannot be created or read).
ResultadoCopia copiar_dados(const QString &destino);

// What a restore did.
struct ResultadoReposicao
{
    QString posta_de_lado; // where the data that were in the data folder are now; empty when it held none
    int ficheiros = 0;
    QStringList notas; // files of the copy's folder that are not part of the copy, left out
};

// Puts a copy back. The copy is checked against its manifest while it is copied, into a folder beside the data
// folder; only when every file is there and matches does that folder take the data folder's place, which is set
// aside first, renamed with the date and time (never deleted; one that held no data is removed). Without a
// manifest (a copy of an earlier version) only with `sem_prova`, which restores what the folder holds. Refuses,
// with std::runtime_error worded for people, a folder that is not a copy, one that does not match its manifest
// (naming the file), and a data folder another program is using.
ResultadoReposicao repor_dados(const QString &origem, bool sem_prova = false);
