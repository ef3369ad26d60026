// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// What differs between operating systems at a program's start, kept in one place.

// The arguments after the program's name, as typed. On Windows they come from the wide command line, so a file or
// entity name outside the ANSI code page arrives whole; an argv that is not the process's own (a test's) is taken
// as given.
QStringList program_arguments(int argc, char *argv[]);

// Standard output and error written byte for byte: on Windows they would otherwise turn each line feed into CR LF.
void use_binary_standard_streams();

// Writes the text to the stream so that a person reads it as written. Into a Windows console it goes as the
// console's own characters (whatever its code page, 850 included); anywhere else (a file, a pipe, any stream on
// other systems) as UTF-8 bytes, unchanged, so that scripts read the same bytes everywhere.
void escrever_texto(std::FILE *fluxo, const QString &texto);

// A console program started from the desktop (a double click, the Start menu) gets a console window of its own
// behind whatever it shows: this lets it go, so none stays on screen. A console the program shares with whoever
// started it (cmd, a script) is kept, with its messages and its exit status. Nothing elsewhere than on Windows.
void largar_consola_propria();

// Whether a process with this id runs on this machine.
bool processo_ativo(qint64 pid);

// The login name of whoever runs the program; empty when the system does not say.
QString nome_utilizador();

// Waits up to `ms` milliseconds until the socket (a network connection's, as its library gives it) can be read, or
// written when `escrita`. True when it can, or when it failed (the next read or write says how); false when the
// time ran out.
bool esperar_socket(qintptr socket, bool escrita, int ms);
