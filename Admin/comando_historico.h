// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// `Cartulo3_Admin historico [--entidade CODIGO] [--exercicio ANO] [--desde AAAA-MM-DD] [--operacao ID]`: the
// history's changes as CSV on standard output, oldest first. Throws UsoErrado for arguments that do not fit.
// Returns the exit status.
int comando_historico(const QStringList &args);

// `Cartulo3_Admin desfazer OPERACAO [--simular]`: undoes one operation row by row. Returns 0 when every change was
// undone, 2 when some rows were left as another program left them (each named on standard error), 1 on failure.
int comando_desfazer(const QStringList &args);
