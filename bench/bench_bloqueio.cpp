// SPDX-License-Identifier: GPL-3.0-or-later
// A database that another program keeps locked for five minutes: how long the real importer takes over a file of
// 1,000 records of that database (it waits about a minute in all, then fails the rest at once), and what it says.
//
//   build/bench/bench_bloqueio build/Silent/Cartulo3_Silent [records]
#include "base_documentos.h"
#include "caminhos.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "uso: bench_bloqueio CARTULO3_SILENT [registos]\n");
        return 2;
    }
    const int records = argc > 2 ? std::atoi(argv[2]) : 1000;
    QTemporaryDir root;
    QDir().mkpath(root.filePath("Silent"));
    const QString exe = root.filePath("Silent/Cartulo3_Silent");
    QFile::copy(QString::fromLocal8Bit(argv[1]), exe);
    set_data_paths(root.filePath("Silent"));
    create_data_dirs();
    open_entity_year_db("ABC", "2024");

    QByteArray csv;
    for (int i = 1; i <= records; ++i)
        csv += "ABC,Empresa,2024,1,1," + QByteArray::number(i) + ",C:\\Docs\\" + QByteArray::number(i) + ".pdf\n";
    QFile file(root.filePath("bloqueada.csv"));
    file.open(QIODevice::WriteOnly);
    file.write(csv);
    file.close();

    // The other program: a write transaction held open for five minutes, longer than the import runs.
    SQLite::Database other(db_file_path("ABC", "2024").toStdString(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    QElapsedTimer timer;
    timer.start();
    QProcess importer;
    importer.start(exe, {"--batch", file.fileName()});
    importer.waitForFinished(5 * 60 * 1000);
    const double seconds = timer.elapsed() / 1000.0;
    other.exec("ROLLBACK");
    const QByteArray err = importer.readAllStandardError();
    std::printf("%d records of a database locked for five minutes: %.1f s, exit status %d\n", records, seconds,
                importer.exitCode());
    std::printf("%s", err.left(400).constData());
    return 0;
}
