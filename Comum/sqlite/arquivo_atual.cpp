// SPDX-License-Identifier: GPL-3.0-or-later
#include "arquivo_atual.h"

#include "arquivo_pasta.h"

namespace {

std::unique_ptr<Arquivo> &arquivo_escolhido()
{
    // Built on the first call, from whichever function that comes.
    static std::unique_ptr<Arquivo> arquivo = std::make_unique<ArquivoPasta>();
    return arquivo;
}

} // namespace

Arquivo &arquivo_atual()
{
    return *arquivo_escolhido();
}

void usar_arquivo(std::unique_ptr<Arquivo> arquivo)
{
    // The assignment destroys the register held until now, so a reference obtained earlier from
    // arquivo_atual() must not be used after it.
    arquivo_escolhido() = arquivo ? std::move(arquivo) : std::make_unique<ArquivoPasta>();
}
