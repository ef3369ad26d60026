// SPDX-License-Identifier: GPL-3.0-or-later
#include "caminhos.h"
#include "entrada.h"
#include "falhas.h"
#include "frases_reposicao.h"
#include "ligacao.h"
#include "operacao.h"
#include "plataforma.h"

#include <QDir>

#include <cstdio>
#include <exception>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#endif

namespace {

// The import keeps one open database (three files) per entity and year for the whole run; an office's file can
// name hundreds of them, more than the usual default limit of open files allows.
void allow_many_open_files()
{
#if defined(__unix__) || defined(__APPLE__)
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    // Double-clicked, the importer shows its dialogs and no console window behind them.
    largar_consola_propria();
    // The debug lines and messages are compared byte for byte by whoever reads them.
    use_binary_standard_streams();
    ReposicaoInterrompida reposicao;
    // The data folders are made only once the import is to store into them (a servidor.json that names a server,
    // or that cannot be read, leaves the folder as it is).
    try {
        reposicao = init_data_paths(false);
    } catch (const std::exception &e) {
        escrever_texto(
            stderr,
            QStringLiteral("Não foi possível encontrar a pasta de dados: %1\n").arg(QString::fromUtf8(e.what())));
        return 1;
    }
    // Said whether or not anyone reads it; with the data folder missing because of it, nothing is imported.
    for (const QString &frase : frases_reposicao(reposicao))
        escrever_texto(stderr, frase + QLatin1Char('\n'));
    if (reposicao.impede_arranque())
        return 1;
    allow_many_open_files();
    definir_programa(QStringLiteral("Cartulo3_Silent"));
    const int codigo = run_importer(argc, argv);
    arrumar_bases_usadas();
    return codigo;
}
