// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Where Cartulo3_Admin's lines go: what it did to standard output, what went wrong to standard error, each a line
// of its own, the same bytes on every system.
void dizer(const QString &text);
void queixar(const QString &text);

// A path as the system writes it (backslashes on Windows).
QString nativo(const QString &path);
