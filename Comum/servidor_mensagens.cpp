/*
 * Puts a server failure into a Portuguese sentence that can be shown to the user. One function
 * picks the sentence from the failure's kind alone. The other takes any exception, finds out from
 * its dynamic type whether it is such a failure, and adds the exception's own text to that
 * sentence. Neither keeps any state.
 */
#include "servidor.h"

#include <QDir>

QString frase_falha_servidor(const FalhaServidor &falha)
{
    QString frase;
    // There is no default: a kind without a case here would leave the sentence empty, so a new
    // kind needs its own case.
    switch (falha.tipo()) {
    case TipoFalhaServidor::Configuracao:
        frase = QStringLiteral("O ficheiro %1 não indica um servidor que se possa usar")
                    .arg(QDir::toNativeSeparators(servidor_json_path()));
        break;
    case TipoFalhaServidor::Inalcancavel:
        frase = QStringLiteral("O servidor da base de dados não responde");
        break;
    case TipoFalhaServidor::LoginRecusado:
        frase = QStringLiteral("O servidor da base de dados recusou a entrada: a palavra-passe falta ou não está "
                               "certa");
        break;
    case TipoFalhaServidor::LigacaoRecusada:
        frase = QStringLiteral("O servidor da base de dados recusou a ligação (a base de dados ou o utilizador não "
                               "existe, ou não tem acesso)");
        break;
    case TipoFalhaServidor::EsquemaMaisRecente:
        frase = QStringLiteral("A base de dados do servidor é de uma versão mais recente do Cartulo: atualize os "
                               "programas deste posto");
        break;
    case TipoFalhaServidor::Bloqueado:
        frase = QStringLiteral("Outro posto tem estes documentos bloqueados no servidor");
        break;
    case TipoFalhaServidor::SemPermissao:
        frase = QStringLiteral("O utilizador do servidor não tem permissão para esta operação");
        break;
    case TipoFalhaServidor::Outra:
        frase = QStringLiteral("O servidor da base de dados recusou a operação");
        break;
    }
    return frase;
}

// Gives nullopt for an exception of another type, which leaves the caller to word that one itself.
std::optional<QString> motivo_falha_servidor(const std::exception &e)
{
    const auto *falha = dynamic_cast<const FalhaServidor *>(&e);
    if (!falha)
        return std::nullopt;
    const QString detalhe = QString::fromUtf8(e.what());
    const QString frase = frase_falha_servidor(*falha);
    // With the detail "timeout", Inalcancavel gives "O servidor da base de dados não responde
    // (timeout)"; without a detail there are no brackets.
    return detalhe.isEmpty() ? frase : frase + QStringLiteral(" (") + detalhe + u')';
}
