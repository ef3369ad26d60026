// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reposicao.h"

#include <QStringList>

// The administrators' program after the data paths are set: reads the command and runs it, first saying what a
// restore that did not finish left (`reposicao`) and making the data folders for a verb that writes. Messages go
// to standard output, failures and problems to standard error. Returns the exit status: 0 when the command did all
// it was asked, 1 otherwise (the reason said).
int run_admin(const QStringList &args, const ReposicaoInterrompida &reposicao = {});

// What `--help` prints.
QString uso_admin();
