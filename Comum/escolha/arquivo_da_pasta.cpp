// SPDX-License-Identifier: GPL-3.0-or-later
#include "arquivo_da_pasta.h"

#include "arquivo_pasta.h"
#include "arquivo_servidor.h"

// Chooses by whether a server configuration was read; `senha` goes unused for the folder's files,
// and exceptions pass through uncaught.
std::unique_ptr<Arquivo> abrir_arquivo_da_pasta(const QString &senha)
{
    if (const auto configuracao = ler_configuracao_servidor())
        return std::make_unique<ArquivoServidor>(*configuracao, senha);
    return std::make_unique<ArquivoPasta>();
}
