#include "historico.h"

#include "texto.h"

#include <algorithm>

void ordenar_historico(QList<MudancaHistorico> &mudancas)
{
    // Times have one width, so their texts compare as the times do.
    std::stable_sort(mudancas.begin(), mudancas.end(),
                     [](const MudancaHistorico &a, const MudancaHistorico &b) { return a.quando < b.quando; });
}

bool no_filtro(const MudancaHistorico &mudanca, const FiltroHistorico &filtro)
{
    if (!filtro.entidade.isEmpty() && upper_text(mudanca.base_codigo) != upper_text(filtro.entidade))
        return false;
    if (!filtro.exercicio.isEmpty() && (mudanca.do_registo() || mudanca.base_exercicio != filtro.exercicio))
        return false;
    // A day is a prefix of every time within it, so it sorts before them all.
    if (!filtro.desde.isEmpty() && mudanca.quando < filtro.desde)
        return false;
    return filtro.operacao.isEmpty() || mudanca.operacao == filtro.operacao;
}
