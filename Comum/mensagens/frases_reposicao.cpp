// SPDX-License-Identifier: GPL-3.0-or-later
#include "frases_reposicao.h"

#include "caminhos.h"

#include <QDir>

namespace {

// Turns the findings about an interrupted restore into Portuguese sentences for the user, in a
// fixed order: data folder missing, restore finished just now, then each complete leftover folder
// and each incomplete one. A finding that is empty adds nothing, so the list may come back empty.
// Folder paths pass through this helper first, which gives backslashes on Windows.
QString nativo(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

QStringList frases_reposicao(const ReposicaoInterrompida &r)
{
    QStringList frases;
    const QString base = nativo(BASE_DIR);
    // One arg() call with all four values fills the places in a single pass, so a "%1" inside a
    // folder's name is not replaced in turn.
    if (!r.por_mover.isEmpty())
        frases << QStringLiteral("A pasta de dados %1 não existe: uma reposição de uma cópia parou depois de pôr de "
                                 "lado os dados de antes (numa pasta %2…), e a pasta reposta %3, completa, não pôde "
                                 "tomar o lugar dela (%4). Dê à pasta %3 o nome %1 para ficar com os dados repostos, "
                                 "ou à pasta posta de lado mais recente para voltar aos de antes.")
                      .arg(base, nativo(prefixo_posta_de_lado()), nativo(r.por_mover), r.motivo);
    // Here concluida only decides whether the sentence appears; the folder named is BASE_DIR,
    // where the restored data now stands.
    if (!r.concluida.isEmpty())
        frases << QStringLiteral(
                      "Uma reposição de uma cópia tinha parado antes do fim e foi terminada agora: %1 tem os "
                      "dados repostos; os de antes estão em %2.")
                      .arg(base,
                           r.posta_de_lado.isEmpty() ? QStringLiteral("(não encontrada)") : nativo(r.posta_de_lado));
    for (const QString &pasta : r.prontas)
        frases << QStringLiteral(
                      "Uma reposição de uma cópia parou antes de pôr no lugar a pasta %1, completa: os dados "
                      "em %2 são os de antes dela. Repita a reposição (Cartulo3_Admin repor), ou apague a "
                      "pasta %1 para ficar com os dados atuais.")
                      .arg(nativo(pasta), base);
    for (const QString &pasta : r.a_meio)
        frases << QStringLiteral("Uma reposição de uma cópia não terminou e deixou a pasta %1, incompleta: os dados em "
                                 "%2 são os de antes dela. Repita a reposição (Cartulo3_Admin repor); a pasta %1 pode "
                                 "ser apagada.")
                      .arg(nativo(pasta), base);
    return frases;
}
