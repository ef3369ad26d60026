// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// `Cartulo3_Admin servidor enviar` and `servidor trazer DESTINO`, on the server the data folder's servidor.json
// names; where libpq is not built in, each says that this build reaches no server. Return the exit status.
int comando_servidor_enviar(const QStringList &args);
int comando_servidor_trazer(const QStringList &args);
