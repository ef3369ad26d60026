// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window calls the store only through its worker, so that a lock held by another program or a slow share never
// freezes it: the window marks its own thread, and the store's entry points the window uses check it. A call from
// the marked thread is a mistake of the program's. In a debug build, and wherever CARTULO_VERIFICAR_THREAD is set
// (the tests), it stops the program at once, naming the call, so that the mistake fails a test; a release build
// lets it through.

// Marks the calling thread as the window's.
void marcar_thread_da_janela();

// Checks that the calling thread is not the window's; `chamada` names the store's entry point.
void exigir_fora_da_janela(const char *chamada);
