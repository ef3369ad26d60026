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

// Reads the registry's bytes; nothing when they are not a strict-UTF-8 JSON array. Elements that are not objects
// with string members "codigo" and "nome" are skipped.
std::optional<QList<Entidade>> parse_entidades(const QByteArray &bytes);

// The first entity whose code, in upper case, equals the given code in upper case.
const Entidade *find_entidade(const QList<Entidade> &entidades, const QString &codigo);

// Writes an empty registry when ENTIDADES_FILE does not exist. Throws FalhaArmazem on failure.
void ensure_structure();

// The registry as stored; a missing, unreadable or unparseable file gives an empty list.
QList<Entidade> load_entidades();

// Replaces ENTIDADES_FILE with the list, atomically. Content that exists and cannot be parsed is first copied
// aside (entidades.json.corrompido-AAAAMMDD-HHMMSS) so that nobody's list is destroyed silently; a file that
// exists and cannot be read is left as it is (TipoFalha::Ilegivel), and so is a symbolic link in its place.
// Throws FalhaArmazem on failure. Callers that change the registry use update_entidades instead.
void save_entidades(const QList<Entidade> &entidades);

// Both programs rewrite the registry whole. Every change is therefore made under an exclusive lock beside the
// file (waiting up to 5 seconds for the other program; a lock left by a program that no longer runs is taken
// over at once): the file is read again, `change` edits that fresh
// list and says whether it changed anything, and a changed list is written. `ao_gravar`, when given, is told the
// list before and after just before it is written, still under the lock (to record the change), and what it
// returns is called once the list is written (to commit that record): a write that fails leaves no record behind.
// Returns the registry as it now stands. Throws FalhaArmazem when the lock cannot be had (Bloqueado) or the write
// fails.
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
