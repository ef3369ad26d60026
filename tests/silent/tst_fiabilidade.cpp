// SPDX-License-Identifier: GPL-3.0-or-later
#include "base_documentos.h"
#include "caminhos.h"
#include "data_dir.h"
#include "processo.h"
#include "registo_entidades.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <SQLiteCpp/Database.h>

namespace {

// Counts the rows that other processes can see, so uncommitted ones are left out. A database that
// can't be read yet counts as zero, which lets a caller poll while the importer is still creating
// it.
int count_rows(const QString &path)
{
    if (!QFileInfo::exists(path))
        return 0;
    try {
        // Read-only, so that polling never creates the file or writes to it. The query waits up to
        // five seconds for a lock.
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY, 5000);
        return db.execAndGet("SELECT count(*) FROM documentos").getInt();
    } catch (const SQLite::Exception &) {
        return 0; // not created yet
    }
}

// Keys stored more than once.
int duplicate_keys(const QString &path)
{
    // The inner query gives one row for each repeated key, so a key stored three times counts
    // once.
    SQLite::Database db(path.toStdString());
    return db
        .execAndGet("SELECT count(*) FROM (SELECT 1 FROM documentos GROUP BY codigo_entidade, exercicio, mes,"
                    " diario, numero_doc HAVING count(*) > 1)")
        .getInt();
}

} // namespace

class TstFiabilidade : public QObject
{
    Q_OBJECT

    Instalacao *silent = nullptr;

private slots:
    // Runs before each test and cleanup after it, so no test sees the databases or the registry of
    // another.
    void init()
    {
        silent = new Instalacao(SILENT_BINARY, "Silent");
        // This process opens the same databases as the importer.
        set_data_paths(silent->path("Silent"));
        create_data_dirs();
    }
    void cleanup() { delete silent; }

    void killed_import_keeps_its_commits_and_a_second_run_completes()
    {
        const QStringList codes{"AAA", "BBB", "CCC"};
        const int rows = 60000;
        QByteArray csv = "codigo,nome,ano,mes,diario,numero,url\r\n";
        // The code repeats every 3 rows, the month every 12, and the number rises every 3. Row 3
        // is AAA, month 4, number 2. Each code gets the numbers 1 to 20000 once, so no key repeats
        // within the file.
        for (int i = 0; i < rows; ++i) {
            csv += codes[i % 3].toUtf8() + ",Empresa " + codes[i % 3].toUtf8() + ",2021," +
                   QByteArray::number(i % 12 + 1) + ",10," + QByteArray::number(i / 3 + 1) + ",\\\\srv\\docs\\" +
                   QByteArray::number(i) + ".pdf\r\n";
        }
        const QString file = silent->path("grande.csv");
        write_bytes(file, csv);
        const auto total = [&] {
            int n = 0;
            for (const QString &code : codes)
                n += count_rows(db_file_path(code, "2021"));
            return n;
        };

        QProcess process;
        silent->start(process, {file});
        QVERIFY(process.waitForStarted());
        // The rows are counted through another connection, so more than 3000 are committed before
        // the kill.
        QTRY_VERIFY_WITH_TIMEOUT(total() > 3000, 60000);
        process.kill();
        QVERIFY(process.waitForFinished());
        // An import that had finished by itself would exit normally and fail here, so the test
        // can't pass without a real interruption.
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);

        const int kept = total();
        QVERIFY(kept >= 3000);
        QVERIFY(kept < rows);
        // Each new entity is registered before its first document is stored, so a killed run leaves no document
        // under a code that no list shows; and the registry is written atomically, with nothing half-written.
        QCOMPARE(load_entidades(),
                 (QList<Entidade>{{"AAA", "Empresa AAA"}, {"BBB", "Empresa BBB"}, {"CCC", "Empresa CCC"}}));
        // The trailing wildcard and the Hidden filter also catch a leftover whose name starts with
        // that of the registry.
        QCOMPARE(QDir(BASE_DIR).entryList({"entidades.json*"}, QDir::Files | QDir::Hidden),
                 QStringList{"entidades.json"});

        const Resultado second = silent->run({file}, {}, 120000);
        QCOMPARE(second.code, 0);
        // The total alone could hide a missing row behind a doubled one; the check for repeated
        // keys below rules that out.
        QCOMPARE(total(), rows);
        for (const QString &code : codes)
            QCOMPARE(duplicate_keys(db_file_path(code, "2021")), 0);
        QCOMPARE(load_entidades(),
                 (QList<Entidade>{{"AAA", "Empresa AAA"}, {"BBB", "Empresa BBB"}, {"CCC", "Empresa CCC"}}));
    }

    void lock_held_for_two_seconds_is_waited_for()
    {
        // Creates the database first, because OPEN_READWRITE alone does not create a missing file.
        open_entity_year_db("ABC", "2020");
        SQLite::Database other(db_file_path("ABC", "2020").toStdString(), SQLite::OPEN_READWRITE);
        // IMMEDIATE takes the write lock at once; a plain BEGIN would take none until a statement
        // needed it.
        other.exec("BEGIN IMMEDIATE");
        const QString file = silent->path("f.csv");
        write_bytes(file, "ABC,E,2020,1,1,1,a\nABC,E,2020,1,1,2,b\nABC,E,2020,1,1,3,c\n");
        QProcess process;
        silent->start(process, {"--debug", file});
        QVERIFY(process.waitForStarted());
        QTest::qWait(2000);
        QCOMPARE(process.state(), QProcess::Running); // waiting for the lock
        // The transaction wrote nothing, so the commit only releases the lock.
        other.exec("COMMIT");
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(!process.readAllStandardOutput().contains("erro linha"));
        QCOMPARE(count_rows(db_file_path("ABC", "2020")), 3);
    }

    // Held for longer than a single operation's wait: the record under way waits on, within the run's minute for
    // that database, and nothing fails.
    void lock_held_past_five_seconds_costs_no_record()
    {
        open_entity_year_db("ABC", "2020");
        SQLite::Database other(db_file_path("ABC", "2020").toStdString(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN IMMEDIATE");
        const QString file = silent->path("f.csv");
        // The two codes alternate and only the ABC database is locked, so the XYZ records lie
        // between and after records that have to wait.
        write_bytes(file, "ABC,E,2020,1,1,1,a\nXYZ,X,2020,1,1,1,a\nABC,E,2020,1,1,2,b\nXYZ,X,2020,1,1,2,b\n");
        QProcess process;
        silent->start(process, {"--debug", file});
        QVERIFY(process.waitForStarted());
        // Eight seconds is past a single five-second wait and well inside the minute allowed for
        // the database.
        QTest::qWait(8000);
        QCOMPARE(process.state(), QProcess::Running); // still waiting for the lock
        other.exec("COMMIT");
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput().count("erro linha"), 0);
        // Both files must hold their two rows: the wait may neither drop the ABC records nor lose
        // the XYZ ones queued behind them.
        QCOMPARE(count_rows(db_file_path("ABC", "2020")), 2);
        QCOMPARE(count_rows(db_file_path("XYZ", "2020")), 2);
    }
};

QTEST_GUILESS_MAIN(TstFiabilidade)
#include "tst_fiabilidade.moc"
