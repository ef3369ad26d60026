// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// What a check of the data folder found: one line per problem, each naming its file.
struct ResultadoVerificacao
{
    int bases = 0;
    qint64 documentos = 0;
    QStringList problemas;
};

// Checks every database of the data folder (the engine's integrity check, the table and its indexes, the rows'
// code and year against the file's name) and the registry and the last session as the programs read them,
// strictly. Reads only: it changes no row and writes no file.
ResultadoVerificacao verificar_dados();
