// SPDX-License-Identifier: GPL-3.0-or-later
#include "operacao.h"

#include "plataforma.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QUuid>

namespace {

QString &programa_definido()
{
    static QString nome;
    return nome;
}

} // namespace

void definir_programa(const QString &nome)
{
    programa_definido() = nome;
}

Operacao Operacao::nova()
{
    // Qt names the application after its executable unless the program names it otherwise.
    const QString programa =
        programa_definido().isEmpty() ? QCoreApplication::applicationName() : programa_definido();
    return Operacao{QUuid::createUuid().toString(QUuid::WithoutBraces), nome_utilizador(),
                    QSysInfo::machineHostName(), programa, {}};
}
