// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Chooses the register the window works with, before the window opens: the data folder's files, or the office's
// server when the folder's servidor.json names one. On the server, a password the server asks for and libpq's own
// means (a password file, PGPASSWORD) do not give is asked for in a box, and kept for this run only. False when the
// window must not open: the person was told why (a server that cannot be used is never replaced by the files), or
// cancelled the password box.
bool escolher_arquivo_da_janela();
