// SPDX-License-Identifier: GPL-3.0-or-later
#include "consola.h"

#include "plataforma.h"

#include <QDir>

#include <cstdio>

void dizer(const QString &text)
{
    escrever_texto(stdout, text + u'\n');
}

void queixar(const QString &text)
{
    // A complaint comes after whatever was said before it, also when both go to one console or file.
    std::fflush(stdout);
    escrever_texto(stderr, text + u'\n');
}

QString nativo(const QString &path)
{
    return QDir::toNativeSeparators(path);
}
