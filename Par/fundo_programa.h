// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fundo.h"
#include "procura.h"

// The program's one worker for the store: the window and its dialogs make every store call through it, so that
// the calls run one at a time off the window's thread (the server's store keeps a single connection) and the
// window says what it waits for.
Fundo &fundo();

// What a long read or change of the store tells the waiting dialog: the entity and year it is at ("ABC, exercício
// 2024") and how far it got. `paravel`: the work only reads, and stops between two steps once the person cancels.
Andamento andamento_no_dialogo(Progresso &progresso, bool paravel);
