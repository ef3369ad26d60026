// SPDX-License-Identifier: GPL-3.0-or-later
// The import's open databases: a bounded number of connections, and a bounded amount of write-ahead log.
#include "cache_ligacoes.h"
#include "caminhos.h"
#include "data_dir.h"
#include "ligacao.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTest>

#include <SQLiteCpp/Database.h>

#include <memory>
#include <vector>

namespace {

qint64 stored(const QString &code, qint64 year)
{
    SQLite::Database db(db_file_path(code, QString::number(year)).toStdString());
    return db.execAndGet("SELECT count(*) FROM documentos").getInt64();
}

ChaveDocumento chave(const QString &code, qint64 year, qint64 numero)
{
    return {{code, QString::number(year), "01", "01"}, numero};
}

// The bytes of every write-ahead log file in the folder of the databases.
qint64 log_files_bytes()
{
    qint64 total = 0;
    QDirIterator it(BASES_DIR, {"*-wal"}, QDir::Files);
    while (it.hasNext())
        total += QFileInfo(it.next()).size();
    return total;
}

void get_connection_once(const QString &code)
{
    open_entity_year_db(code, "2020");
}

} // namespace

class TstLigacoes : public QObject
{
    Q_OBJECT

private slots:
    void least_recently_used_is_closed_first_and_reopened()
    {
        DataDir dir;
        CacheLigacoes cache(2);
        get_connection(cache, "AAA", 2020, false).merge_doc_location(chave("AAA", 2020, 1), "a1");
        get_connection(cache, "BBB", 2020, false).merge_doc_location(chave("BBB", 2020, 1), "b1");
        get_connection(cache, "AAA", 2020, false).merge_doc_location(chave("AAA", 2020, 2), "a2");
        get_connection(cache, "CCC", 2020, false).merge_doc_location(chave("CCC", 2020, 1), "c1");
        QCOMPARE(cache.size(), std::size_t(2));
        QVERIFY(cache.contains("AAA", 2020));
        QVERIFY(!cache.contains("BBB", 2020));
        QVERIFY(cache.contains("CCC", 2020));

        // BBB comes back: reopened, and now AAA is the least recently used.
        get_connection(cache, "BBB", 2020, false).merge_doc_location(chave("BBB", 2020, 2), "b2");
        QVERIFY(!cache.contains("AAA", 2020));
        QVERIFY(cache.contains("BBB", 2020) && cache.contains("CCC", 2020));
        cache.clear();
        QCOMPARE(cache.size(), std::size_t(0));
        QCOMPARE(stored("AAA", 2020), 2);
        QCOMPARE(stored("BBB", 2020), 2);
        QCOMPARE(stored("CCC", 2020), 1);
    }

    void failed_opening_caches_nothing()
    {
        DataDir dir;
        write_bytes(db_file_path("BAD", "2020"), QByteArray(4096, 'x'));
        CacheLigacoes cache(2);
        get_connection(cache, "AAA", 2020, false);
        QVERIFY_THROWS_EXCEPTION(FalhaArmazem, get_connection(cache, "BAD", 2020, false));
        QCOMPARE(cache.size(), std::size_t(1));
        QVERIFY(cache.contains("AAA", 2020));
    }

    void logs_together_stay_within_the_budget()
    {
        DataDir dir;
        const qint64 orcamento = 256 * 1024;
        CacheLigacoes cache(10, orcamento);
        qint64 maior = 0;
        const QString location = QString(200, u'x');
        for (int i = 0; i < 3000; ++i) {
            const QString code = QStringLiteral("E%1").arg(i % 5);
            get_connection(cache, code, 2020, false).merge_doc_location(chave(code, 2020, i + 1), location);
            QVERIFY(cache.log_bytes() <= orcamento);
            maior = std::max(maior, log_files_bytes());
        }
        // What the files hold: the budget, and at most the one commit that went past it.
        QVERIFY2(maior <= orcamento + 64 * 1024, qPrintable(QString::number(maior)));
        QVERIFY(maior > orcamento / 2); // the logs were used, not checkpointed at every commit
        cache.clear();
        for (int e = 0; e < 5; ++e)
            QCOMPARE(stored(QStringLiteral("E%1").arg(e), 2020), 600);
    }

    // Another program keeps a database locked past the run's wait for it: the first record waits it out, and the
    // database's remaining records fail at once, without waiting again; the other databases go on.
    void a_database_locked_past_the_wait_fails_the_rest_at_once()
    {
        DataDir dir;
        get_connection_once("E0");
        SQLite::Database other(db_file_path("E0", "2020").toStdString(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN IMMEDIATE");
        CacheLigacoes cache(10, orcamento_log_bytes, 300);
        QStringList waits;
        cache.set_ao_esperar([&](const QString &ficheiro) { waits << ficheiro; });
        int failed = 0;
        for (int i = 0; i < 20; ++i) {
            const QString code = i % 2 ? "E1" : "E0";
            try {
                get_connection(cache, code, 2020, false).merge_doc_location(chave(code, 2020, i + 1), "x");
            } catch (const FalhaArmazem &e) {
                QCOMPARE(e.tipo(), TipoFalha::Bloqueado);
                ++failed;
            }
        }
        QCOMPARE(failed, 10);
        QCOMPARE(waits, QStringList{db_file_path("E0", "2020")});
        other.exec("ROLLBACK");
        cache.clear();
        QCOMPARE(stored("E1", 2020), 10);
    }

    // Another program keeps every database open, so closing one here neither copies its log back nor removes it:
    // the logs left beside closed databases still count, and the files stay within the budget.
    void logs_of_closed_databases_still_count()
    {
        DataDir dir;
        const qint64 orcamento = 256 * 1024;
        std::vector<std::unique_ptr<BaseDocumentos>> others;
        for (int e = 0; e < 5; ++e)
            others.push_back(open_entity_year_db(QStringLiteral("E%1").arg(e), "2020"));
        CacheLigacoes cache(2, orcamento);
        qint64 maior = 0;
        const QString location = QString(200, u'x');
        for (int i = 0; i < 3000; ++i) {
            const QString code = QStringLiteral("E%1").arg(i % 5);
            get_connection(cache, code, 2020, false).merge_doc_location(chave(code, 2020, i + 1), location);
            maior = std::max(maior, log_files_bytes());
        }
        QVERIFY2(maior <= orcamento + 64 * 1024, qPrintable(QString::number(maior)));
        QVERIFY(cache.reaberturas() > 1000);
        cache.clear();
        others.clear();
        for (int e = 0; e < 5; ++e)
            QCOMPARE(stored(QStringLiteral("E%1").arg(e), 2020), 600);
        QCOMPARE(log_files_bytes(), 0);
    }

    // Another program reads one of the databases and holds its read open: the import goes on at once, commit
    // after commit (no checkpoint waits for that reader), and the log it cannot copy back yet is copied back
    // once the reader is gone.
    void a_reader_never_stalls_the_import()
    {
        DataDir dir;
        const qint64 orcamento = 256 * 1024;
        get_connection_once("E0");
        auto reader = abrir_leitura(db_file_path("E0", "2020"));
        QVERIFY(reader);
        reader->exec("BEGIN");
        QCOMPARE(reader->execAndGet("SELECT count(*) FROM documentos").getInt(), 0);
        CacheLigacoes cache(10, orcamento);
        const QString location = QString(200, u'x');
        // 2000 commits, each of which would wait 5 seconds for the reader if a checkpoint waited for it (the test
        // would then run out of time).
        for (int i = 0; i < 2000; ++i)
            get_connection(cache, "E0", 2020, false).merge_doc_location(chave("E0", 2020, i + 1), location);
        QVERIFY(log_files_bytes() > orcamento);
        reader->exec("COMMIT");
        for (int i = 2000; i < 2010; ++i)
            get_connection(cache, "E0", 2020, false).merge_doc_location(chave("E0", 2020, i + 1), location);
        QVERIFY2(log_files_bytes() <= orcamento + 64 * 1024, qPrintable(QString::number(log_files_bytes())));
        reader.reset();
        cache.clear();
        QCOMPARE(stored("E0", 2020), 2010);
    }
};

QTEST_GUILESS_MAIN(TstLigacoes)
#include "tst_ligacoes.moc"
