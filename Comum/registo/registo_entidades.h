// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One registry entry: an entity's code (upper case when the system adds it) and its name.
struct Entidade
{
    QString codigo;
    QString nome;

    friend bool operator==(const Entidade &, const Entidade &) = default;
};

// The registry's written form: the list as a JSON array of {"codigo", "nome"} objects.
QByteArray entidades_to_json(const QList<Entidade> &entidades);

// Reads the registry's bytes strictly: a zero-byte file is an empty registry; otherwise the bytes must be UTF-8 (a
// byte-order mark at the start is passed over), one JSON list and nothing after it, each element an object whose
// "codigo" and "nome" are text (other members are refused too: a rewrite would drop them). Throws
// ConteudoDanificado, naming `ficheiro`, with the first thing that is wrong.
QList<Entidade> ler_entidades(const QByteArray &bytes, const QString &ficheiro);

// The same, as a value: nothing when the bytes are damaged.
std::optional<QList<Entidade>> parse_entidades(const QByteArray &bytes);

// The first entity whose code, in upper case, equals the given code in upper case.
const Entidade *find_entidade(const QList<Entidade> &entidades, const QString &codigo);

// Writes an empty registry when ENTIDADES_FILE does not exist. Throws FalhaArmazem on failure.
void ensure_structure();

// The registry as stored; a missing file gives an empty list. Throws FalhaArmazem for a file that exists and
// cannot be read, and ConteudoDanificado for one that is damaged: a damaged registry is never taken for an empty
// one, by a reader or a writer.
QList<Entidade> load_entidades();

// Replaces ENTIDADES_FILE with the list, atomically, unless what stands there cannot be read (TipoFalha::Ilegivel),
// is damaged (ConteudoDanificado) or is a symbolic link: those are left exactly as they are. Throws FalhaArmazem on
// failure. Takes no lock: callers that change the registry use update_entidades instead.
void save_entidades(const QList<Entidade> &entidades);

// Both programs rewrite the registry whole. Every change is therefore made under an exclusive lock beside the
// file (waiting up to 5 seconds for the other program; a lock left by a program that no longer runs is taken
// over at once): the file is read again, `change` edits that fresh
// list and says whether it changed anything, and a changed list is written. `ao_gravar`, when given, is told the
// list before and after just before it is written, still under the lock (to record the change), and what it
// returns is called once the list is written (to commit that record): a write that fails leaves no record behind.
// The lock is checked to be still this program's right before the file is replaced: a change that stalled (a share
// that hung) past the take-over time, and whose lock another program took meanwhile, writes nothing and is made
// again, from the start, on the list as that program left it. So `change` and `ao_gravar` may be called more than
// once; only the last call's result is written. Returns the registry as it now stands. Throws FalhaArmazem when the
// lock cannot be had or was lost again and again (Bloqueado), the registry cannot be read or is damaged, or the
// write fails.
using AoGravarRegisto =
    std::function<std::function<void()>(const QList<Entidade> &antes, const QList<Entidade> &depois)>;
QList<Entidade> update_entidades(const std::function<bool(QList<Entidade> &)> &change,
                                 const AoGravarRegisto &ao_gravar = {});

// The usual changes, each one locked read-modify-write. They return the registry as it now stands.
// Adds (code, name) unless an entity with that code, ignoring case, exists; `added` tells which happened.
QList<Entidade> add_entidade(const Entidade &entidade, bool *added = nullptr);
// Appends every entity whose code is not registered yet, in order.
QList<Entidade> add_entidades(const QList<Entidade> &novas);
// Sets the name of the entities whose code equals `codigo` exactly.
QList<Entidade> rename_entidade(const QString &codigo, const QString &nome);
// Removes every entity whose code, in upper case, equals `codigo` in upper case.
QList<Entidade> remove_entidade(const QString &codigo);

// The same changes as edits of a list, for whichever store keeps the registry to apply under its own lock; each
// says whether it changed anything.
namespace alteracao_registo {
bool adicionar(QList<Entidade> &entidades, const Entidade &entidade);
bool adicionar(QList<Entidade> &entidades, const QList<Entidade> &novas);
bool renomear(QList<Entidade> &entidades, const QString &codigo, const QString &nome);
bool remover(QList<Entidade> &entidades, const QString &codigo);
} // namespace alteracao_registo
