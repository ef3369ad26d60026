// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "arquivo.h"
#include "falhas.h"

#include <QList>
#include <QString>

#include <memory>

// The register the data folder names (its files, or the server servidor.json names), for a command that works
// through it. When it cannot be used, says why on standard error, followed by `nada_feito` (": nada foi
// alterado."), and returns nothing.
std::unique_ptr<Arquivo> abrir_registo(const QString &nada_feito);

// Says on standard error, one line each, which databases could not be read and why.
void queixar_falhas(const QList<FalhaArmazem> &falhas);
