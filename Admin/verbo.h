// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <span>

// One verb of Cartulo3_Admin's command line. The program's verbs are one table of these: the dispatch, each usage
// line and the help are all read from it, so a new verb is one more entry.
struct Verbo
{
    QStringView nome{};                       // as typed after the program's name
    std::span<const QStringView> sinonimos{}; // other names it answers to, never shown
    QStringView uso{};                        // what follows the name on its usage line, empty when nothing does
    qsizetype quantos = -1;                   // how many arguments it takes; -1 when it reads them itself
    int (*correr)(const QStringList &args) = nullptr; // gets the arguments after its name; returns the exit status
    std::span<const Verbo> subverbos{};               // a verb made of verbs: the first argument names one of them
    QStringView ajuda{};                              // its paragraph in the help, a line per '\n'
    bool so_le = false; // it only reads the data folder, or does not use it: the folders are not made for it
};

// Thrown by a verb whose arguments do not fit its usage line, before it does anything.
struct UsoErrado
{
};

// The verb of `verbos` named `nome`; nothing when none is.
const Verbo *procurar_verbo(std::span<const Verbo> verbos, QStringView nome);

// Runs the verb on the arguments after its name: a verb made of verbs runs the one its first argument names, with
// the arguments after that. Arguments that fit no usage line of it are said with its usage, "uso: ...", on
// standard error, and give 1.
int correr_verbo(const Verbo &verbo, const QStringList &args);

// The usage lines of the verbs, "  Cartulo3_Admin NOME USO" each, with its paragraph of help below it.
QString ajuda_verbos(std::span<const Verbo> verbos);
