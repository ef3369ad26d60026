#include "caminhos.h"
#include "registo_entidades.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

int main(int argc, char *argv[])
{
    std::string data_error;
    try {
        init_data_paths();
    } catch (const std::exception &e) {
        data_error = e.what();
    }

    QApplication app(argc, argv);
    if (!data_error.empty()) {
        QMessageBox::warning(nullptr, QStringLiteral("Erro"),
                             QStringLiteral("Não foi possível preparar a pasta de dados.\n") +
                                 QString::fromStdString(data_error));
        return 1;
    }
    ensure_structure();
    return 0;
}
