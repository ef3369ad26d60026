// SPDX-License-Identifier: GPL-3.0-or-later
#include "falhas.h"

#include "texto.h"

void verificar_codigo(const QString &codigo)
{
    for (const QChar c : codigo) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'\0')
            throw CodigoRecusado(codigo);
    }
    // The database's file name, CODE_YEAR.db, holds at most 255 bytes on the file systems the data folder lives on
    // (255 UTF-16 units on Windows, never fewer than its UTF-8 bytes): with a four-digit year, the code in capitals
    // may take 247.
    if (upper_text(codigo).toUtf8().size() > codigo_maximo_bytes)
        throw CodigoRecusado(codigo);
}

QString ficheiro_da_falha(const std::exception &e)
{
    if (const auto *falha = dynamic_cast<const FalhaArmazem *>(&e))
        return falha->ficheiro();
    return {};
}
