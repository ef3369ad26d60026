#include "caminhos.h"
#include "folhario.h"
#include "idioma.h"
#include "mensagens.h"
#include "parametros.h"
#include "plataforma.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <exception>

int main(int argc, char *argv[])
{
    // The data paths come first, from the executable itself; the folders are made before anything else runs.
    QString data_error;
    try {
        init_data_paths();
    } catch (const std::exception &e) {
        data_error = motivo_falha(e);
    }

    const auto start_params = build_start_params_from_argv(program_arguments(argc, argv));

    QApplication app(argc, argv);
    usar_portugues(app);
    if (!data_error.isEmpty()) {
        QMessageBox::warning(nullptr, QStringLiteral("Erro"),
                             QStringLiteral("Não foi possível preparar a pasta de dados.\n") + data_error);
        return 1;
    }

    Folhario folhario(start_params);
    folhario.show();
    QTimer::singleShot(800, &folhario, &Folhario::abrir_doc_pendente);
    return app.exec();
}
