// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "arquivo.h"

#include <QList>
#include <QString>

// What undoing an operation came to.
struct ResultadoDesfazer
{
    bool encontrada = false; // the history holds changes of the operation
    // Every change of the operation: undone (or, simulating, to undo), undone before by an earlier undo, or left;
    // entity-year by entity-year, each one's last first.
    QList<Reversao> reversoes;
    QList<FalhaArmazem> falhas; // on files, the databases whose history could not be read

    // The changes left as another program left them (changed since, or their number filed again).
    qsizetype deixadas() const;
    // The changes undone by this undo.
    qsizetype desfeitas() const;
    // The changes earlier undos had undone already.
    qsizetype desfeitas_antes() const;
    // Whether earlier undos had undone every change already: nothing is left to do, nor was anything done.
    bool ja_desfeita() const;
    // The earlier undos' operations, in the order first met.
    QStringList desfeita_por() const;
    // The numbers of deleted rows left because their groups hold them again (another row was filed with them), once
    // each.
    QList<qint64> numeros_de_novo() const;
};

// How to undo.
struct OpcoesDesfazer
{
    bool simular = false;           // says what it would do and changes nothing
    bool repetidos_aceites = false; // puts deleted rows back even when their numbers were filed again meanwhile
};

// Undoes the operation `id` row by row, as each entity-year's history lists its changes in the order they were
// committed, under the operation `desfazimento` (itself an operation in the history, recorded as undoing `id`): see
// ArmazemDocumentos::reverter. The rows earlier undos of the same operation put back are told as such and not
// touched; an undo tried again under the same `desfazimento` counts what it did before as its own. The operation's
// changes to the registry of entities are not undone. Throws the store's failure when an entity-year cannot be
// changed (those before it are undone already, and recorded as this undo's).
ResultadoDesfazer desfazer_operacao(Arquivo &arquivo, const QString &id, const Operacao &desfazimento,
                                    const OpcoesDesfazer &opcoes);
