// SPDX-License-Identifier: GPL-3.0-or-later
// What keeping the window's list live costs, and how soon another program's change shows.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_vivo [seconds [rows]]
//   QT_QPA_PLATFORM=offscreen build/bench/bench_vivo --servidor [seconds [rows]]   (a server of its own)
//
// The window shows one group of `rows` documents (default 200) and sits idle for `seconds` (default 60): the
// process's processor time over that span is the cost of staying live. Then another connection, as another program
// or desk, changes one location twenty times: each time, how long until the list shows it (median and worst).
#include "arquivo_atual.h"
#include "base_documentos.h"
#include "caminhos.h"
#include "ficheiros.h"
#include "folhario.h"
#include "registo_entidades.h"
#include "seletores.h"
#include "tabela_documentos.h"

#ifdef CARTULO_SERVIDOR
#include "arquivo_servidor.h"
#include "arquivo_da_pasta.h"
#include "servidor_pg.h"
#endif

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double cpu_seconds()
{
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return double(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) + double(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool no_servidor = args.removeAll(QStringLiteral("--servidor")) > 0;
    const int seconds = args.value(0, QStringLiteral("60")).toInt();
    const int rows = args.value(1, QStringLiteral("200")).toInt();

    QTemporaryDir root;
    set_data_paths(root.filePath("Par"));
    create_data_dirs();
    set_hoje_para_testes(QDate());
#ifdef CARTULO_SERVIDOR
    std::unique_ptr<ServidorPg> servidor;
    if (no_servidor) {
        servidor = std::make_unique<ServidorPg>(ServidorPg::Commits::Duraveis);
        if (!servidor->ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(servidor->porque()));
            return 1;
        }
        qputenv("PGPASSWORD", ServidorPg::senha);
        write_file_atomically(BASE_DIR + QStringLiteral("/servidor.json"),
                              "{\"ligacao\": \"" + servidor->ligacao().toUtf8() + "\"}");
        usar_arquivo(abrir_arquivo_da_pasta());
    }
#else
    if (no_servidor) {
        std::fprintf(stderr, "built without the server store\n");
        return 1;
    }
#endif
    Arquivo &arquivo = arquivo_atual();
    arquivo.alterar_entidades(
        [](QList<Entidade> &lista) {
            lista = {{"ABC", "Empresa de Teste, Lda."}};
            return true;
        },
        Operacao::nova());
    const GrupoDocumentos grupo{"ABC", "2020", "00", "00"};
    {
        auto base = arquivo.abrir_base("ABC", "2020");
        for (int i = 1; i <= rows; ++i)
            base->insert_doc({grupo, i}, QStringLiteral("C:\\Arquivo\\%1.pdf").arg(i));
    }
    Folhario window;
    window.show();
    QCoreApplication::processEvents();
    if (window.tabela()->rowCount() != rows) {
        std::fprintf(stderr, "the window shows %d documents, not the %d stored\n", window.tabela()->rowCount(), rows);
        return 1;
    }

    // Another program's own connection: on files another connection to the database, on the server another
    // session.
    std::unique_ptr<ArmazemDocumentos> outro;
#ifdef CARTULO_SERVIDOR
    std::unique_ptr<ArquivoServidor> outra_mesa;
    if (no_servidor) {
        outra_mesa = std::make_unique<ArquivoServidor>(ConfiguracaoServidor{servidor->ligacao()});
        outro = outra_mesa->abrir_base("ABC", "2020");
    }
#endif
    if (!outro)
        outro = open_entity_year_db("ABC", "2020");

    // Idle as a window is: the event loop waiting, its timers firing.
    const auto esperar = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    const double cpu_before = cpu_seconds();
    esperar(seconds * 1000);
    const double cpu = cpu_seconds() - cpu_before;

    std::vector<double> latencies;
    for (int i = 0; i < 20; ++i) {
        const QString loc = QStringLiteral("D:\\Novo\\%1.pdf").arg(i);
        QElapsedTimer relogio;
        outro->update_doc_location({grupo, 1}, loc);
        relogio.start();
        while (window.tabela()->modelo().linhas().value(0).loc_url != loc && relogio.elapsed() < 10000)
            esperar(5);
        latencies.push_back(double(relogio.nsecsElapsed()) / 1e6);
        // The next change comes at another point of the window's second.
        esperar(137 * (i % 7));
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("%s, %d documents shown, idle %d s: %.3f s of processor time (%.2f%%)\n",
                no_servidor ? "server" : "files", rows, seconds, cpu, 100.0 * cpu / seconds);
    std::printf("a change by another connection shown after: median %.0f ms, worst %.0f ms (20 changes)\n",
                latencies[latencies.size() / 2], latencies.back());
    return 0;
}
