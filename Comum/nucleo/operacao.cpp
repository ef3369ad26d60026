#include "operacao.h"

#include "plataforma.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QUuid>

Operacao Operacao::nova()
{
    // Qt names the application after its executable unless the program names it otherwise.
    return Operacao{QUuid::createUuid().toString(QUuid::WithoutBraces), nome_utilizador(),
                    QSysInfo::machineHostName(), QCoreApplication::applicationName()};
}
