// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

// The program's own version, and the libraries built into it: what "Sobre o Cartulo" and `Cartulo3_Admin versao`
// show.

// A library linked into the programs: its name, the version the build used, and its licence (an SPDX expression, or
// words where there is none).
struct Biblioteca
{
    QString nome;
    QString versao;
    QString licenca;
};

// The programs' licence, as an SPDX expression.
inline constexpr const char *licenca_cartulo = "GPL-3.0-or-later";

// Cartulo's version, as the build gives it (for example "3.0").
QString versao_cartulo();

// Every library linked into this build's programs, in a fixed order.
QList<Biblioteca> bibliotecas_ligadas();
