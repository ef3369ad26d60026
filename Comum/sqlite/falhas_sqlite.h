// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "falhas.h"

#include <QString>

#include <exception>

// The database engine's failures read as the store's own. A connection the store hands out (abrir_leitura(),
// abrir_escrita()) throws the engine's exceptions, and a program running its own statements on it catches them.

// The kind of any failure that reaches a program from the store: its own, or the database engine's result code.
// Anything else is Outra.
TipoFalha tipo_falha(const std::exception &e);

// Turns a database engine failure on `ficheiro` into the store's own failure, keeping the engine's text.
[[noreturn]] void rethrow_as_falha(const std::exception &e, const QString &ficheiro);
