// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "historico.h"
#include "operacao.h"

#include <functional>

struct BaseDoAno;
namespace SQLite {
class Database;
}

// The history kept in the data folder's files: each year's database holds its own changes (a database made before
// the history holds none), and historico_entidades.db beside the registry holds the registry's.

// The registry history's database.
QString historico_entidades_path();

// Records the registry's changes as `operacao` in one write transaction, left open: the function returned commits
// it (once the registry itself is written), and dropping it uncalled rolls it back. Throws FalhaArmazem, and so
// does the function returned.
std::function<void()> registar_no_historico(const QList<MudancaHistorico> &mudancas, const Operacao &operacao);

// Hands one year's database's changes that the filter asks for to `leitor`, in the order they were committed;
// none when it holds no history. Throws FalhaArmazem (after handing on the lines read before the failure).
void historico_da_base(const BaseDoAno &base, const FiltroHistorico &filtro, const LeitorHistorico &leitor);
// The same, gathered.
QList<MudancaHistorico> historico_da_base(const BaseDoAno &base, const FiltroHistorico &filtro);

// Hands the registry's changes kept in the database at `path` that the filter asks for to `leitor`, in the order
// they were committed. Throws FalhaArmazem.
void historico_do_registo(const QString &path, const FiltroHistorico &filtro, const LeitorHistorico &leitor);
// The same, gathered.
QList<MudancaHistorico> historico_do_registo(const QString &path, const FiltroHistorico &filtro);

// Writes changes read from another history as they are (each under its own operation and time) into the history
// of `db`, in the caller's transaction: a year's database for documents, the registry history's for the
// registry. Throws SQLite::Exception.
void juntar_ao_historico(SQLite::Database &db, const QList<MudancaHistorico> &mudancas);

// Hands the changes the filter asks for to `leitor`, read without changing anything, in the order of
// Arquivo::ler_historico: the registry's first, then database by database, each in the order it committed them. The
// databases that cannot be read are returned with their failures and the others read. Throws what
// bases_da_entidade() throws.
QList<FalhaArmazem> historico_dos_ficheiros(const FiltroHistorico &filtro, const LeitorHistorico &leitor);
// The same, gathered.
ResultadoHistorico historico_dos_ficheiros(const FiltroHistorico &filtro);
