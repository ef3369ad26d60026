// SPDX-License-Identifier: GPL-3.0-or-later
#include "arranque_servidor.h"

#include "arquivo_atual.h"
#include "caminhos.h"
#include "ficheiros.h"
#include "frases_falhas.h"

#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#ifdef CARTULO_SERVIDOR
#include "arquivo_da_pasta.h"
#endif

namespace {

// Shows the refusal in a modal box without a parent. An empty detalhe leaves the box without its
// details button.
void recusar(const QString &texto, const QString &detalhe = QString())
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Erro"), texto, QMessageBox::Ok);
    box.setDetailedText(detalhe);
    box.exec();
}

} // namespace

// With server support, a refused login leads to a password prompt and another attempt; without it,
// the mere presence of the server entry refuses the start.
bool escolher_arquivo_da_janela()
{
#ifdef CARTULO_SERVIDOR
    // Three tries of a password, as a login screen gives.
    constexpr int tentativas = 3;
    // Lives outside the loop so that a password typed in the handler reaches the next attempt.
    QString senha;
    for (int tentativa = 0;; ++tentativa) {
        try {
            usar_arquivo(abrir_arquivo_da_pasta(senha));
            return true;
        } catch (const FalhaServidor &e) {
            // Attempt 0 runs before a password is typed, so tentativa reaches 3 after three typed
            // passwords, four attempts in all. A failure of another kind ends at once, since a new
            // password would not cure it.
            if (e.tipo() != TipoFalhaServidor::LoginRecusado || tentativa == tentativas) {
                recusar(QStringLiteral("Não foi possível abrir o registo no servidor da base de dados.\n") +
                            frase_falha_servidor(e) + QLatin1Char('.'),
                        QString::fromUtf8(e.what()));
                return false;
            }
            bool ok = false;
            senha = QInputDialog::getText(
                nullptr, QStringLiteral("Cartulo - Ligação ao servidor"),
                tentativa == 0 ? QStringLiteral("O servidor da base de dados pede a palavra-passe.\nPalavra-passe:")
                               : QStringLiteral("A palavra-passe não foi aceite. Tente de novo.\nPalavra-passe:"),
                QLineEdit::Password, QString(), &ok);
            // Cancelling needs no message: the person chose it.
            if (!ok)
                return false;
        }
    }
#else
    if (!ha_entrada(servidor_json_path()))
        return true;
    recusar(QStringLiteral("A pasta de dados indica um servidor (%1), mas esta versão do Cartulo - Gestão Documental "
                           "não liga a servidores. A janela não abre, para que nenhum documento seja arquivado fora "
                           "do servidor.")
                .arg(QDir::toNativeSeparators(servidor_json_path())));
    return false;
#endif
}
