// SPDX-License-Identifier: GPL-3.0-or-later
#include "saida.h"

#include "plataforma.h"

#include <cstdio>

namespace {

std::function<void(const QString &)> &saida()
{
    static std::function<void(const QString &)> writer = [](const QString &line) {
        escrever_texto(stdout, line + u'\n');
    };
    return writer;
}

} // namespace

void set_saida(std::function<void(const QString &)> writer)
{
    saida() = std::move(writer);
}

void write_line(const QString &line)
{
    saida()(line);
}

void debug_line(bool debug, const QString &text)
{
    if (debug)
        write_line(QStringLiteral("DEBUG: ") + text);
}

void write_error(const QString &text)
{
    // Standard output holds only the debug lines; what went wrong goes to standard error.
    std::fflush(stdout);
    escrever_texto(stderr, text);
}
