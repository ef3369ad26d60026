// SPDX-License-Identifier: GPL-3.0-or-later
#include "desfazer_operacao.h"

#include <algorithm>
#include <map>
#include <utility>

qsizetype ResultadoDesfazer::deixadas() const
{
    return std::count_if(reversoes.cbegin(), reversoes.cend(), [](const Reversao &r) { return r.deixada(); });
}

qsizetype ResultadoDesfazer::desfeitas() const
{
    return std::count_if(reversoes.cbegin(), reversoes.cend(), [](const Reversao &r) { return r.desfeita; });
}

qsizetype ResultadoDesfazer::desfeitas_antes() const
{
    return std::count_if(reversoes.cbegin(), reversoes.cend(),
                         [](const Reversao &r) { return !r.desfeita_antes.isEmpty(); });
}

bool ResultadoDesfazer::ja_desfeita() const
{
    return encontrada && !reversoes.isEmpty() && desfeitas_antes() == reversoes.size();
}

QStringList ResultadoDesfazer::desfeita_por() const
{
    QStringList operacoes;
    for (const Reversao &r : reversoes) {
        if (!r.desfeita_antes.isEmpty() && !operacoes.contains(r.desfeita_antes))
            operacoes << r.desfeita_antes;
    }
    return operacoes;
}

QList<qint64> ResultadoDesfazer::numeros_de_novo() const
{
    QList<qint64> numeros;
    for (const Reversao &r : reversoes) {
        if (r.repetida && !numeros.contains(*r.mudanca.numero_antes))
            numeros << *r.mudanca.numero_antes;
    }
    return numeros;
}

ResultadoDesfazer desfazer_operacao(Arquivo &arquivo, const QString &id, const Operacao &desfazimento,
                                    const OpcoesDesfazer &opcoes)
{
    using Base = std::pair<QString, QString>;
    ResultadoDesfazer resultado;
    FiltroHistorico filtro;
    filtro.operacao = id;
    const ResultadoHistorico historico = arquivo.historico(filtro);
    resultado.falhas = historico.falhas;
    // Each entity-year's changes, in the order they were committed; the years are undone last first too.
    std::vector<Base> ordem;
    std::map<Base, QList<MudancaHistorico>> por_base;
    for (const MudancaHistorico &m : historico.mudancas) {
        if (m.do_registo())
            continue;
        resultado.encontrada = true;
        auto [it, nova] = por_base.try_emplace({m.base_codigo, m.base_exercicio});
        if (nova)
            ordem.push_back(it->first);
        it->second.append(m);
    }
    if (!resultado.encontrada)
        return resultado;
    // The rows earlier undos of the operation (this one too, when tried again) put back: their lines are in the
    // history under operations that name this one as what they undo.
    std::map<Base, OpcoesReversao> reversao;
    FiltroHistorico desfeitas;
    desfeitas.desfaz = id;
    const QList<FalhaArmazem> falhas = arquivo.ler_historico(desfeitas, [&](MudancaHistorico &&m) {
        reversao[{m.base_codigo, m.base_exercicio}].ja_desfeitas[m.id] = m.operacao;
    });
    // A database that could not be read is told once.
    for (const FalhaArmazem &falha : falhas) {
        if (std::none_of(resultado.falhas.cbegin(), resultado.falhas.cend(),
                         [&](const FalhaArmazem &dita) { return dita.ficheiro() == falha.ficheiro(); }))
            resultado.falhas.append(falha);
    }
    Operacao desta = desfazimento;
    desta.desfaz = id;
    for (auto base_do_ano = ordem.crbegin(); base_do_ano != ordem.crend(); ++base_do_ano) {
        const std::unique_ptr<ArmazemDocumentos> base = arquivo.abrir_base(base_do_ano->first, base_do_ano->second);
        base->set_operacao(desta);
        OpcoesReversao &opcoes_da_base = reversao[*base_do_ano];
        opcoes_da_base.simular = opcoes.simular;
        opcoes_da_base.repetidos_aceites = opcoes.repetidos_aceites;
        const QList<MudancaHistorico> &mudancas = por_base[*base_do_ano];
        // A year an earlier undo went through whole is only looked at: with nothing to do, the undo leaves no trace
        // there (on the server, not even its operation's name).
        const bool visto_antes = std::all_of(mudancas.cbegin(), mudancas.cend(), [&](const MudancaHistorico &m) {
            return opcoes_da_base.ja_desfeitas.contains(m.id);
        });
        if (visto_antes && !opcoes.simular) {
            OpcoesReversao so_ver = opcoes_da_base;
            so_ver.simular = true;
            QList<Reversao> vistas = base->reverter(mudancas, so_ver);
            if (std::none_of(vistas.cbegin(), vistas.cend(), [](const Reversao &r) { return r.desfeita; })) {
                resultado.reversoes += vistas;
                continue;
            }
        }
        resultado.reversoes += base->reverter(mudancas, opcoes_da_base);
    }
    return resultado;
}
