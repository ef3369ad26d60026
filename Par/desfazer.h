// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "arquivo.h"
#include "desfazer_operacao.h"
#include "operacao.h"

#include <QList>

#include <optional>

// The window's last operation (a save, a deletion, files filed together, a relink), kept so that Ctrl+Z undoes it
// as the history recorded it: row by row, each row only while it still holds what the operation left.
class Desfazer
{
public:
    // The operation `operacao` changed documents; `grupo` is the group the window showed.
    void feita(const GrupoDocumentos &grupo, const Operacao &operacao);
    bool pode_desfazer() const { return operacao_.has_value(); }
    const GrupoDocumentos &grupo() const { return grupo_; }

    struct Reposicao
    {
        // The operation's changes: undone, undone already by an earlier undo, or left as another program left them.
        QList<Reversao> reversoes;
        QList<qint64> repetidos;    // nothing undone: deleted rows' numbers the groups hold again meanwhile
        QList<FalhaArmazem> falhas; // databases whose history could not be read: their rows were not undone
    };
    // Undoes the operation and forgets it. Unless `repetidos_aceites`, nothing is undone when another program
    // filed one of the deleted rows' numbers again meanwhile: the numbers are returned, for the person to be asked,
    // and the operation is kept. Kept too when its history could not be read at all. Throws the store's failure (and
    // then keeps it, for another try). Every try of one undo, until it ends, is one operation in the history: a try
    // after a failure counts what the ones before it did.
    Reposicao desfazer(bool repetidos_aceites);
    void esquecer()
    {
        operacao_.reset();
        desfazimento_.reset();
    }

private:
    GrupoDocumentos grupo_;
    std::optional<Operacao> operacao_;
    std::optional<Operacao> desfazimento_; // the undo under way, kept from one try to the next
};
