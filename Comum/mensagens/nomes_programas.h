// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A program as the office names it ("Gestão Documental", "Importação", "Administração"), from the name the history
// keeps (its executable's); any other name (a script's, a test's, a change made by hand on the server) as it is.
QString nome_do_programa(const QString &programa);
