// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// `Cartulo3_Admin historico [--entidade CODIGO] [--exercicio ANO] [--desde AAAA-MM-DD] [--operacao ID]`: the
// history's changes as CSV on standard output, in the order each store committed them (see Arquivo::ler_historico),
// written as they are read. Throws UsoErrado for arguments that do not fit. Returns the exit status.
int comando_historico(const QStringList &args);

// `Cartulo3_Admin desfazer OPERACAO [--simular] [--repor-repetidos]`: undoes one operation row by row. Returns 0 when
// every change was undone (by this undo or an earlier one), 2 when some rows were left as another program left them
// or their numbers were filed again (each named on standard error), 1 on failure.
int comando_desfazer(const QStringList &args);
