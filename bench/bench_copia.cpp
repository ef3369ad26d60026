// SPDX-License-Identifier: GPL-3.0-or-later
// How long the administrators' copy takes: the real Cartulo3_Admin copying a data folder of 20 entity-years of
// 20,000 documents each (locations on a share), and the check of that copy.
//
//   build/bench/bench_copia build/Admin/Cartulo3_Admin [years] [documents per year]
#include "base_documentos.h"
#include "caminhos.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <SQLiteCpp/Transaction.h>

#include <cstdio>

namespace {

// Times one call of the program from start to exit, start-up included, then prints the seconds,
// the exit status and what it wrote to standard output.
double run(const QString &exe, const QStringList &args, const QString &label)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(exe, args);
    // -1 lifts QProcess's default limit of 30 seconds, which a large copy could outlast; the time
    // and exit status would then be read too early.
    process.waitForFinished(-1);
    const double seconds = timer.elapsed() / 1000.0;
    std::printf("%-40s %6.2f s, exit status %d\n  %s", qPrintable(label), seconds, process.exitCode(),
                process.readAllStandardOutput().constData());
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "uso: bench_copia CARTULO3_ADMIN [anos] [documentos por ano]\n");
        return 2;
    }
    const int years = argc > 2 ? std::atoi(argv[2]) : 20;
    const int per_year = argc > 3 ? std::atoi(argv[3]) : 20000;
    QTemporaryDir root;
    QDir().mkpath(root.filePath("Admin"));
    const QString exe = root.filePath("Admin/Cartulo3_Admin");
    // The commands below name no data folder, so the program runs from the same folder that
    // set_data_paths receives.
    QFile::copy(QString::fromLocal8Bit(argv[1]), exe);
    set_data_paths(root.filePath("Admin"));
    create_data_dirs();
    for (int y = 0; y < years; ++y) {
        const QString ano = QString::number(2020 + y);
        auto conn = open_entity_year_db("ABC", ano);
        // One commit per year keeps the filling short; without it the destructor would roll the
        // rows back.
        SQLite::Transaction transaction(conn->db());
        // Keys stay unique within a year: i = 15 gives month 15, number 1; i = 16 gives month 0,
        // number 2.
        for (int i = 0; i < per_year; ++i)
            conn->insert_doc({{"ABC", ano, QString::number(i % 16), "01"}, i / 16 + 1},
                             QStringLiteral("\\\\servidor\\arquivo\\ABC\\%1\\documento_%2.pdf").arg(ano).arg(i));
        transaction.commit();
    }
    run(exe, {"copia", root.filePath("copias")},
        QStringLiteral("copy of %1 entity-years x %2 documents").arg(years).arg(per_year));
    run(exe, {"verificar"}, QStringLiteral("check of the data folder"));
    return 0;
}
