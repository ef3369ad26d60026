// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reposicao.h"

#include <QStringList>

// What each program says at its start of a restore that did not finish: one sentence (or two) per folder found,
// with its full stop, naming the folders as the system writes them.
QStringList frases_reposicao(const ReposicaoInterrompida &r);
