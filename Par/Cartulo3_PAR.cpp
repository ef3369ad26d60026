// SPDX-License-Identifier: GPL-3.0-or-later
#include "arranque_servidor.h"
#include "caminhos.h"
#include "folhario.h"
#include "icone.h"
#include "idioma.h"
#include "mensagens.h"
#include "parametros.h"
#include "plataforma.h"

#include <QApplication>
#include <QTimer>

#include <exception>

int main(int argc, char *argv[])
{
    // The data paths come first, from the executable itself; the folders are made before anything else runs.
    std::exception_ptr data_error;
    ReposicaoInterrompida reposicao;
    try {
        reposicao = init_data_paths();
    } catch (const std::exception &) {
        data_error = std::current_exception();
    }

    const auto start_params = build_start_params_from_argv(program_arguments(argc, argv));

    QApplication app(argc, argv);
    // The user's own settings of this program (the folder last used for documents), kept apart from the data.
    QCoreApplication::setOrganizationName(QStringLiteral("Cartulo"));
    QCoreApplication::setApplicationName(QStringLiteral("Cartulo3_PAR"));
    usar_portugues(app);
    usar_icone(app);
    if (data_error) {
        try {
            std::rethrow_exception(data_error);
        } catch (const std::exception &e) {
            mostrar_falha(nullptr, QStringLiteral("Não foi possível preparar a pasta de dados."), e);
        }
        return 1;
    }
    // A restore that did not finish is said before anything is read from the folder; when the data folder itself
    // is missing because of it, the window does not open on an empty one.
    if (!avisar_reposicao(nullptr, reposicao))
        return 1;
    if (!escolher_arquivo_da_janela())
        return 1;

    Folhario folhario(start_params);
    folhario.show();
    QTimer::singleShot(800, &folhario, &Folhario::abrir_doc_pendente);
    return app.exec();
}
