// SPDX-License-Identifier: GPL-3.0-or-later
#include "desfazer_operacao.h"

#include <algorithm>
#include <map>
#include <utility>

qsizetype ResultadoDesfazer::deixadas() const
{
    return std::count_if(reversoes.cbegin(), reversoes.cend(), [](const Reversao &r) { return !r.desfeita; });
}

ResultadoDesfazer desfazer_operacao(Arquivo &arquivo, const QString &id, const Operacao &desfazimento, bool simular)
{
    ResultadoDesfazer resultado;
    FiltroHistorico filtro;
    filtro.operacao = id;
    const ResultadoHistorico historico = arquivo.historico(filtro);
    resultado.falhas = historico.falhas;
    // Each entity-year's changes, in the order they were made; the years are undone last first too.
    std::vector<std::pair<QString, QString>> ordem;
    std::map<std::pair<QString, QString>, QList<MudancaHistorico>> por_base;
    for (const MudancaHistorico &m : historico.mudancas) {
        if (m.do_registo())
            continue;
        resultado.encontrada = true;
        auto [it, nova] = por_base.try_emplace({m.base_codigo, m.base_exercicio});
        if (nova)
            ordem.push_back(it->first);
        it->second.append(m);
    }
    for (auto base_do_ano = ordem.crbegin(); base_do_ano != ordem.crend(); ++base_do_ano) {
        const std::unique_ptr<ArmazemDocumentos> base = arquivo.abrir_base(base_do_ano->first, base_do_ano->second);
        base->set_operacao(desfazimento);
        const QList<Reversao> reversoes = base->reverter(por_base[*base_do_ano], simular);
        resultado.reversoes += reversoes;
        if (!simular)
            continue;
        for (const Reversao &r : reversoes) {
            if (!r.desfeita || r.mudanca.acao != acao_apagado || resultado.numeros_de_novo.contains(*r.mudanca.numero_antes))
                continue;
            const GrupoDocumentos grupo{r.mudanca.entidade, r.mudanca.exercicio, r.mudanca.mes, r.mudanca.diario};
            if (base->find_doc_location({grupo, *r.mudanca.numero_antes}))
                resultado.numeros_de_novo << *r.mudanca.numero_antes;
        }
    }
    return resultado;
}
