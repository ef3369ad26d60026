#pragma once

#include "fundo.h"

// The program's one worker for the store: the window and its dialogs make every store call through it, so that
// the calls run one at a time off the window's thread (the server's store keeps a single connection) and the
// window says what it waits for.
Fundo &fundo();
