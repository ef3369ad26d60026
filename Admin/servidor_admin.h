// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class LigacaoServidor;

// Moving an office's register onto its server and back.

struct ResultadoEnvio
{
    int bases = 0;            // database files sent now
    int ja_enviadas = 0;      // database files an earlier run had sent, left alone
    qint64 documentos = 0;    // rows sent now
    QStringList diferencas;   // entity-years whose count differs between the file and the server, said in full
};

// Copies the data folder's registry and database files into the server, leaving them where they are. Each file
// goes in one transaction, recorded as sent in the same transaction, so a run killed part-way is simply run again
// and a run after a complete one adds nothing. The registry's entities the server lacks are added, in the file's
// order. Ends by comparing, for every file, its documents with the server's. Throws FalhaServidor or
// FalhaArmazem when it cannot go on.
ResultadoEnvio enviar_para_servidor(LigacaoServidor &ligacao);

struct ResultadoTrazer
{
    int bases = 0;
    qint64 documentos = 0;
};

// Writes under `destino` (which must hold no registry and no database files yet) a data folder holding the
// server's register: entidades.json and bases/CODE_YEAR.db, made as the programs make them, rows and their
// identities as on the server. Throws when it cannot.
ResultadoTrazer trazer_do_servidor(LigacaoServidor &ligacao, const QString &destino);
