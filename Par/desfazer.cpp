// SPDX-License-Identifier: GPL-3.0-or-later
#include "desfazer.h"

#include "arquivo_atual.h"

void Desfazer::feita(const GrupoDocumentos &grupo, const Operacao &operacao)
{
    grupo_ = grupo;
    operacao_ = operacao;
}

Desfazer::Reposicao Desfazer::desfazer(bool repetidos_aceites)
{
    if (!operacao_)
        return {};
    if (!repetidos_aceites) {
        const ResultadoDesfazer previsto = desfazer_operacao(arquivo_atual(), operacao_->id, Operacao::nova(), true);
        if (!previsto.numeros_de_novo.isEmpty())
            return {{}, previsto.numeros_de_novo, {}};
    }
    const ResultadoDesfazer feito = desfazer_operacao(arquivo_atual(), operacao_->id, Operacao::nova(), false);
    // Not found for want of a readable history, it is kept for another try.
    if (feito.encontrada || feito.falhas.isEmpty())
        operacao_.reset();
    return {feito.reversoes, {}, feito.falhas};
}
