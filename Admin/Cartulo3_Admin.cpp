// SPDX-License-Identifier: GPL-3.0-or-later
#include "caminhos.h"
#include "comandos.h"
#include "falhas.h"
#include "ligacao.h"
#include "operacao.h"
#include "plataforma.h"

#include <QCoreApplication>
#include <QDir>

#include <exception>

int main(int argc, char *argv[])
{
    // Its output is read by people in a console and by scripts; the same bytes everywhere.
    use_binary_standard_streams();
    ReposicaoInterrompida reposicao;
    try {
        // The folders are made by the verbs that write; one that only reads works on a folder it cannot write.
        reposicao = init_data_paths(false);
    } catch (const std::exception &e) {
        escrever_texto(stderr, QStringLiteral("Não foi possível preparar a pasta de dados %1: %2\n")
                                   .arg(QDir::toNativeSeparators(ficheiro_da_falha(e)), QString::fromUtf8(e.what())));
        return 1;
    }
    QCoreApplication app(argc, argv);
    definir_programa(QStringLiteral("Cartulo3_Admin"));
    const int codigo = run_admin(program_arguments(argc, argv), reposicao);
    arrumar_bases_usadas();
    return codigo;
}
