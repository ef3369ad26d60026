#include "mensagens.h"

#include "caminhos.h"
#include "falhas.h"
#include "servidor.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <SQLiteCpp/Exception.h>

namespace {

QString frase(TipoFalha tipo, const QString &ficheiro)
{
    switch (tipo) {
    case TipoFalha::Bloqueado:
        if (ficheiro.startsWith(ENTIDADES_FILE))
            return QStringLiteral("O ficheiro de entidades está a ser alterado por outro programa.");
        return QStringLiteral("O ficheiro está a ser usado por outro programa; tente de novo dentro de momentos.");
    case TipoFalha::Ilegivel:
        return QStringLiteral("Não é possível ler o ficheiro.");
    case TipoFalha::NaoEBaseDeDados:
        return QStringLiteral("O ficheiro não é uma base de dados válida ou está danificado.");
    case TipoFalha::CodigoRecusado:
        return QStringLiteral("O código da entidade não pode conter barras nem dois pontos.");
    case TipoFalha::LigacaoSimbolica:
        return QStringLiteral("O ficheiro é uma ligação simbólica; por segurança, nada é gravado através dela.");
    case TipoFalha::SemEspaco:
        return QStringLiteral("Não há espaço livre no disco.");
    case TipoFalha::SemPermissao:
        return QStringLiteral("Não há permissão para gravar o ficheiro ou a pasta.");
    case TipoFalha::EmUsoNoModoLocal:
        return QStringLiteral("A pasta de dados é usada através da rede e esta base de dados ainda está no modo de "
                              "disco local: um programa do computador que guarda a pasta tem-na aberta nesse modo, "
                              "ou ainda não foi convertida. Feche esse programa e abra este exercício na janela, que "
                              "a converte; depois tente de novo.");
    case TipoFalha::Outra:
        break;
    }
    return QStringLiteral("Ocorreu um erro ao aceder ao ficheiro.");
}

// The store's failures and the database engine's have a kind; anything else is one of the window's own, already
// worded for people.
bool has_kind(const std::exception &e)
{
    return dynamic_cast<const FalhaArmazem *>(&e) || dynamic_cast<const SQLite::Exception *>(&e);
}

} // namespace

QString motivo_falha(const std::exception &e)
{
    if (const auto *servidor = dynamic_cast<const FalhaServidor *>(&e))
        return frase_falha_servidor(*servidor) + QLatin1Char('.');
    if (!has_kind(e))
        return QString::fromUtf8(e.what());
    const QString ficheiro = ficheiro_da_falha(e);
    const QString sentence = frase(tipo_falha(e), ficheiro);
    return ficheiro.isEmpty() ? sentence : sentence + QLatin1Char('\n') + QDir::toNativeSeparators(ficheiro);
}

QString detalhe_falha(const std::exception &e)
{
    if (dynamic_cast<const FalhaServidor *>(&e))
        return QString::fromUtf8(e.what());
    return has_kind(e) && tipo_falha(e) != TipoFalha::CodigoRecusado ? QString::fromUtf8(e.what()) : QString();
}

void mostrar_falha(QWidget *parent, const QString &o_que, const std::exception &e, const QString &titulo)
{
    QMessageBox box(QMessageBox::Warning, titulo, o_que + QLatin1Char('\n') + motivo_falha(e), QMessageBox::Ok,
                    parent);
    box.setDetailedText(detalhe_falha(e));
    box.exec();
}
