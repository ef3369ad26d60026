// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// `Cartulo3_Admin substituir ANTIGO NOVO [--entidade CODIGO] [--simular]`: the start ANTIGO of the documents'
// locations becomes NOVO, in one entity or in all, on the register the data folder names; a file that puts them back
// is written first. Throws UsoErrado for arguments that do not fit. Returns the exit status.
int comando_substituir(const QStringList &args);
