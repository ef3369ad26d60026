// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// `Cartulo3_Admin procurar TEXTO [--entidade CODIGO] [--numero N] [--sem-localizacao]`: the search of the window's
// "Procurar" (a part of the location, ignoring case and accents; a number; documents without a location), in every
// year of one entity or of all, written to standard output in the export's layout. Reads only. Returns 0 whether
// anything was found or not, 1 on failure; throws UsoErrado for arguments that do not fit.
int comando_procurar(const QStringList &args);
