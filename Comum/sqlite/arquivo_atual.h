// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "arquivo.h"

#include <memory>

// The register this program works with: the data folder's files until the program chooses another (the server).
// Kept with the files' store because the files are what it starts as.
Arquivo &arquivo_atual();
// Makes `arquivo` the register from now on; a null one puts the data folder's files back.
void usar_arquivo(std::unique_ptr<Arquivo> arquivo);
