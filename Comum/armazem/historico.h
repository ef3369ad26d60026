// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "falhas.h"
#include "registo_entidades.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What the history keeps: every change to the register, written in the same transaction as the change itself.

// The history's actions on documents.
inline const QString acao_novo = QStringLiteral("novo");
inline const QString acao_alterado = QStringLiteral("alterado");
inline const QString acao_apagado = QStringLiteral("apagado");
// And on the registry of entities.
inline const QString acao_entidade_adicionada = QStringLiteral("entidade_adicionada");
inline const QString acao_entidade_renomeada = QStringLiteral("entidade_renomeada");
inline const QString acao_entidade_removida = QStringLiteral("entidade_removida");

// One change: one document row (or one registry entry) as an operation left it.
struct MudancaHistorico
{
    QString operacao;
    QString quando; // UTC, ISO 8601: 2026-12-17T16:53:14.467Z
    QString utilizador;
    QString computador;
    QString programa;
    QString acao;
    // Where the row is kept: the entity and year of its database (on the server, of the file it would be in).
    QString base_codigo;
    QString base_exercicio;
    // The row's own values, as in the documents' table.
    QString entidade;
    QString exercicio;
    QString mes;
    QString diario;
    qint64 id = 0;
    std::optional<qint64> numero_antes; // nothing for a new row
    QString local_antes;
    std::optional<qint64> numero_depois; // nothing for a deleted row
    QString local_depois;
    // A registry entry's name before and after (its code is `entidade`); empty for documents.
    QString nome_antes;
    QString nome_depois;
    // What the server itself saw of the session that made the change: its login and the client's address ("local"
    // over the server's own socket). Empty on files, and on the server for lines it did not write itself (moved in
    // from files, or kept from before it wrote them alone); the user, computer and program above are what the
    // program said of itself.
    QString sessao_servidor;
    QString endereco;
    // The operation this line's operation undoes; empty when it undoes none.
    QString desfaz;
    // The line's place in the order its store committed lines: within its database on files (the registry's
    // history being one), across the whole server on the server. The clocks that give `quando` may disagree; this
    // does not.
    qint64 ordem = 0;

    bool do_registo() const { return acao.startsWith(QStringLiteral("entidade_")); }

    friend bool operator==(const MudancaHistorico &, const MudancaHistorico &) = default;
};

// Which changes to read; every condition given must hold.
struct FiltroHistorico
{
    QString entidade;  // the entity's code, in any case; empty: every entity
    QString exercicio; // the year; empty: every year (registry changes are read only without one)
    QString desde;     // AAAA-MM-DD: changes made on that day (UTC) or later; empty: all
    QString operacao;  // one operation's id; empty: all
    QString desfaz;    // only the lines of the operations that undo this one; empty: all
};

// The changes read, in the history's order (see Arquivo::ler_historico), and the databases that could not be read
// (each failure names its file).
struct ResultadoHistorico
{
    QList<MudancaHistorico> mudancas;
    QList<FalhaArmazem> falhas;
};

// Fills the columns every line of the history starts with (operacao, quando, utilizador, computador, programa,
// acao), stored first and in this order in every table of the history, from `texto(n)`: a stored line's n-th
// column as text.
template <class Texto> void ler_autoria(MudancaHistorico &m, Texto texto)
{
    m.operacao = texto(0);
    m.quando = texto(1);
    m.utilizador = texto(2);
    m.computador = texto(3);
    m.programa = texto(4);
    m.acao = texto(5);
}

// The start of a day (AAAA-MM-DD) in UTC, in milliseconds since 1970-01-01 UTC: where `desde` starts.
qint64 inicio_do_dia_utc(const QString &dia);

// Takes each change read, one at a time, as the store reads it.
using LeitorHistorico = std::function<void(MudancaHistorico &&)>;

// Whether a change passes the filter's conditions (the stores may read more than the filter asks).
bool no_filtro(const MudancaHistorico &mudanca, const FiltroHistorico &filtro);

// What a change of the registry did, entry by entry (by code, ignoring case): added, renamed, removed; the
// operation's columns are left for the store to fill.
QList<MudancaHistorico> mudancas_do_registo(const QList<Entidade> &antes, const QList<Entidade> &depois);
