// SPDX-License-Identifier: GPL-3.0-or-later
#include "frases_falhas.h"

#include "caminhos.h"

#include <QDir>

// Turns failure kinds, content defects and server failures into fixed Portuguese wording, keeping
// no state between calls. Two of the functions take any exception and test its real type: they
// answer nothing when it is not theirs, so a caller can try them in turn and fall back on the
// kind's general wording. Those two hand the recognised failure to the function that holds the
// wording, which keeps each sentence in one place. Sentences that may be continued or bracketed
// carry no full stop, so callers must add their own.
FraseFalha frase_falha(TipoFalha tipo, const QString &ficheiro)
{
    switch (tipo) {
    case TipoFalha::Bloqueado:
        // A prefix test, so a path made of the registry's path plus a suffix also gets the
        // registry's wording. An empty `ficheiro` falls to the general sentence, as long as the
        // registry's path is not empty.
        if (ficheiro.startsWith(ENTIDADES_FILE))
            return {QStringLiteral("O ficheiro de entidades está a ser alterado por outro programa."),
                    QStringLiteral("está bloqueado por outro programa")};
        return {QStringLiteral("O ficheiro está a ser usado por outro programa; tente de novo dentro de momentos."),
                QStringLiteral("está bloqueado por outro programa")};
    case TipoFalha::Ilegivel:
        return {QStringLiteral("Não é possível ler o ficheiro."), QStringLiteral("não pode ser aberto nem lido")};
    case TipoFalha::NaoEBaseDeDados:
        return {QStringLiteral("O ficheiro não é uma base de dados válida ou está danificado."),
                QStringLiteral("não é uma base de dados ou está danificado")};
    case TipoFalha::CodigoRecusado:
        return {QStringLiteral("O código da entidade não pode conter barras nem dois pontos, nem ser tão longo que não "
                               "caiba no nome de um ficheiro."),
                QStringLiteral(
                    "o código da entidade não pode conter barras nem dois pontos, nem ser tão longo que não caiba "
                    "no nome de um ficheiro")};
    case TipoFalha::LigacaoSimbolica:
        return {QStringLiteral("O ficheiro é uma ligação simbólica; por segurança, nada é gravado através dela."),
                QStringLiteral("é uma ligação simbólica e nada é escrito através dela")};
    case TipoFalha::SemEspaco:
        return {QStringLiteral("Não há espaço livre no disco."), QStringLiteral("não cabe no disco")};
    case TipoFalha::SemPermissao:
        return {QStringLiteral("Não há permissão para gravar o ficheiro ou a pasta."),
                QStringLiteral("não pode ser escrito por falta de permissão")};
    case TipoFalha::EmUsoNoModoLocal:
        return {QStringLiteral("A pasta de dados é usada através da rede e esta base de dados está aberta no modo de "
                               "disco local por um programa do computador que guarda a pasta. Feche esse programa e "
                               "tente de novo."),
                QStringLiteral("está aberto no modo de disco local por um programa do computador que guarda a "
                               "pasta")};
    // Says only that the file is damaged. The precise defect needs the exception itself, through
    // defeito_da_falha(), because the kind alone does not carry it.
    case TipoFalha::Danificado:
        // Here the path must equal the registry's exactly, unlike the prefix test for Bloqueado.
        if (ficheiro == ENTIDADES_FILE)
            return {QStringLiteral("O ficheiro de entidades está danificado e não pode ser lido; nada foi gravado "
                                   "nele."),
                    QStringLiteral("está danificado")};
        return {QStringLiteral("O ficheiro está danificado e não pode ser lido."), QStringLiteral("está danificado")};
    case TipoFalha::Outra:
        // Leaves the switch for the general wording below, which also serves a value outside the
        // enumeration. Without a default label, compilers that check switches can point out a kind
        // added without its case.
        break;
    }
    return {QStringLiteral("Ocorreu um erro ao aceder ao ficheiro."), QStringLiteral("não pode ser acedido")};
}

QString defeito_conteudo(DefeitoConteudo defeito, qint64 onde)
{
    switch (defeito) {
    case DefeitoConteudo::Utf16:
        return QStringLiteral("está escrito em UTF-16, e não em UTF-8");
    case DefeitoConteudo::NaoUtf8:
        return QStringLiteral("não é texto UTF-8 válido");
    case DefeitoConteudo::Incompleto:
        return QStringLiteral("termina a meio");
    case DefeitoConteudo::TextoDepois:
        // `onde` is a byte position here and for Sintaxe, but an element's number for
        // ElementoInvalido; the other defects ignore it.
        return QStringLiteral("tem texto a mais depois do fim da lista (no byte %1)").arg(onde);
    case DefeitoConteudo::Sintaxe:
        return QStringLiteral("não é JSON válido (no byte %1)").arg(onde);
    case DefeitoConteudo::NaoELista:
        return QStringLiteral("não é uma lista de entidades");
    case DefeitoConteudo::ElementoInvalido:
        // The number is shown exactly as received, so 3 reads "o elemento 3"; whoever fills in
        // `onde` decides where counting starts.
        return QStringLiteral("o elemento %1 não é uma entidade com \"codigo\" e \"nome\" em texto").arg(onde);
    }
    return QStringLiteral("não pode ser lido");
}

std::optional<QString> defeito_da_falha(const std::exception &e)
{
    // Casting a pointer gives null for another type instead of throwing, and it also accepts
    // classes derived from ConteudoDanificado.
    const auto *danificado = dynamic_cast<const ConteudoDanificado *>(&e);
    if (!danificado)
        return std::nullopt;
    return defeito_conteudo(danificado->defeito(), danificado->onde());
}

QString frase_espera_cancelada()
{
    return QStringLiteral("A espera foi cancelada: nada foi gravado.");
}

QString frase_falha_servidor(const FalhaServidor &falha)
{
    // Every case has to assign this: no general wording follows the switch, so a kind without a
    // case would return an empty sentence.
    QString frase;
    switch (falha.tipo()) {
    case TipoFalhaServidor::Configuracao:
        // The path is shown with the separators of the running system, for example backslashes on
        // Windows.
        frase = QStringLiteral("O ficheiro %1 não indica um servidor que se possa usar")
                    .arg(QDir::toNativeSeparators(servidor_json_path()));
        break;
    case TipoFalhaServidor::Inalcancavel:
        frase = QStringLiteral("O servidor da base de dados não responde");
        break;
    case TipoFalhaServidor::IdentidadeRecusada:
        frase = QStringLiteral("Não foi possível confirmar a identidade do servidor da base de dados: o seu "
                               "certificado não foi reconhecido");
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
    case TipoFalhaServidor::Cancelada:
        frase = QStringLiteral("A espera foi cancelada: o servidor não gravou esta alteração");
        break;
    case TipoFalhaServidor::NaoAtestado:
        frase = QStringLiteral("O histórico desta operação não foi escrito pelo próprio servidor (veio dos ficheiros "
                               "da pasta de dados ou é de antes de o servidor o guardar sozinho), por isso o servidor "
                               "não a desfaz: nada foi desfeito");
        break;
    case TipoFalhaServidor::Outra:
        frase = QStringLiteral("O servidor da base de dados recusou a operação");
        break;
    }
    return frase;
}

std::optional<QString> motivo_falha_servidor(const std::exception &e)
{
    const auto *falha = dynamic_cast<const FalhaServidor *>(&e);
    if (!falha)
        return std::nullopt;
    // The text is decoded as UTF-8, so accented letters survive only if the exception carries them
    // in that encoding.
    const QString detalhe = QString::fromUtf8(e.what());
    const QString frase = frase_falha_servidor(*falha);
    // With the detail "timeout", Inalcancavel reads "O servidor da base de dados não responde
    // (timeout)"; an empty detail gives the sentence alone, avoiding empty brackets.
    return detalhe.isEmpty() ? frase : frase + QStringLiteral(" (") + detalhe + u')';
}
