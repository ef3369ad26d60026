// SPDX-License-Identifier: GPL-3.0-or-later
// The importer on large files: the real Cartulo3_Silent, each row committed on its own, against the same rows
// inserted in one transaction per database with the same schema, in the same run.
//
//   python3 ../shared/bench/gen_csv.py --rows 100000 /tmp/rows_100k.csv
//   python3 ../shared/bench/gen_csv.py --rows 1000000 /tmp/rows_1m.csv
//   build/bench/bench_importacao build/Silent/Cartulo3_Silent /tmp/rows_100k.csv /tmp/rows_1m.csv
//
// Each file is imported into an empty data folder; the peak memory is the importer's maximum resident set, and the
// peak disk growth is the most the data folder held during the run (sampled every few milliseconds, in blocks
// allocated) beyond what it holds at the end.
#include "base_documentos.h"
#include "caminhos.h"
#include "importacao.h"
#include "referencia.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Run
{
    double seconds = 0;
    long peak_kib = 0;
    int status = -1;
    qint64 peak_disk = 0;
    qint64 final_disk = 0;
};

// Bytes of disk the files under `dir` take.
qint64 disk_use(const QString &dir)
{
    qint64 total = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        struct stat st
        {
        };
        if (::lstat(QFile::encodeName(it.next()).constData(), &st) == 0)
            total += static_cast<qint64>(st.st_blocks) * 512;
    }
    return total;
}

Run run_importer(const QString &exe, const QString &csv, const QString &base)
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
    Run run;
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        run.peak_disk = std::max(run.peak_disk, disk_use(base));
        usleep(5000);
    }
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peak_kib = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.final_disk = disk_use(base);
    run.peak_disk = std::max(run.peak_disk, run.final_disk);
    return run;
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
        const Run run = run_importer(exe, csv, root.filePath("base"));
        set_data_paths(root.filePath("Silent"));
        const qint64 stored = count_rows();

        QTemporaryDir reference_root;
        set_data_paths(reference_root.filePath("Silent"));
        create_data_dirs();
        set_new_database_page_size(4096); // SQLite's default page size, the same reference in every benchmark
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
        std::printf("  data folder: final %.1f MiB, peak %.1f MiB, peak growth past final %.1f MiB\n",
                    run.final_disk / 1048576.0, run.peak_disk / 1048576.0,
                    (run.peak_disk - run.final_disk) / 1048576.0);
        std::printf("  one transaction per database:    %8.2f s %10.0f rows/s\n", reference, reference_rate);
        std::printf("  ratio importer / reference:      %8.3f\n", rate / reference_rate);
    }
    return 0;
}
