// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "arquivo.h"

#include <QList>
#include <QString>

// What undoing an operation came to.
struct ResultadoDesfazer
{
    bool encontrada = false;   // the history holds changes of the operation
    QList<Reversao> reversoes; // every change of the operation: undone (or, simulating, to undo) or left, last first
    // The numbers of deleted rows to put back that their groups hold again meanwhile (another row was filed with
    // them), once each; only told, and only when the undo is simulated.
    QList<qint64> numeros_de_novo;
    QList<FalhaArmazem> falhas; // on files, the databases whose history could not be read

    qsizetype deixadas() const;
};

// Undoes the operation `id` row by row, as each entity-year's history lists its changes, under the operation
// `desfazimento` (itself an operation in the history): see ArmazemDocumentos::reverter. The operation's changes
// to the registry of entities are not undone. With `simular`, says what it would do and changes nothing. Throws the
// store's failure when an entity-year cannot be changed (those before it are undone already).
ResultadoDesfazer desfazer_operacao(Arquivo &arquivo, const QString &id, const Operacao &desfazimento, bool simular);
