// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the search answers across an entity's years: 20 years of 20,000 documents each by default.
//
//   build/bench/bench_procura [--servidor] [years] [documents per year] [runs] [only the cases whose name holds this]
//
// With --servidor the same documents are on a PostgreSQL server the benchmark starts (as the tests do, with the
// durable commits of an office's server), and each search is the one query the window sends it.
//
// Fills the years (16 months, 10 journals, locations on a share, one in seven with an accented folder), then
// times each search as the window runs it (list the files, open each for reading, read, close), the median of
// several runs (wall clock, and the processor time of this process): by a part of the location matching a few
// documents, one matching many, one with an accent and one without it, by number, documents without a location,
// the missing-files check over every local path, and the overview of one year (every month and journal counted).
#include "arquivo_pasta.h"
#include "base_documentos.h"
#include "caminhos.h"
#include "procura.h"

#ifdef CARTULO_SERVIDOR
#include "arquivo_servidor.h"
#include "servidor_pg.h"
#endif

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The medians of the wall-clock time and of the process's processor time: on a shared machine the second shows
// the work itself when other programs take the processors.
template <class Work> std::pair<double, double> median_ms(int runs, Work work)
{
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        const double cpu_start = cpu_ms();
        timer.start();
        work();
        wall.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back(cpu_ms() - cpu_start);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool no_servidor = args.removeAll(QStringLiteral("--servidor")) > 0;
    const int years = args.size() > 0 ? args[0].toInt() : 20;
    const int per_year = args.size() > 1 ? args[1].toInt() : 20000;
    const int runs = args.size() > 2 ? args[2].toInt() : 7;
    const QByteArray only = args.size() > 3 ? args[3].toUtf8() : QByteArray();

    QTemporaryDir root;
    set_data_paths(root.filePath("Par"));
    create_data_dirs();

    QElapsedTimer fill;
    fill.start();
    std::unique_ptr<Arquivo> arquivo = std::make_unique<ArquivoPasta>();
#ifdef CARTULO_SERVIDOR
    std::unique_ptr<ServidorPg> servidor;
    if (no_servidor) {
        servidor = std::make_unique<ServidorPg>(ServidorPg::Commits::Duraveis);
        if (!servidor->ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(servidor->porque()));
            return 1;
        }
        auto no_servidor_arquivo =
            std::make_unique<ArquivoServidor>(ConfiguracaoServidor{servidor->ligacao()}, QString::fromLatin1(ServidorPg::senha));
        // The same rows as the files below, written by the server itself: filling through the programs would take
        // minutes and time nothing the search does.
        no_servidor_arquivo->ligacao().executar(
            R"(INSERT INTO documentos (base_codigo, base_exercicio, codigo_entidade, exercicio, mes, diario, numero_doc,
                                       loc_url)
               SELECT 'ABC', y::text, 'ABC', y, lpad((i % 16)::text, 2, '0'), lpad(((i / 16) % 10)::text, 2, '0'),
                      i / 160 + 1,
                      '\\servidor\arquivo\' || CASE WHEN i % 7 = 0 THEN 'Gestão' ELSE 'Contabilidade' END || '\ABC\' ||
                      y || '\' || lpad((i % 16)::text, 2, '0') || '\' || lpad(((i / 16) % 10)::text, 2, '0') ||
                      '\documento_' || i || '.pdf'
               FROM generate_series(2020, 2019 + $1::int) AS g(y), generate_series(0, $2::int - 1) AS h(i)
               ORDER BY g.y, h.i)",
            {QString::number(years), QString::number(per_year)});
        no_servidor_arquivo->ligacao().executar("ANALYZE documentos");
        arquivo = std::move(no_servidor_arquivo);
    }
#else
    if (no_servidor) {
        std::fprintf(stderr, "this build has no server client\n");
        return 1;
    }
#endif
    for (int y = 0; !no_servidor && y < years; ++y) {
        const QString ano = QString::number(2020 + y);
        auto conn = open_entity_year_db("ABC", ano);
        SQLite::Transaction transaction(conn->db());
        for (int i = 0; i < per_year; ++i) {
            const QString mes = QStringLiteral("%1").arg(i % 16, 2, 10, QLatin1Char('0'));
            const QString diario = QStringLiteral("%1").arg((i / 16) % 10, 2, 10, QLatin1Char('0'));
            const qint64 numero = i / 160 + 1;
            const QString pasta = i % 7 == 0 ? QStringLiteral("Gestão") : QStringLiteral("Contabilidade");
            conn->insert_doc({{"ABC", ano, mes, diario}, numero},
                             QStringLiteral("\\\\servidor\\arquivo\\%1\\ABC\\%2\\%3\\%4\\documento_%5.pdf")
                                 .arg(pasta, ano, mes, diario)
                                 .arg(i));
        }
        transaction.commit();
    }
    std::printf("filled %d years of %d documents in %.1f s\n", years, per_year, fill.nsecsElapsed() / 1e9);

    struct Caso
    {
        const char *name;
        CriterioProcura criterio;
    };
    const Caso casos[] = {
        {"location part, few matches (documento_1234.)", {std::nullopt, "DOCUMENTO_1234.", false}},
        {"location part, a seventh matches (gestão)", {std::nullopt, "GESTÃO", false}},
        {"location part, every row matches (.pdf)", {std::nullopt, ".pdf", false}},
        {"location part, no match (recibo)", {std::nullopt, "recibo", false}},
        {"number (42)", {42, {}, false}},
        {"missing local files (every path)", {std::nullopt, {}, true}},
        {"location part without its accent (gestao)", {std::nullopt, "gestao", false}},
        {"without a location", {std::nullopt, {}, false, true}},
    };
    for (const Caso &caso : casos) {
        if (!QByteArray(caso.name).contains(only))
            continue;
        qsizetype found = 0;
        const auto [wall, cpu] = median_ms(runs, [&] {
            const ResultadoProcura resultado = arquivo->procurar("ABC", caso.criterio);
            if (!resultado.falhas.isEmpty())
                std::fprintf(stderr, "failure: %s\n", resultado.falhas.first().what());
            found = resultado.documentos.size();
        });
        std::printf("%-48s %8lld found %8.1f ms (processor %.1f ms)\n", caso.name, static_cast<long long>(found), wall,
                    cpu);
    }
    if (QByteArray("year overview").contains(only)) {
        qsizetype lines = 0;
        const auto [wall, cpu] = median_ms(runs, [&] { lines = arquivo->resumo_do_ano("ABC", "2020").size(); });
        std::printf("%-48s %8lld lines %8.1f ms (processor %.1f ms)\n", "year overview (one year)",
                    static_cast<long long>(lines), wall, cpu);
    }
    return 0;
}
