// SPDX-License-Identifier: GPL-3.0-or-later
#include "comando_servidor.h"

#include "consola.h"

#ifdef CARTULO_SERVIDOR
#include "caminhos.h"
#include "servidor.h"
#include "servidor_admin.h"

#include <memory>
#include <optional>

namespace {

// The connection to the server the data folder names; nothing, said why, when it names none.
std::unique_ptr<LigacaoServidor> ligar()
{
    // Read on each call; a missing configuration is an ordinary answer here, told as the file that
    // is lacking.
    const std::optional<ConfiguracaoServidor> configuracao = ler_configuracao_servidor();
    if (!configuracao) {
        queixar(
            QStringLiteral("A pasta de dados não indica nenhum servidor: falta %1.").arg(nativo(servidor_json_path())));
        return nullptr;
    }
    return std::make_unique<LigacaoServidor>(*configuracao);
}

} // namespace

// Sends, then reports the counts and the comparison. Nothing is caught here or in trazer: a
// failure thrown on the way goes up to run_admin, which says it and returns 1.
int comando_servidor_enviar(const QStringList &)
{
    const std::unique_ptr<LigacaoServidor> ligacao = ligar();
    if (!ligacao)
        return 1;
    const ResultadoEnvio r = enviar_para_servidor(*ligacao);
    dizer(QStringLiteral("Enviadas para o servidor %1 bases de dados com %2 documentos; %3 já lá estavam.")
              .arg(r.bases)
              .arg(r.documentos)
              .arg(r.ja_enviadas));
    for (const QString &diferenca : r.diferencas)
        queixar(diferenca);
    // The counts above are said even so; a difference in any database makes the whole command
    // fail, so that the closing sentence is only said when there is none.
    if (!r.diferencas.isEmpty()) {
        queixar(QStringLiteral("Os documentos do servidor não correspondem aos dos ficheiros em %1 base(s) de "
                               "dados.")
                    .arg(r.diferencas.size()));
        return 1;
    }
    dizer(QStringLiteral("Cada base de dados tem no servidor os documentos que tem no ficheiro."));
    return 0;
}

int comando_servidor_trazer(const QStringList &args)
{
    const std::unique_ptr<LigacaoServidor> ligacao = ligar();
    if (!ligacao)
        return 1;
    // args[0] relies on the verb table, which declares one argument for this verb.
    const ResultadoTrazer r = trazer_do_servidor(*ligacao, args[0]);
    dizer(
        QStringLiteral("Dados do servidor escritos em %1: %2 bases de dados com %3 documentos e a lista de entidades.")
            .arg(nativo(args[0]))
            .arg(r.bases)
            .arg(r.documentos));
    return 0;
}

#else

namespace {

// Shared by both verbs in a build without server support; it returns 1 so that a script does not
// take the transfer as done.
int sem_servidor()
{
    queixar(QStringLiteral("Esta versão do Cartulo não liga a servidores."));
    return 1;
}

} // namespace

// Has the same signature as in the other build, so that the verb table can point to it in either.
int comando_servidor_enviar(const QStringList &)
{
    return sem_servidor();
}

int comando_servidor_trazer(const QStringList &)
{
    return sem_servidor();
}

#endif
