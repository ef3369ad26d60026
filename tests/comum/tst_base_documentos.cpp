// SPDX-License-Identifier: GPL-3.0-or-later
#include "base_documentos.h"
#include "caminhos.h"
#include "data_dir.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

namespace {

// Key shared by most tests: entity ABC, year 2020, month 03, journal 12. Tests that insert rows
// with raw SQL repeat these four values, because select_docs(abc_2020) would otherwise not return
// them.
const GrupoDocumentos abc_2020{"ABC", "2020", "03", "12"};

// Gives one string per column, in table order, as name, type, not-null flag and place in the
// primary key. A key column "id" without NOT NULL reads "id INTEGER 0 1".
QStringList column_list(SQLite::Database &db)
{
    QStringList columns;
    // The column name notnull is quoted because NOTNULL is also an SQL operator in SQLite.
    SQLite::Statement info(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('documentos')");
    while (info.executeStep()) {
        columns << QStringLiteral("%1 %2 %3 %4")
                       .arg(info.getColumn(0).getText(), info.getColumn(1).getText())
                       .arg(info.getColumn(2).getInt())
                       .arg(info.getColumn(3).getInt());
    }
    return columns;
}

// Gives each index as name(columns), with group_concat joining the columns by commas, as in
// "idx_doc_mes_diario(mes,diario)". Sorting by name keeps the expected list independent of the
// order in which SQLite reports the indexes.
QStringList index_list(SQLite::Database &db)
{
    QStringList indexes;
    SQLite::Statement info(db, "SELECT name, (SELECT group_concat(name) FROM pragma_index_info(il.name))"
                               " FROM pragma_index_list('documentos') AS il ORDER BY name");
    while (info.executeStep())
        indexes << QStringLiteral("%1(%2)").arg(info.getColumn(0).getText(), info.getColumn(1).getText());
    return indexes;
}

// Counts through a fresh connection of its own, so it sees only what others have committed.
// SQLiteCpp opens read-only by default, so a missing file throws instead of being created empty.
int row_count(const QString &path)
{
    SQLite::Database db(path.toStdString());
    return db.execAndGet("SELECT count(*) FROM documentos").getInt();
}

} // namespace

// The store tests work in a temporary folder of their own, so none depends on rows left by
// another. Many act through the store's connection and then check through a second, plain SQLite
// connection, which shows what really reached the file. A slot whose name ends in _data supplies
// the rows for the test of the same name, which Qt Test runs once per row.
class TstBaseDocumentos : public QObject
{
    Q_OBJECT

private slots:
    // The engine every program links (Debian's on Linux, the one built for Windows) searches text: words without
    // their accents, and parts of words.
    void the_engine_searches_text()
    {
        // An in-memory database is enough here, since only the linked engine is under test and not
        // the store.
        SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
        db.exec("CREATE VIRTUAL TABLE palavras USING fts5(texto, tokenize = 'unicode61 remove_diacritics 2')");
        db.exec("CREATE VIRTUAL TABLE partes USING fts5(texto, tokenize = 'trigram')");
        for (const char *table : {"palavras", "partes"})
            db.exec(std::string("INSERT INTO ") + table +
                    " VALUES ('Fatura da Padaria São João, NIF 501234567'), ('Recibo de 1.234,56 euros')");
        // Two bare words must both occur. With remove_diacritics 2 and case folding, "São João" is
        // indexed as "sao" and "joao", so only the first row matches.
        QCOMPARE(db.execAndGet("SELECT count(*) FROM palavras WHERE palavras MATCH 'sao joao'").getInt(), 1);
        // The trigram index finds any run of three or more characters, here the digits inside
        // 501234567. The word index would hold that number only as one whole token.
        QCOMPARE(db.execAndGet("SELECT count(*) FROM partes WHERE partes MATCH '1234567'").getInt(), 1);
        // The inner double quotes make the text an FTS5 string. A bare comma would be a syntax
        // error in the query.
        QCOMPARE(db.execAndGet("SELECT count(*) FROM partes WHERE partes MATCH '\"234,56\"'").getInt(), 1);
        QCOMPARE(db.execAndGet("SELECT count(*) FROM partes WHERE partes MATCH 'xyz'").getInt(), 0);
    }

    void opening_creates_file_with_full_schema()
    {
        DataDir dir;
        QCOMPARE(db_file_path("ABC", "2020"), BASES_DIR + "/ABC_2020.db");
        // The returned connection is dropped at the end of this statement, so the checks below
        // read what was left on disk.
        open_entity_year_db("ABC", "2020");
        QVERIFY(QFileInfo::exists(dir.path("base/bases/ABC_2020.db")));

        SQLite::Database db(dir.path("base/bases/ABC_2020.db").toStdString());
        QCOMPARE(column_list(db),
                 (QStringList{"id INTEGER 0 1", "codigo_entidade TEXT 0 0", "exercicio INTEGER 0 0", "mes TEXT 0 0",
                              "diario TEXT 0 0", "numero_doc INTEGER 1 0", "loc_url TEXT 0 0"}));
        QCOMPARE(index_list(db),
                 (QStringList{"idx_doc_loc(loc_url)", "idx_doc_mes_diario(mes,diario)", "idx_doc_numero(numero_doc)"}));
        const std::string sql = db.execAndGet("SELECT sql FROM sqlite_master WHERE name = 'documentos'").getString();
        QVERIFY(QString::fromStdString(sql).contains("AUTOINCREMENT"));
        // WAL mode is recorded in the database file itself, which is why a new connection reports
        // it without having set it.
        QCOMPARE(db.execAndGet("PRAGMA journal_mode").getString(), std::string("wal"));
        QCOMPARE(db.execAndGet("PRAGMA page_size").getInt(), tamanho_pagina_novas_bases);
    }

    void existing_file_keeps_its_page_size_data()
    {
        QTest::addColumn<int>("page_size");
        QTest::newRow("SQLite's default") << 4096;
        QTest::newRow("large") << 16384;
    }
    void existing_file_keeps_its_page_size()
    {
        QFETCH(int, page_size);
        DataDir dir;
        {
            // The inner block closes this connection before the store opens the file, so the store
            // meets a finished database made by someone else.
            SQLite::Database made(db_file_path("ABC", "2020").toStdString(),
                                  SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            made.exec("PRAGMA page_size = " + std::to_string(page_size));
            ensure_table_and_indexes(made);
            made.exec("INSERT INTO documentos (codigo_entidade, exercicio, mes, diario, numero_doc, loc_url)"
                      " VALUES ('ABC', 2020, '03', '12', 1, 'kept')");
        }
        auto conn = open_entity_year_db("ABC", "2020");
        conn->insert_doc({abc_2020, 2}, "new");
        QCOMPARE(conn->select_docs(abc_2020), (QList<Documento>{{1, "kept"}, {2, "new"}}));
        // The page size belongs to the file, so any connection can report it. The checkpoint
        // interval belongs to a connection and is counted in pages, so it is asked of conn itself:
        // 4096-byte pages need four times as many pages as 16384-byte ones for the same number of
        // bytes.
        SQLite::Database db(db_file_path("ABC", "2020").toStdString());
        QCOMPARE(db.execAndGet("PRAGMA page_size").getInt(), page_size);
        // The checkpoint interval is a number of bytes of log, whatever the page size.
        QCOMPARE(conn->db().execAndGet("PRAGMA wal_autocheckpoint").getInt64() * page_size, intervalo_checkpoint_bytes);
    }

    // Besides the database, SQLite opens companion files by name in the same folder, so a link
    // planted under one of those names could also redirect writes. A dangling link points at a
    // file that does not exist, which an ordinary creating open could bring into being.
    void symbolic_link_is_never_written_through_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("dangling");
        QTest::newRow("database") << "ABC_2020.db" << false;
        QTest::newRow("dangling database") << "ABC_2020.db" << true;
        QTest::newRow("write-ahead log") << "ABC_2020.db-wal" << false;
        QTest::newRow("dangling rollback journal") << "ABC_2020.db-journal" << true;
        QTest::newRow("shared index") << "ABC_2020.db-shm" << false;
    }
    void symbolic_link_is_never_written_through()
    {
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shortcut on Windows, not a link that the file system follows");
#endif
        QFETCH(QString, link);
        QFETCH(bool, dangling);
        DataDir dir;
        const QString outside = dir.path("outside.bin");
        const QByteArray bytes("not the register's");
        if (!dangling)
            write_bytes(outside, bytes);
        QVERIFY(QFile::link(outside, BASES_DIR + '/' + link));
        try {
            // Opening and inserting stand in one statement because the refusal may come from
            // either step. Both count as long as it is a FalhaArmazem of the symbolic link type.
            open_entity_year_db("ABC", "2020")->insert_doc({abc_2020, 1}, "x");
            QFAIL("opened the database through a symbolic link");
        } catch (const FalhaArmazem &e) {
            QCOMPARE(e.tipo(), TipoFalha::LigacaoSimbolica);
        }
        // A dangling target must still be absent, and an existing one must keep its bytes. The
        // link itself must also remain, not be replaced by a real file.
        QCOMPARE(QFileInfo::exists(outside), !dangling);
        if (!dangling)
            QCOMPARE(read_bytes(outside), bytes);
        QVERIFY(QFileInfo(BASES_DIR + '/' + link).isSymLink());
    }

    void symbolic_link_above_the_data_folder_is_followed()
    {
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shortcut on Windows, not a link that the file system follows");
#endif
        // Where the program is installed is its owner's business; links inside the data folder are refused.
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath("real/Par")));
        QVERIFY(QFile::link(root.filePath("real"), root.filePath("link")));
        // The data path runs through the link, while the row is counted through the real folder
        // below. The database lands in base/bases beside Par, not inside it.
        set_data_paths(root.filePath("link/Par"));
        create_data_dirs();
        open_entity_year_db("ABC", "2020")->insert_doc({abc_2020, 1}, "x");
        QCOMPARE(row_count(root.filePath("real/base/bases/ABC_2020.db")), 1);
    }

    void opening_twice_keeps_schema_and_rows()
    {
        DataDir dir;
        auto manager = open_entity_year_db("ABC", "2020");
        manager->insert_doc({abc_2020, 7}, "C:/docs/7.pdf");
        // The second open meets a file that already has its table, a row and a live connection. It
        // must add nothing to the schema, and each connection must see the other's committed row.
        auto importer = open_entity_year_db("ABC", "2020");
        importer->insert_doc({abc_2020, 8}, "");
        QCOMPARE(manager->select_docs(abc_2020), (QList<Documento>{{7, "C:/docs/7.pdf"}, {8, ""}}));
        SQLite::Database db(dir.path("base/bases/ABC_2020.db").toStdString());
        QCOMPARE(index_list(db).size(), 3);
    }

    // The column is declared INTEGER, so SQLite converts the text "2020" to the number 2020 when
    // storing it. Both rows therefore end up with the same value and type, however the year was
    // bound.
    void text_and_integer_years_select_the_same_rows()
    {
        DataDir dir;
        auto conn = open_entity_year_db("ABC", "2020");
        // A row written with the year bound as an integer, the way other tools may write it.
        SQLite::Statement insert(conn->db(), "INSERT INTO documentos (codigo_entidade, exercicio, mes, diario,"
                                             " numero_doc, loc_url) VALUES ('ABC', ?, '03', '12', 5, 'int')");
        insert.bind(1, 2020);
        insert.exec();
        conn->insert_doc({abc_2020, 6}, "text");
        QCOMPARE(conn->select_docs(abc_2020), (QList<Documento>{{5, "int"}, {6, "text"}}));
        QCOMPARE(conn->db().execAndGet("SELECT count(*) FROM documentos WHERE exercicio = 2020").getInt(), 2);
        QCOMPARE(conn->db().execAndGet("SELECT count(*) FROM documentos WHERE typeof(exercicio) = 'integer'").getInt(),
                 2);
    }

    void records_by_key()
    {
        DataDir dir;
        auto conn = open_entity_year_db("ABC", "2020");
        conn->insert_doc({abc_2020, 30}, "c");
        conn->insert_doc({abc_2020, 4}, "a");
        // A key may be stored more than once, as no index is unique. The next two rows differ from
        // the group only in journal and in year, and must stay out of everything done to it.
        conn->insert_doc({abc_2020, 4}, "b");
        conn->insert_doc({{"ABC", "2020", "03", "13"}, 4}, "other journal");
        conn->insert_doc({{"ABC", "2021", "03", "12"}, 4}, "other year");
        // Rows come back by number, not as text, which would put 30 before 4. Equal numbers keep
        // the order in which they were inserted.
        QCOMPARE(conn->select_docs(abc_2020), (QList<Documento>{{4, "a"}, {4, "b"}, {30, "c"}}));

        // With a repeated key, the location of the first row is returned. A missing key gives
        // nullopt, which is distinct from a stored empty location.
        QCOMPARE(conn->find_doc_location({abc_2020, 4}), std::optional<QString>("a"));
        QCOMPARE(conn->find_doc_location({abc_2020, 5}), std::nullopt);

        conn->update_doc_location({abc_2020, 4}, "new");
        QCOMPARE(conn->select_docs(abc_2020), (QList<Documento>{{4, "new"}, {4, "new"}, {30, "c"}}));

        // Renumbering 30 to 4 gives three rows with the same key, and the delete then removes all
        // three. Of the five rows inserted, the two from the other journal and the other year
        // remain.
        conn->update_doc(abc_2020, 30, 4, "renumbered");
        QCOMPARE(conn->select_docs(abc_2020).size(), 3);
        conn->delete_doc({abc_2020, 4});
        QVERIFY(conn->select_docs(abc_2020).isEmpty());
        QCOMPARE(conn->db().execAndGet("SELECT count(*) FROM documentos").getInt(), 2);
    }

    void merging_a_record()
    {
        DataDir dir;
        auto conn = open_entity_year_db("ABC", "2020");
        using F = BaseDocumentos::Fusao;
        // The sequence walks through the outcomes: a new key is inserted even with an empty
        // location, a different location updates it, an empty one never erases a stored one, and
        // an equal one changes nothing.
        QCOMPARE(conn->merge_doc_location({abc_2020, 1234}, ""), F::Inserido);
        QCOMPARE(conn->merge_doc_location({abc_2020, 1234}, "C:/a.pdf"), F::Atualizado);
        QCOMPARE(conn->merge_doc_location({abc_2020, 1234}, ""), F::Inalterado);
        QCOMPARE(conn->merge_doc_location({abc_2020, 1234}, "C:/a.pdf"), F::Inalterado);
        QCOMPARE(conn->select_docs(abc_2020), (QList<Documento>{{1234, "C:/a.pdf"}}));

        // With the key stored twice, the first row decides, and an update reaches both.
        conn->insert_doc({abc_2020, 5}, "first");
        conn->insert_doc({abc_2020, 5}, "second");
        QCOMPARE(conn->merge_doc_location({abc_2020, 5}, "first"), F::Inalterado);
        QCOMPARE(conn->merge_doc_location({abc_2020, 5}, "third"), F::Atualizado);
        QCOMPARE(conn->select_docs(abc_2020), (QList<Documento>{{5, "third"}, {5, "third"}, {1234, "C:/a.pdf"}}));

        // A refused merge leaves no transaction open behind it.
        QVERIFY_THROWS_EXCEPTION(FalhaArmazem, conn->merge_doc_location({abc_2020, 0}, "x"));
        // SQLite returns nonzero here only when no transaction is open. One left behind would keep
        // the write lock and take the next merge into itself.
        QVERIFY(sqlite3_get_autocommit(conn->db().getHandle()) != 0);
        QCOMPARE(conn->merge_doc_location({abc_2020, 6}, "six"), F::Inserido);
        // Counting through a separate connection proves that the merge was committed. Reading
        // through conn would also show a row that was still pending.
        QCOMPARE(SQLite::Database(db_file_path("ABC", "2020").toStdString())
                     .execAndGet("SELECT count(*) FROM documentos WHERE numero_doc = 6")
                     .getInt(),
                 1);
    }

    void null_location_reads_as_empty()
    {
        DataDir dir;
        auto conn = open_entity_year_db("ABC", "2020");
        // The location column is left out, so it is stored as NULL. The row must still be found,
        // with an empty location, and not be reported as missing.
        conn->db().exec("INSERT INTO documentos (codigo_entidade, exercicio, mes, diario, numero_doc)"
                        " VALUES ('ABC', 2020, '03', '12', 9)");
        QCOMPARE(conn->find_doc_location({abc_2020, 9}), std::optional<QString>(""));
        QCOMPARE(conn->select_docs(abc_2020), (QList<Documento>{{9, ""}}));
    }

    void values_are_bound_not_pasted()
    {
        DataDir dir;
        auto conn = open_entity_year_db("O'B", "2020");
        // The month carries a quote and a whole SQL statement. Pasted into the query text it would
        // end the string early, while bound it is only an odd value that must come back by the
        // same key.
        const GrupoDocumentos group{"O'B", "2020", "01'); DROP TABLE documentos; --", "01"};
        conn->insert_doc({group, 1}, "x' OR '1'='1");
        QCOMPARE(conn->select_docs(group), (QList<Documento>{{1, "x' OR '1'='1"}}));
    }

    // The accepted numbers run from 1 to 999999. The rows take the nearest value outside each end
    // and a negative one.
    void check_constraint_refuses_out_of_range_numbers_data()
    {
        QTest::addColumn<qint64>("numero");
        QTest::newRow("0") << qint64(0);
        QTest::newRow("1000000") << qint64(1000000);
        QTest::newRow("-1") << qint64(-1);
    }
    void check_constraint_refuses_out_of_range_numbers()
    {
        QFETCH(qint64, numero);
        DataDir dir;
        auto conn = open_entity_year_db("ABC", "2020");
        // Row 1 must exist for the update below to be refused, since an update that matches no row
        // never evaluates the constraint.
        conn->insert_doc({abc_2020, 1}, "");
        QVERIFY_THROWS_EXCEPTION(FalhaArmazem, conn->insert_doc({abc_2020, numero}, ""));
        QVERIFY_THROWS_EXCEPTION(FalhaArmazem, conn->update_doc(abc_2020, 1, numero, ""));
        // The connection goes on working after a refusal.
        conn->insert_doc({abc_2020, 999999}, "");
        QCOMPARE(conn->select_docs(abc_2020), (QList<Documento>{{1, ""}, {999999, ""}}));
    }

    void codes_that_cannot_name_a_file_are_refused_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::newRow("slash") << QStringLiteral("A/B");
        QTest::newRow("backslash") << QStringLiteral("A\\B");
        QTest::newRow("colon") << QStringLiteral("C:X");
        QTest::newRow("parent folder") << QStringLiteral("../X");
        // The explicit length of 4 keeps the embedded NUL and the C after it. Without it the
        // conversion would stop at "AB", an ordinary code.
        QTest::newRow("nul") << QString::fromUtf16(u"AB\0C", 4);
    }
    void codes_that_cannot_name_a_file_are_refused()
    {
        QFETCH(QString, codigo);
        DataDir dir;
        QVERIFY_THROWS_EXCEPTION(CodigoRecusado, open_entity_year_db(codigo, "2020"));
        // The refusal must come before anything is created. The second check looks one folder up,
        // where the code "../X" would have put its file.
        QVERIFY(QDir(BASES_DIR).isEmpty());
        QCOMPARE(QDir(BASE_DIR).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"bases"});
    }

    void file_that_is_not_a_database_fails_with_its_text()
    {
        DataDir dir;
        // A full page of "x" lacks the header that SQLite files begin with, so SQLite itself
        // reports that the file is not a database. The bytes are compared at the end because a
        // failed open must not alter a file that may belong to something else.
        const QByteArray junk(4096, 'x');
        write_bytes(db_file_path("ABC", "2020"), junk);
        try {
            open_entity_year_db("ABC", "2020");
            QFAIL("opened a file that is not a database");
        } catch (const FalhaArmazem &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("file is not a database"));
            QCOMPARE(e.tipo(), TipoFalha::NaoEBaseDeDados);
            QCOMPARE(e.ficheiro(), db_file_path("ABC", "2020"));
        }
        QCOMPARE(read_bytes(db_file_path("ABC", "2020")), junk);
    }

    void lock_held_elsewhere_is_waited_for()
    {
        DataDir dir;
        auto conn = open_entity_year_db("ABC", "2020");
        SQLite::Database other(db_file_path("ABC", "2020").toStdString(), SQLite::OPEN_READWRITE);
        // BEGIN IMMEDIATE takes the write lock at once, without needing to change a row.
        other.exec("BEGIN IMMEDIATE");
        QElapsedTimer timer;
        timer.start();
        try {
            conn->insert_doc({abc_2020, 1}, "");
            QFAIL("wrote past another connection's lock");
        } catch (const FalhaArmazem &e) {
            QCOMPARE(e.tipo(), TipoFalha::Bloqueado);
        }
        // Only a lower bound is checked: the insert must keep trying for about five seconds before
        // giving up, and a slow machine may take longer.
        QVERIFY(timer.elapsed() >= 4900);
        // Reads go on while the other connection writes.
        QVERIFY(conn->select_docs(abc_2020).isEmpty());
        other.exec("COMMIT");
        // The same connection must be able to write once the lock is released. Finding exactly one
        // row afterwards shows that the refused insert left nothing behind.
        conn->insert_doc({abc_2020, 1}, "");
        QCOMPARE(conn->select_docs(abc_2020).size(), 1);
    }

    void committed_row_survives_a_killed_program()
    {
        DataDir dir;
        QProcess helper;
        // The helper sets its data paths under the root it is given, so it writes to the same
        // database that this test opens afterwards. It files the document under month 01 and
        // journal 01, hence the key used in the search below.
        helper.start(STORE_HELPER, {dir.root.path(), "insert-and-die", "ABC", "2020", "77", "//srv/docs/77.pdf"});
        QVERIFY(helper.waitForFinished(30000));
        // A helper that failed would return an exit code and count as a normal exit. A crash shows
        // that it got past the insert and killed itself.
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        // The helper died without closing its connection, so the row may exist only in the
        // write-ahead log. Opening the database again has to recover it from there.
        auto conn = open_entity_year_db("ABC", "2020");
        QCOMPARE(conn->find_doc_location({{"ABC", "2020", "01", "01"}, 77}),
                 std::optional<QString>("//srv/docs/77.pdf"));
        QCOMPARE(row_count(db_file_path("ABC", "2020")), 1);
    }
};

// Runs the tests with a QCoreApplication and no display. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstBaseDocumentos)
#include "tst_base_documentos.moc"
