// SPDX-License-Identifier: GPL-3.0-or-later
// The page size of new database files, for the whole system, in one run: for each page size tried and each
// journal (write-ahead log on a local disk, the rollback journal used on shared folders),
//   - the import of a file, each row committed on its own (the importer's own merge, in this process), against
//     the same rows in one transaction per database with SQLite's default page size (4096 bytes, WAL);
//   - load_docs of the window on one group of 20,000 documents (median of 9), by bench_folhario beside it;
//   - the search across years (procurar_documentos) for a location substring, over 20 year files of one
//     entity, 10,000 documents each (median of 5).
//
//   python3 ../shared/bench/gen_csv.py --rows 100000 /tmp/rows_100k.csv
//   QT_QPA_PLATFORM=offscreen build/bench/bench_pagina /tmp/rows_100k.csv [ROLLBACK_ROWS] [PAGE_SIZE...]
//
// The rollback journal syncs twice per commit, so it imports the first ROLLBACK_ROWS records only (default
// 20,000), which are also imported in WAL for the comparison on one file ("head r/s"). Page sizes default to
// 1024 2048 4096 8192.
#include "base_documentos.h"
#include "caminhos.h"
#include "importacao.h"
#include "medicao.h"
#include "modo_diario.h"
#include "procura_ficheiros.h"
#include "referencia.h"
#include "registo_entidades.h"
#include "resumo_importacao.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A fresh data folder for one measurement; the store points at it while it lives.
struct Pasta
{
    Pasta()
    {
        set_data_paths(root.filePath("Par"));
        create_data_dirs();
    }
    QTemporaryDir root;
};

// The first `rows` lines of a CSV file (header included), in a file of its own.
QString head_of(const QString &csv, qint64 rows, QTemporaryDir &dir)
{
    QFile in(csv);
    QFile out(dir.filePath("head.csv"));
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return {};
    for (qint64 i = 0; i <= rows && !in.atEnd(); ++i)
        out.write(in.readLine());
    return out.fileName();
}

// Rows per second of the importer's merge over the file, and the rows the reference merged.
double import_rate(const QString &csv, qint64 records)
{
    Pasta pasta;
    QElapsedTimer timer;
    timer.start();
    ContagemImportacao contagem;
    process_csv(csv, false, contagem);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (count_rows() == 0)
        std::fprintf(stderr, "nothing imported from %s\n", qPrintable(csv));
    return records / seconds;
}

double reference_rate(const QString &csv, qint64 *records)
{
    Pasta pasta;
    set_new_database_page_size(4096);
    const double seconds = one_transaction_per_database(csv, records);
    set_new_database_page_size(0);
    return *records / seconds;
}

QString location(int year, qint64 numero)
{
    return QStringLiteral("\\\\servidor\\arquivo\\ABC\\%1\\00\\00\\documento_%2.pdf").arg(year).arg(numero);
}

void fill(const QString &year, int rows)
{
    auto conn = open_entity_year_db("ABC", year);
    SQLite::Transaction transaction(conn->db());
    // Stored in a shuffled order, so the list's ordering has work to do.
    for (int i = 0; i < rows; ++i) {
        const qint64 numero = (static_cast<qint64>(i) * 7919) % rows + 1;
        conn->insert_doc({{"ABC", year, QStringLiteral("%1").arg(i % 12 + 1, 2, 10, QChar(u'0')), "00"}, numero},
                         location(year.toInt(), numero));
    }
    // The window's group: month 00, journal 00.
    for (int i = 0; i < rows; ++i) {
        const qint64 numero = (static_cast<qint64>(i) * 7919) % rows + 1;
        conn->insert_doc({{"ABC", year, "00", "00"}, numero}, location(year.toInt(), numero));
    }
    transaction.commit();
}

// load_docs of the window on one group of `rows` documents, as bench_folhario measures it in its own process.
double load_docs_ms(int rows, int page_size, bool wal)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationDirPath() + "/bench_folhario",
                  {QString::number(rows), QString::number(page_size), wal ? "wal" : "rollback"});
    process.waitForFinished(-1);
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("load_docs"))
            return line.mid(line.indexOf(')') + 1).trimmed().split(' ').first().toDouble();
    }
    std::fprintf(stderr, "bench_folhario said nothing of load_docs\n");
    return -1;
}

// The search across years (procurar_documentos) of one entity with `years` year files, for a location substring;
// `found` counts the documents found.
double search_ms(int years, int rows_per_year, qint64 *found)
{
    Pasta pasta;
    for (int y = 0; y < years; ++y)
        fill(QString::number(2001 + y), rows_per_year / 2);
    CriterioProcura criterio;
    criterio.parte_loc = QStringLiteral("Documento_77");
    return median_ms(5, [&] {
        const ResultadoProcura resultado = procurar_documentos("ABC", criterio);
        *found = resultado.documentos.size() + 1000000 * resultado.falhas.size();
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_pagina ROWS.csv [ROLLBACK_ROWS] [PAGE_SIZE...]\n");
        return 2;
    }
    const QString csv = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const qint64 rollback_rows = argc > 2 ? QByteArray(argv[2]).toLongLong() : 20000;
    std::vector<int> sizes;
    for (int i = 3; i < argc; ++i)
        sizes.push_back(QByteArray(argv[i]).toInt());
    if (sizes.empty())
        sizes = {1024, 2048, 4096, 8192};

    QTemporaryDir scratch;
    const QString rollback_csv = head_of(csv, rollback_rows, scratch);

    qint64 records = 0, rollback_records = 0;
    const double reference = reference_rate(csv, &records);
    const double rollback_reference = reference_rate(rollback_csv, &rollback_records);
    std::printf("reference, one transaction per database, 4096-byte pages, WAL:\n");
    std::printf("  %lld records %10.0f rows/s;  first %lld records %10.0f rows/s\n\n", static_cast<long long>(records),
                reference, static_cast<long long>(rollback_records), rollback_reference);

    std::printf("%-9s %-6s %12s %8s %12s %14s %14s\n", "journal", "page", "import r/s", "ratio", "head r/s",
                "load_docs ms", "search ms");
    std::vector<double> wal_head(sizes.size());
    for (const ModoDiario modo : {ModoDiario::Wal, ModoDiario::Rollback}) {
        set_journal_mode_for_tests(modo);
        const bool wal = modo == ModoDiario::Wal;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            set_new_database_page_size(sizes[i]);
            // The whole file in WAL; its first records in both journals, so that they compare on one file.
            const double rate = wal ? import_rate(csv, records) : 0;
            const double head = import_rate(rollback_csv, rollback_records);
            if (wal)
                wal_head[i] = head;
            const double load = load_docs_ms(20000, sizes[i], wal);
            qint64 found = 0;
            const double search = search_ms(20, 10000, &found);
            if (wal)
                std::printf("%-9s %-6d %12.0f %8.3f %12.0f %14.1f %14.1f  (%lld found)\n", "wal", sizes[i], rate,
                            rate / reference, head, load, search, static_cast<long long>(found));
            else
                std::printf("%-9s %-6d %12s %8s %12.0f %14.1f %14.1f  (%lld found; head %.3f of WAL's)\n", "rollback",
                            sizes[i], "", "", head, load, search, static_cast<long long>(found), head / wal_head[i]);
            std::fflush(stdout);
        }
    }
    set_journal_mode_for_tests(std::nullopt);
    set_new_database_page_size(0);
    return 0;
}
