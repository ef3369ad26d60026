// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "registo_entidades.h"

#include <QStringList>

#include <optional>

// The start parameters on the manager's command line (after the program's name): code, name, year, month,
// journal, document number. Nothing (a normal start) without arguments; otherwise [code trimmed and in upper case,
// trimmed name] and the next four arguments as given. Whether the window can open on that code is the window's to
// say (ParametrosInicio::recusa), so that a refused code is told to the person, never passed over in silence.
std::optional<QStringList> build_start_params_from_argv(const QStringList &args);

// A parameter's integer value: surrounding blanks and a leading sign allowed. Throws std::runtime_error.
qint64 parameter_integer(const QString &text);

// What the start parameters ask of the window, read from the list build_start_params_from_argv made: the entity
// (registered when new), then the year, month and journal to select and the document to bring up.
class ParametrosInicio
{
public:
    explicit ParametrosInicio(QStringList params);

    // The code, without surrounding blanks and in upper case.
    QString codigo() const;
    // The entity to add to the registry when no registered code matches: the given name, or the code when none
    // was given. Nothing when the code is registered.
    std::optional<Entidade> entidade_nova(const QList<Entidade> &entidades) const;
    // Why the window cannot open on the entity asked for, in a sentence for the person; nothing when it can. A
    // registered entity of any code is opened; a new one must have a code of exactly 3 characters, and no code
    // that the window's code box refuses, or that holds a control character, is ever registered.
    std::optional<QString> recusa(const QList<Entidade> &entidades) const;
    // The name the window shows: the given one (a registered entity keeps its stored name all the same), else
    // the stored one.
    QString nome_mostrado(const QList<Entidade> &entidades) const;
    // The year's text as given; nothing when absent or empty.
    std::optional<QString> exercicio() const;
    // The month and the journal as the selectors write them (3 gives 03); nothing when absent or empty. Throws
    // std::runtime_error when the text is not an integer.
    std::optional<QString> mes() const;
    std::optional<QString> diario() const;
    // The document number to bring up once the window is shown, as given; nothing when absent or empty.
    std::optional<QString> documento() const;

private:
    std::optional<QString> item(int index) const;

    QStringList params;
};
