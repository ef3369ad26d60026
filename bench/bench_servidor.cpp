// SPDX-License-Identifier: GPL-3.0-or-later
// The documents' store on a PostgreSQL server against the files, record by record as the importer merges:
//   build/bench/bench_servidor [ROWS [IMPORTER CSV]]
// starts a server of its own (as the tests do), then merges ROWS records (default 20000) over 50 entities × 2
// years four ways: on the server with each record its own transaction holding the entity-year, committed durably
// and as the importer commits, on the server with the same merges in one transaction for all (the bound: what
// committing each record costs), and in the files as the importer writes them.
// Given the importer and a CSV file (python3 ../shared/bench/gen_csv.py --rows 100000 /tmp/rows_100k.csv), it
// then runs the real importer on that file into the server and into the files, with its peak memory
// (/usr/bin/time).
#include "base_documentos.h"
#include "base_servidor.h"
#include "caminhos.h"
#include "servidor_pg.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace {

struct Registo
{
    QString codigo;
    QString exercicio;
    ChaveDocumento chave;
    QString loc;
};

std::vector<Registo> registos(int n)
{
    std::vector<Registo> out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const QString codigo = QStringLiteral("E%1").arg(i % 50, 2, 10, QLatin1Char('0'));
        const QString exercicio = QString::number(2020 + (i / 50) % 2);
        const GrupoDocumentos grupo{codigo, exercicio, QStringLiteral("%1").arg(1 + i % 12, 2, 10, QLatin1Char('0')),
                                    QStringLiteral("01")};
        out.push_back({codigo,
                       exercicio,
                       {grupo, 1 + i / 100},
                       QStringLiteral("C:\\Arquivo\\%1\\documento_%2.pdf").arg(codigo).arg(i)});
    }
    return out;
}

// The server's entity-year stores of one connection, opened as the records first name them.
class BasesServidor
{
public:
    explicit BasesServidor(LigacaoServidor &ligacao) : ligacao_(ligacao) {}

    void fundir(const Registo &r)
    {
        auto &base = bases_[{r.codigo, r.exercicio}];
        if (!base) {
            base = std::make_unique<BaseServidor>(ligacao_, r.codigo, r.exercicio);
            base->set_operacao(operacao_);
        }
        base->merge_doc_location(r.chave, r.loc);
    }

private:
    LigacaoServidor &ligacao_;
    // One operation for the run, as the importer's.
    const Operacao operacao_ = Operacao::nova();
    std::map<std::pair<QString, QString>, std::unique_ptr<BaseServidor>> bases_;
};

// Runs the importer installed under `root` on the CSV file, printing its time, rate and peak memory.
void importar(const char *what, const QString &importer, const QString &root, const QString &csv)
{
    QDir().mkpath(root + QStringLiteral("/Silent"));
    const QString exe = root + QStringLiteral("/Silent/Cartulo3_Silent");
    QFile::copy(importer, exe);
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("/usr/bin/time"),
                  {QStringLiteral("-f"), QStringLiteral("PEAK %M"), exe, QStringLiteral("--batch"), csv});
    process.waitForFinished(-1);
    const double ms = timer.nsecsElapsed() / 1e6;
    const QByteArray err = process.readAllStandardError();
    const qsizetype peak = err.lastIndexOf("PEAK ");
    int rows = 0;
    QFile file(csv);
    if (file.open(QIODevice::ReadOnly))
        while (!file.atEnd())
            rows += file.readLine().endsWith('\n') ? 1 : 0;
    std::printf("%-52s %8.0f ms  %8.0f records/s  peak %s KiB  exit %d\n", what, ms, rows / (ms / 1000.0),
                peak >= 0 ? err.mid(peak + 5).trimmed().constData() : "?", process.exitCode());
}

void relatar(const char *what, int n, double ms)
{
    std::printf("%-52s %8.0f ms  %8.0f records/s\n", what, ms, n / (ms / 1000.0));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 20000;
    const std::vector<Registo> lista = registos(n);

    ServidorPg servidor(ServidorPg::Commits::Duraveis);
    if (!servidor.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(servidor.porque()));
        return 1;
    }
    LigacaoServidor ligacao(ConfiguracaoServidor{servidor.ligacao()}, QString::fromLatin1(ServidorPg::senha));
    ligacao.garantir_esquema();

    // Each record its own transaction, committed durably (as the window commits) and as the importer commits
    // (the last commits left for the server to write out).
    for (const Gravacao gravacao : {Gravacao::Segura, Gravacao::Rapida}) {
        LigacaoServidor propria(ConfiguracaoServidor{servidor.ligacao()}, QString::fromLatin1(ServidorPg::senha),
                                gravacao);
        propria.executar("TRUNCATE documentos");
        BasesServidor bases(propria);
        QElapsedTimer timer;
        timer.start();
        for (const Registo &r : lista)
            bases.fundir(r);
        relatar(gravacao == Gravacao::Segura ? "server, one transaction per record, durable"
                                             : "server, one transaction per record (importer's mode)",
                n, timer.nsecsElapsed() / 1e6);
    }
    ligacao.executar("TRUNCATE documentos");
    ligacao.executar("ANALYZE documentos");
    {
        // The same merges with no commit between them. Rows no transaction has committed are out of autovacuum's
        // sight, so the planner would go on planning the look-up for the table as it began, choosing worse as it
        // fills (at 40,000 rows it scans a whole month and journal). The table is analysed here as autovacuum does
        // for the committed rows above, each time it has doubled and then every 10,000 records, and that time is
        // counted.
        BasesServidor bases(ligacao);
        QElapsedTimer timer;
        timer.start();
        ligacao.transacao([&] {
            int feitos = 0;
            int proxima_analise = 100;
            for (const Registo &r : lista) {
                bases.fundir(r);
                if (++feitos == proxima_analise) {
                    ligacao.executar("ANALYZE documentos");
                    proxima_analise += std::min(feitos, 10000);
                }
            }
        });
        relatar("server, one transaction for all", n, timer.nsecsElapsed() / 1e6);
    }
    {
        QTemporaryDir dir;
        set_data_paths(dir.filePath(QStringLiteral("Par")));
        create_data_dirs();
        std::map<std::pair<QString, QString>, std::unique_ptr<BaseDocumentos>> bases;
        const Operacao operacao = Operacao::nova();
        QElapsedTimer timer;
        timer.start();
        for (const Registo &r : lista) {
            auto &base = bases[{r.codigo, r.exercicio}];
            if (!base) {
                base = open_entity_year_db(r.codigo, r.exercicio, Gravacao::Rapida);
                base->set_operacao(operacao);
            }
            base->merge_doc_location(r.chave, r.loc);
        }
        bases.clear();
        relatar("files, one transaction per record (importer's mode)", n, timer.nsecsElapsed() / 1e6);
    }
    if (argc > 3) {
        const QString importer = QString::fromLocal8Bit(argv[2]);
        const QString csv = QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath();
        ligacao.executar("TRUNCATE documentos");
        ligacao.executar("DELETE FROM entidades");
        QTemporaryDir no_servidor, nos_ficheiros;
        QDir().mkpath(no_servidor.filePath(QStringLiteral("base")));
        QFile json(no_servidor.filePath(QStringLiteral("base/servidor.json")));
        if (!json.open(QIODevice::WriteOnly) ||
            json.write("{\"ligacao\": \"" + servidor.ligacao().toUtf8() + "\"}") < 0)
            return 1;
        json.close();
        qputenv("PGPASSWORD", ServidorPg::senha);
        importar("importer into the server", importer, no_servidor.path(), csv);
        importar("importer into the files", importer, nos_ficheiros.path(), csv);
    }
    return 0;
}
