// SPDX-License-Identifier: GPL-3.0-or-later
#include "verbo.h"

#include "consola.h"

#include <algorithm>

namespace {

constexpr QStringView programa = u"Cartulo3_Admin";

// The verb's usage lines, each beginning with `antes`: its own, or one per verb it is made of.
QStringList linhas_uso(const Verbo &verbo, const QString &antes)
{
    const QString linha = antes + u' ' + verbo.nome.toString();
    if (verbo.subverbos.empty())
        return {verbo.uso.isEmpty() ? linha : linha + u' ' + verbo.uso.toString()};
    QStringList linhas;
    for (const Verbo &sub : verbo.subverbos)
        linhas << linhas_uso(sub, linha);
    return linhas;
}

void escrever_ajuda(const Verbo &verbo, const QString &antes, QString &texto)
{
    if (!verbo.subverbos.empty()) {
        for (const Verbo &sub : verbo.subverbos)
            escrever_ajuda(sub, antes + u' ' + verbo.nome.toString(), texto);
        return;
    }
    texto += QStringLiteral("  ") + linhas_uso(verbo, antes).constFirst() + u'\n';
    for (const QStringView linha : verbo.ajuda.split(u'\n'))
        texto += QStringLiteral("      ") + linha.toString() + u'\n';
}

int executar(const Verbo &verbo, const QStringList &args)
{
    if (verbo.subverbos.empty()) {
        if (verbo.quantos >= 0 && args.size() != verbo.quantos)
            throw UsoErrado();
        return verbo.correr(args);
    }
    // A verb made of verbs takes one of them and exactly that one's arguments; anything else is its usage.
    const Verbo *sub = args.isEmpty() ? nullptr : procurar_verbo(verbo.subverbos, args[0]);
    if (!sub)
        throw UsoErrado();
    return executar(*sub, args.mid(1));
}

} // namespace

const Verbo *procurar_verbo(std::span<const Verbo> verbos, QStringView nome)
{
    for (const Verbo &verbo : verbos) {
        if (verbo.nome == nome || std::ranges::find(verbo.sinonimos, nome) != verbo.sinonimos.end())
            return &verbo;
    }
    return nullptr;
}

int correr_verbo(const Verbo &verbo, const QStringList &args)
{
    try {
        return executar(verbo, args);
    } catch (const UsoErrado &) {
        // Every usage line of the verb, the ones of the verbs it is made of included.
        queixar(QStringLiteral("uso: ") + linhas_uso(verbo, programa.toString()).join(QStringLiteral(" | ")));
        return 1;
    }
}

QString ajuda_verbos(std::span<const Verbo> verbos)
{
    QString texto;
    for (const Verbo &verbo : verbos)
        escrever_ajuda(verbo, programa.toString(), texto);
    return texto;
}
