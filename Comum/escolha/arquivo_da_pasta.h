// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "arquivo.h"

#include <QString>

#include <memory>

// The register the data folder names: the server when its servidor.json is there (connected with `senha` when
// given, else by libpq's own means), the folder's files otherwise. Throws FalhaServidor when the server is named
// and cannot be used: the files are never used in its place.
std::unique_ptr<Arquivo> abrir_arquivo_da_pasta(const QString &senha = QString());
