// SPDX-License-Identifier: GPL-3.0-or-later
#include "reposicao.h"

#include "caminhos.h"
#include "ficheiros.h"

#include <QDir>
#include <QFileInfo>

namespace {

QStringList pastas_com_prefixo(const QString &prefixo)
{
    const QFileInfo info(prefixo);
    QStringList pastas;
    for (const QString &nome : QDir(info.absolutePath())
                                   .entryList({info.fileName() + QLatin1Char('*')},
                                              QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        pastas << info.absolutePath() + QLatin1Char('/') + nome;
    return pastas;
}

ReposicaoInterrompida procurar(bool acabar)
{
    ReposicaoInterrompida r;
    r.a_meio = pastas_com_prefixo(prefixo_reposicao_a_meio());
    r.prontas = pastas_com_prefixo(prefixo_reposicao_pronta());
    if (r.prontas.isEmpty() || ha_entrada(BASE_DIR))
        return r;
    // The data folder was set aside and the restored one, whole, never took its place. With one such folder the
    // restore's last step is certain; with more (two restores at once) it is not, and nothing is chosen.
    if (r.prontas.size() > 1 || !acabar) {
        r.por_mover = r.prontas.takeLast();
        r.motivo = r.prontas.isEmpty() ? QStringLiteral("only looked at, not moved")
                                       : QStringLiteral("more than one restored folder");
        return r;
    }
    if (QDir().rename(r.prontas.first(), BASE_DIR)) {
        r.concluida = BASE_DIR;
        r.prontas.clear();
        const QStringList postas = pastas_com_prefixo(prefixo_posta_de_lado());
        r.posta_de_lado = postas.isEmpty() ? QString() : postas.last();
    } else if (!ha_entrada(BASE_DIR)) {
        r.por_mover = r.prontas.takeFirst();
        r.motivo = QStringLiteral("cannot be renamed");
    }
    return r;
}

} // namespace

QString prefixo_reposicao_a_meio()
{
    return BASE_DIR + QStringLiteral("-a-repor-");
}

QString prefixo_reposicao_pronta()
{
    return BASE_DIR + QStringLiteral("-reposta-");
}

QString prefixo_posta_de_lado()
{
    return BASE_DIR + QStringLiteral("-antes-de-repor-");
}

ReposicaoInterrompida acabar_reposicao_interrompida()
{
    return procurar(true);
}

ReposicaoInterrompida procurar_reposicao_interrompida()
{
    return procurar(false);
}
