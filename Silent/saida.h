// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

// Where the importer's lines go (the debug lines, the "ERRO:" line): standard output, unless a test takes them.
// Every part of the importer writes through here, so that the lines keep one order and one encoding.
void set_saida(std::function<void(const QString &line)> writer);
void write_line(const QString &line);

// A "DEBUG: " line, written only when the run was asked for them (--debug).
void debug_line(bool debug, const QString &text);

// What a batch run says went wrong, as given (its line ends included): standard error, after whatever standard
// output holds, so that the debug lines and the failure keep their order on a console.
void write_error(const QString &text);
