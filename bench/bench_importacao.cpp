// The importer on large files: the real Cartulo3_Silent, each row committed on its own, against the same rows
// inserted in one transaction per database with the same schema, in the same run.
//
//   python3 ../shared/bench/gen_csv.py --rows 100000 /tmp/rows_100k.csv
//   python3 ../shared/bench/gen_csv.py --rows 1000000 /tmp/rows_1m.csv
//   build/bench/bench_importacao build/Silent/Cartulo3_Silent /tmp/rows_100k.csv /tmp/rows_1m.csv
//
// Each file is imported into an empty data folder; the peak memory is the importer's maximum resident set.
#include "base_documentos.h"
#include "caminhos.h"
#include "importacao.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <SQLiteCpp/Transaction.h>

#include <cstdio>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Run
{
    double seconds = 0;
    long peak_kib = 0;
    int status = -1;
};

Run run_importer(const QString &exe, const QString &csv)
{
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const QByteArray path = exe.toLocal8Bit();
        const QByteArray file = csv.toLocal8Bit();
        execl(path.constData(), path.constData(), "--batch", file.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return {timer.nsecsElapsed() / 1e9, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

qint64 count_rows()
{
    qint64 total = 0;
    for (const QString &name : QDir(BASES_DIR).entryList({"*.db"}, QDir::Files)) {
        SQLite::Database db((BASES_DIR + '/' + name).toStdString());
        total += db.execAndGet("SELECT count(*) FROM documentos").getInt64();
    }
    return total;
}

// The same merge, with the importer's reader and cleaning, but one transaction per database.
double one_transaction_per_database(const QString &csv, qint64 *records)
{
    QElapsedTimer timer;
    timer.start();
    auto opened = try_open_csv(csv, false);
    std::map<std::pair<QString, QString>,
             std::pair<std::unique_ptr<BaseDocumentos>, std::unique_ptr<SQLite::Transaction>>>
        cache;
    QStringList f;
    *records = 0;
    while (opened->leitor->next(f)) {
        if (f.size() < 7)
            continue;
        bool ok = false;
        const qint64 numero = clean(f[5]).toLongLong(&ok);
        if (!ok || numero < 1 || numero > 999999)
            continue;
        const QString code = clean(f[0]).toUpper();
        const QString year = QString::number(clean(f[2]).toLongLong());
        auto &[conn, transaction] = cache[{code, year}];
        if (!conn) {
            conn = open_entity_year_db(code, year);
            transaction = std::make_unique<SQLite::Transaction>(conn->db());
        }
        const ChaveDocumento chave{{code, year, QStringLiteral("%1").arg(clean(f[3]).toInt(), 2, 10, QChar('0')),
                                    QStringLiteral("%1").arg(clean(f[4]).toInt(), 2, 10, QChar('0'))},
                                   numero};
        const QString loc = clean(f[6]);
        const auto stored = conn->find_doc_location(chave);
        if (!stored)
            conn->insert_doc(chave, loc);
        else if (!loc.isEmpty() && loc != *stored)
            conn->update_doc_location(chave, loc);
        ++*records;
    }
    for (auto &[key, entry] : cache)
        entry.second->commit();
    cache.clear();
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_importacao Cartulo3_Silent ROWS.csv...\n");
        return 2;
    }
    const QString binary = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    for (int i = 2; i < argc; ++i) {
        const QString csv = QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath();

        QTemporaryDir root;
        QDir().mkpath(root.filePath("Silent"));
        const QString exe = root.filePath("Silent/Cartulo3_Silent");
        QFile::copy(binary, exe);
        const Run run = run_importer(exe, csv);
        set_data_paths(root.filePath("Silent"));
        const qint64 stored = count_rows();

        QTemporaryDir reference_root;
        set_data_paths(reference_root.filePath("Silent"));
        create_data_dirs();
        qint64 records = 0;
        const double reference = one_transaction_per_database(csv, &records);
        const qint64 reference_stored = count_rows();

        const double rate = records / run.seconds;
        const double reference_rate = records / reference;
        std::printf("%s: %lld records, %lld rows stored (reference %lld), exit %d\n",
                    qPrintable(QFileInfo(csv).fileName()), static_cast<long long>(records),
                    static_cast<long long>(stored), static_cast<long long>(reference_stored), run.status);
        std::printf("  importer, commit per row:        %8.2f s %10.0f rows/s   peak memory %.1f MiB\n", run.seconds,
                    rate, run.peak_kib / 1024.0);
        std::printf("  one transaction per database:    %8.2f s %10.0f rows/s\n", reference, reference_rate);
        std::printf("  ratio importer / reference:      %8.3f\n", rate / reference_rate);
    }
    return 0;
}
