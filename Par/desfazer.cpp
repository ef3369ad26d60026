// SPDX-License-Identifier: GPL-3.0-or-later
#include "desfazer.h"

#include "arquivo_atual.h"

void Desfazer::feita(const GrupoDocumentos &grupo, const Operacao &operacao)
{
    grupo_ = grupo;
    operacao_ = operacao;
    desfazimento_.reset();
}

Desfazer::Reposicao Desfazer::desfazer(bool repetidos_aceites)
{
    if (!operacao_)
        return {};
    if (!desfazimento_)
        desfazimento_ = Operacao::nova();
    if (!repetidos_aceites) {
        const ResultadoDesfazer previsto = desfazer_operacao(arquivo_atual(), operacao_->id, *desfazimento_, {true});
        if (QList<qint64> numeros = previsto.numeros_de_novo(); !numeros.isEmpty())
            return {{}, numeros, {}};
    }
    // A number filed again between the look and the undo leaves its row as it is, and it is counted with the rows
    // left.
    const ResultadoDesfazer feito =
        desfazer_operacao(arquivo_atual(), operacao_->id, *desfazimento_, {false, repetidos_aceites});
    // Not found for want of a readable history, it is kept for another try.
    if (feito.encontrada || feito.falhas.isEmpty())
        esquecer();
    return {feito.reversoes, {}, feito.falhas};
}
