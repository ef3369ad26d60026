// SPDX-License-Identifier: GPL-3.0-or-later
#include "mensagens.h"

#include "falhas_sqlite.h"
#include "frases_falhas.h"
#include "frases_reposicao.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <SQLiteCpp/Exception.h>

namespace {

// The store's failures and the database engine's have a kind; anything else is one of the window's own, already
// worded for people.
bool has_kind(const std::exception &e)
{
    // A cast of a pointer gives null when the type does not match, where a cast of a reference
    // would throw.
    return dynamic_cast<const FalhaArmazem *>(&e) || dynamic_cast<const SQLite::Exception *>(&e);
}

} // namespace

QString motivo_falha(const std::exception &e)
{
    // Asked first, so that a server failure gets its own sentence and never reaches the wording by
    // kind below.
    if (const auto *servidor = dynamic_cast<const FalhaServidor *>(&e))
        return frase_falha_servidor(*servidor) + QLatin1Char('.');
    // The text of such an exception is the sentence itself and is read as UTF-8, the encoding
    // toStdString() writes.
    if (!has_kind(e))
        return QString::fromUtf8(e.what());
    const QString ficheiro = ficheiro_da_falha(e);
    const QString sentence = frase_falha(tipo_falha(e), ficheiro).frase;
    if (ficheiro.isEmpty())
        return sentence;
    // A damaged file's defect follows its name: what the person who mends it looks for.
    const auto defeito = defeito_da_falha(e);
    // The result reads as the sentence, then on a new line the path, and after it ": defect." only
    // when a defect is known.
    return sentence + QLatin1Char('\n') + QDir::toNativeSeparators(ficheiro) +
           (defeito ? QStringLiteral(": ") + *defeito + QLatin1Char('.') : QString());
}

QString detalhe_falha(const std::exception &e)
{
    if (dynamic_cast<const FalhaServidor *>(&e))
        return QString::fromUtf8(e.what());
    // Left empty where the exception's text would add nothing for the details: for a failure
    // without a kind, motivo_falha already shows that text as the sentence. A refused code gives
    // no details either.
    return has_kind(e) && tipo_falha(e) != TipoFalha::CodigoRecusado ? QString::fromUtf8(e.what()) : QString();
}

void mostrar_falha(QWidget *parent, const QString &o_que, const std::exception &e, const QString &titulo)
{
    QMessageBox box(QMessageBox::Warning, titulo, o_que + QLatin1Char('\n') + motivo_falha(e), QMessageBox::Ok, parent);
    box.setDetailedText(detalhe_falha(e));
    box.exec();
}

QString alterado_entretanto(const Documento &agora)
{
    // An empty location gets its own sentence, so that the text does not end in a bare "em".
    const QString tem = agora.loc_url.isEmpty()
                            ? QStringLiteral("Agora é o documento %1, sem localização.").arg(agora.numero)
                            : QStringLiteral("Agora é o documento %1, em %2.").arg(agora.numero).arg(agora.loc_url);
    return QStringLiteral("O documento foi alterado por outro programa entretanto.\n") + tem;
}

bool avisar_reposicao(QWidget *parent, const ReposicaoInterrompida &reposicao)
{
    // Nothing was left behind: no box, and the window may open.
    if (reposicao.vazia())
        return true;
    QMessageBox box(reposicao.impede_arranque() ? QMessageBox::Critical : QMessageBox::Warning,
                    QStringLiteral("Reposição de uma cópia"), frases_reposicao(reposicao).join(QStringLiteral("\n\n")),
                    QMessageBox::Ok, parent);
    box.exec();
    // The answer depends on the state found, not on the box, which has only an OK button.
    return !reposicao.impede_arranque();
}
