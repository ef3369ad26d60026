// SPDX-License-Identifier: GPL-3.0-or-later
#include "historico.h"

#include "texto.h"

#include <QDate>
#include <QDateTime>
#include <QHash>

qint64 inicio_do_dia_utc(const QString &dia)
{
    return QDate::fromString(dia, Qt::ISODate).startOfDay(Qt::UTC).toMSecsSinceEpoch();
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
    if (!filtro.desfaz.isEmpty() && mudanca.desfaz != filtro.desfaz)
        return false;
    return filtro.operacao.isEmpty() || mudanca.operacao == filtro.operacao;
}

QList<MudancaHistorico> mudancas_do_registo(const QList<Entidade> &antes, const QList<Entidade> &depois)
{
    QList<MudancaHistorico> mudancas;
    const auto entrada = [](const QString &acao, const QString &codigo, const QString &antes, const QString &depois) {
        MudancaHistorico m;
        m.acao = acao;
        m.base_codigo = codigo;
        m.entidade = codigo;
        m.nome_antes = antes;
        m.nome_depois = depois;
        return m;
    };
    // By code in any case, the first of a code as find_entidade() finds it: one look-up each, for a registry of
    // thousands changes one entity at a time under the importer.
    const auto por_codigo = [](const QList<Entidade> &lista) {
        QHash<QString, const Entidade *> indice;
        indice.reserve(lista.size());
        for (const Entidade &e : lista) {
            const QString codigo = upper_text(e.codigo);
            if (!indice.contains(codigo))
                indice.insert(codigo, &e);
        }
        return indice;
    };
    const QHash<QString, const Entidade *> em_antes = por_codigo(antes);
    const QHash<QString, const Entidade *> em_depois = por_codigo(depois);
    for (const Entidade &velha : antes) {
        const Entidade *nova = em_depois.value(upper_text(velha.codigo));
        if (!nova)
            mudancas << entrada(acao_entidade_removida, velha.codigo, velha.nome, {});
        else if (nova->nome != velha.nome)
            mudancas << entrada(acao_entidade_renomeada, velha.codigo, velha.nome, nova->nome);
    }
    for (const Entidade &nova : depois) {
        if (!em_antes.contains(upper_text(nova.codigo)))
            mudancas << entrada(acao_entidade_adicionada, nova.codigo, {}, nova.nome);
    }
    return mudancas;
}
