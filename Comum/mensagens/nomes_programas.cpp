// SPDX-License-Identifier: GPL-3.0-or-later
#include "nomes_programas.h"

// Compares the whole name exactly, case included, so "cartulo3_par" or "Cartulo3_PAR.exe" comes
// back unchanged, as does an empty name.
QString nome_do_programa(const QString &programa)
{
    if (programa == QLatin1String("Cartulo3_PAR"))
        return QStringLiteral("Gestão Documental");
    if (programa == QLatin1String("Cartulo3_Silent"))
        return QStringLiteral("Importação");
    if (programa == QLatin1String("Cartulo3_Admin"))
        return QStringLiteral("Administração");
    return programa;
}
