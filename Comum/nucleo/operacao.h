// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// One person's action as the history records it: one save, one delete of several rows, one import run, one relink,
// one undo. Every change the action makes carries its id, and with it who made it, where, and with which program.
struct Operacao
{
    QString id;         // unique across desks: a random UUID
    QString utilizador; // the login name of whoever runs the program
    QString computador; // the computer's name
    QString programa;   // the program's name, as its executable is called
    QString desfaz;     // an undo's: the operation it undoes, recorded with it so that a second undo knows

    // A new action of this program's user on this computer.
    static Operacao nova();
};

// Names the program in the history, at its start: Cartulo3_PAR, Cartulo3_Silent, Cartulo3_Admin. Without it, the
// application's name (its executable's) is used.
void definir_programa(const QString &nome);
