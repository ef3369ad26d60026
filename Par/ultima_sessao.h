// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "registo_entidades.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The selection the manager was closed on, restored at the next start.
struct UltimaSessao
{
    QString codigo_entidade;
    QString exercicio;
    QString mes;
    QString diario;

    // The session the window was last closed on, or nothing when there is none (no file yet). Throws
    // std::runtime_error as read_ultima_sessao does.
    static std::optional<UltimaSessao> carregar();
    // Writes it, replacing the last one. Throws std::runtime_error.
    void gravar() const;
    // The name shown beside its code: the registered entity's, or empty when the code is no longer registered.
    QString nome_entidade(const QList<Entidade> &entidades) const;
};

// The file's written form: the four members in order, as the registry is written.
QByteArray ultima_sessao_to_json(const UltimaSessao &sessao);

// Writes ULTIMA_SESSAO_FILE atomically. Throws std::runtime_error on failure.
void write_ultima_sessao(const UltimaSessao &sessao);

// Reads ULTIMA_SESSAO_FILE: each member trimmed, an absent one empty. Throws std::runtime_error with the reason
// when the file cannot be read, is not a JSON object, or holds a member that is not text.
UltimaSessao read_ultima_sessao();
