// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// A copy of the data folder, taken while the programs work in it.
struct ResultadoCopia
{
    QString pasta;          // the folder made for the copy
    int ficheiros = 0;      // files copied
    int bases = 0;          // of them, databases copied as one committed state each
    qint64 documentos = 0;  // documents in those databases
    QStringList problemas;  // what could not be copied as it should, one sentence each
};

// Writes into a new folder under `destino` (cartulo-copia-AAAA-MM-DD-HHMMSS) a consistent copy of the data
// folder: each database through the database engine's online backup, so that it holds one committed state, whole,
// whatever other programs write meanwhile; the registry and the last session as they are on disk, under the
// registry's lock. Throws std::runtime_error, worded for people, when the copy cannot be made at all (a
// destination inside the data folder, a folder that cannot be created).
ResultadoCopia copiar_dados(const QString &destino);

// Puts a copy back. Into a data folder that holds nothing yet, it just copies; over one that holds data it first
// sets that data aside, renamed with the date and time beside it (never deleted), and returns where. Refuses, with
// std::runtime_error worded for people, a folder that is not a copy and a data folder another program is using.
QString repor_dados(const QString &origem, int *ficheiros = nullptr);
