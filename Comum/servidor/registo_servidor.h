// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "registo_entidades.h"
#include "servidor.h"

#include <functional>

// The registry on the office's server: the rows of `entidades` in the order they were written, as the file holds
// its array. Failures throw FalhaServidor.

// The registry as stored.
QList<Entidade> carregar_entidades(LigacaoServidor &ligacao);

// A change of the registry, as update_entidades() makes it on the file: in one transaction holding the table
// against other writers (readers go on, seeing the registry before the change until it commits; a writer waits
// the connection's lock timeout, then fails as Bloqueado), the list is read, `change` edits it and says whether it
// changed anything, and a changed list is written. Returns the registry as it now stands.
// Told, inside the change's transaction, the registry before and after a change.
using RegistoGravado = std::function<void(const QList<Entidade> &antes, const QList<Entidade> &depois)>;

QList<Entidade> atualizar_entidades(LigacaoServidor &ligacao, const std::function<bool(QList<Entidade> &)> &change,
                                    const RegistoGravado &gravada = {});
