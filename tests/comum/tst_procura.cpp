// SPDX-License-Identifier: GPL-3.0-or-later
#include "base_documentos.h"
#include "caminhos.h"
#include "data_dir.h"
#include "ligacao.h"
#include "modo_diario.h"
#include "procura_ficheiros.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

namespace {

// One connection serves the whole list and closes on return, so in write-ahead mode no log stays
// behind when no one else has the year open. An empty list still opens the year's database, which
// one test uses to have it there before the writer starts.
void store(const QString &codigo, const QString &exercicio, const QString &mes, const QString &diario,
           const QList<Documento> &docs)
{
    auto conn = open_entity_year_db(codigo, exercicio);
    for (const Documento &doc : docs)
        conn->insert_doc({{codigo, exercicio, mes, diario}, doc.numero}, doc.loc_url);
}

// The documents found, as "year|month|journal|number|location".
QStringList found(const QString &codigo, const CriterioProcura &criterio)
{
    // A failure only warns here: the caller's comparison then fails through the missing rows.
    // Tests that expect failures call procurar_documentos themselves.
    const ResultadoProcura resultado = procurar_documentos(codigo, criterio);
    if (!resultado.falhas.isEmpty())
        qWarning("unexpected failure: %s", resultado.falhas.first().what());
    QStringList rows;
    // Rows stay in the order the search gave them, so comparing the lists checks the order as well
    // as the content.
    for (const DocumentoEncontrado &doc : resultado.documentos)
        rows << QStringList{doc.exercicio, doc.mes, doc.diario, QString::number(doc.numero), doc.loc_url}.join('|');
    return rows;
}

CriterioProcura by_location(const QString &parte)
{
    // The three values are the exact number (none here), the part of the location, and whether
    // only documents with missing local files are wanted.
    return {std::nullopt, parte, false};
}

// Every file in the databases folder with its size, so that a read that changed anything shows.
QStringList folder_state()
{
    // Sorting by name makes two snapshots comparable. The time in milliseconds shows a rewrite
    // that left the size as it was.
    QStringList state;
    for (const QFileInfo &file : QDir(BASES_DIR).entryInfoList(QDir::Files, QDir::Name))
        state << file.fileName() + ' ' + QString::number(file.size()) + ' ' +
                     file.lastModified().toString(Qt::ISODateWithMs);
    return state;
}

} // namespace

// Most tests fill a fresh data folder through store and compare what found returns. Those that
// need a journal mode set it before the first database is made, because the setting belongs to the
// whole process, and a scope guard puts it back. Where a second program must be writing,
// STORE_HELPER runs as a real process, so the locks are those between processes.
class TstProcura : public QObject
{
    Q_OBJECT

private slots:
    void searches_every_year_of_the_entity_only_in_order()
    {
        DataDir dir;
        // The years, months, journals and numbers are stored out of order, so the sorted result
        // cannot come from the order of insertion.
        store("ABC", "2021", "00", "00", {{5, "\\\\srv\\Faturas\\f5.pdf"}});
        store("ABC", "2020", "12", "03", {{9, "/arq/FATURA_9.pdf"}, {2, "/arq/fatura_2.pdf"}});
        store("ABC", "2020", "02", "10", {{7, "/arq/fatura_7.pdf"}});
        store("ABC", "2020", "02", "03", {{8, "/arq/fatura_8.pdf"}, {1, "/arq/recibo_1.pdf"}});
        // High values for year, month, journal and number: 2100 must sort last, and 999999 must
        // come back whole.
        store("ABC", "2100", "15", "99", {{999999, "http://faturas.example/x"}});
        // Other entities, one of them a code holding an underscore, and files that are not entity years.
        store("AB_C", "2020", "00", "00", {{1, "/arq/fatura_abc_underscore.pdf"}});
        // ABC_X and ABCD both begin with ABC, so a search that compared only the start of the file
        // name would bring their rows in.
        store("ABC_X", "2020", "00", "00", {{1, "/arq/fatura_x.pdf"}});
        store("ABCD", "2020", "00", "00", {{1, "/arq/fatura_d.pdf"}});
        // This name begins with ABC_ too but has no year after it, so the search is to add no row
        // for it.
        write_bytes(BASES_DIR + "/ABC_notas.db", "not a database");

        // The code is given in small letters and still finds ABC. The order is year, month,
        // journal, then number: in month 02, number 8 of journal 03 comes before number 7 of
        // journal 10. FATURA_9 matches whatever its case, and recibo_1 is left out.
        QCOMPARE(found("abc", by_location("fatura")),
                 (QStringList{"2020|02|03|8|/arq/fatura_8.pdf", "2020|02|10|7|/arq/fatura_7.pdf",
                              "2020|12|03|2|/arq/fatura_2.pdf", "2020|12|03|9|/arq/FATURA_9.pdf",
                              "2021|00|00|5|\\\\srv\\Faturas\\f5.pdf", "2100|15|99|999999|http://faturas.example/x"}));
        // The underscore inside the code must not be taken for the one before the year.
        QCOMPARE(found("AB_C", by_location("fatura")), (QStringList{"2020|00|00|1|/arq/fatura_abc_underscore.pdf"}));
        QCOMPARE(found("ABC", {2, {}, false}), (QStringList{"2020|12|03|2|/arq/fatura_2.pdf"}));
        // Both conditions must hold for the same document: number 8 exists, but its location is
        // fatura_8, so nothing is found.
        QCOMPARE(found("ABC", {8, "recibo", false}), QStringList());
        QCOMPARE(found("ABC", {1, "recibo", false}), (QStringList{"2020|02|03|1|/arq/recibo_1.pdf"}));
        // An entity with no database at all gives an empty list.
        QCOMPARE(found("XYZ", by_location("fatura")), QStringList());
    }

    // A code may begin with a dot, which makes its files hidden ones on Unix: they are searched all the same.
    void code_beginning_with_a_dot_is_found()
    {
        DataDir dir;
        store(".HID", "2020", "01", "01", {{1, "/a/oculto.pdf"}});
        QCOMPARE(found(".HID", by_location("oculto")), (QStringList{"2020|01|01|1|/a/oculto.pdf"}));
        // Reading a year and listing an entity's databases must reach the hidden file too, the
        // first of them with the code in small letters.
        QCOMPARE(documentos_do_ano(".hid", "2020").size(), 1);
        QCOMPARE(bases_da_entidade(".HID").size(), 1);
    }

    void number_is_exact()
    {
        DataDir dir;
        // Both 112 and 120 contain the digits 12 and must stay out, while the two documents that
        // share number 12 are both returned: a number may repeat within a journal.
        store("ABC", "2020", "00", "00", {{12, "a"}, {112, "b"}, {120, "c"}, {12, "d"}});
        QCOMPARE(found("ABC", {12, {}, false}), (QStringList{"2020|00|00|12|a", "2020|00|00|12|d"}));
    }

    void location_part_ignores_case_and_accents_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("part");
        QTest::addColumn<bool>("matches");
        // clang-format off
        QTest::newRow("ascii, other case")           << "C:/Docs/Fatura.PDF"         << "fatura.pdf"   << true;
        QTest::newRow("not there")                   << "C:/Docs/Fatura.PDF"         << "recibo"       << false;
        // SQLite's own LIKE and lower() fold only ASCII letters, so the accented and Greek rows
        // need a comparison that knows Unicode.
        QTest::newRow("accent, other case")          << "/arq/GESTÃO/x.pdf"          << "gestão"       << true;
        QTest::newRow("accent typed, none stored")   << "/arq/gestao/x.pdf"          << "gestão"       << true;
        QTest::newRow("no accent typed, one stored") << "/arq/gestão/x.pdf"          << "gestao"       << true;
        QTest::newRow("credito finds Crédito")       << "\\\\srv\\Crédito\\n1.pdf"  << "credito"      << true;
        QTest::newRow("ACAO finds ação")             << "/arq/ação/x.pdf"            << "ACAO"         << true;
        // Here ç and ã are stored as a plain letter followed by a combining mark, two code points
        // each, while the part typed has them as one. The two spellings must compare equal.
        QTest::newRow("accent decomposed in store")  << "/arq/ac\u0327a\u0303o/x.pdf"  << "ação"       << true;
        // Dropping the accent turns ç into c, never into s: caça becomes caca, which does not
        // contain cassa.
        QTest::newRow("other letters stay apart")    << "/arq/caça/x.pdf"            << "cassa"        << false;
        QTest::newRow("Greek, other case")           << "/arq/ΑΘΗΝΑ/x.pdf"           << "αθηνα"        << true;
        // The part is plain ASCII but the stored text is not, so a shortcut for ASCII parts must
        // still cope with accented locations.
        QTest::newRow("ascii part in accented text") << "/Ação/FATURA.pdf"           << "fatura"       << true;
        QTest::newRow("ascii part, accented, none")  << "/Ação/recibo.pdf"           << "fatura"       << false;
        QTest::newRow("cedilla")                     << "/arq/AÇORES"                << "açores"       << true;
        // The Kelvin sign and the long s lie outside ASCII yet fold to k and s, so a plain ASCII
        // part must find them: a location cannot be ruled out by its ASCII letters alone.
        QTest::newRow("kelvin sign folds to k")      << "/arq/\u212Ax"               << "kx"           << true;
        QTest::newRow("long s folds to s")           << "/arq/\u017Fim"              << "SIM"          << true;
        QTest::newRow("percent is literal")          << "/arq/100%/x"                << "0%/"          << true;
        // As a LIKE wildcard the underscore would stand for the b and a_ would match ab; taken
        // literally it does not. The next row shows that a real underscore is still found.
        QTest::newRow("underscore is literal")       << "/arq/ab/x"                  << "a_"           << false;
        QTest::newRow("underscore found")            << "/arq/a_b/x"                 << "A_B"          << true;
        // Backslashes are ordinary characters here, not escapes, and case is ignored around them.
        QTest::newRow("backslashes")                 << "\\\\servidor\\arquivo\\x.pdf" << "SERVIDOR\\ARQ" << true;
        QTest::newRow("line break inside")           << "/arq/a\nb"                  << "A\nB"         << true;
        // clang-format on
    }

    void location_part_ignores_case_and_accents()
    {
        QFETCH(QString, location);
        QFETCH(QString, part);
        QFETCH(bool, matches);
        DataDir dir;
        store("ABC", "2020", "00", "00", {{1, location}});
        // A single document is stored, so the count alone tells a match from none.
        QCOMPARE(found("ABC", by_location(part)).size(), matches ? 1 : 0);
    }

    void only_missing_local_files()
    {
        DataDir dir;
        const QString present = dir.path("presente.pdf");
        write_bytes(present, "%PDF");
        const QString gone_here = dir.path("apagado.pdf");
        // The folder itself is never made, unlike the one of the file before it, which exists
        // without the file. Both cases count as missing.
        const QString gone_folder = dir.path("pasta_que_saiu/doc.pdf");
        // Rows 4, 5 and 8 (web, empty, mail) have no local path, so they are never reported as
        // missing. Rows 6 and 7 give the present and the missing file as file URLs, and row 9
        // repeats row 3 with the system's own separators, which differ only on Windows.
        store("ABC", "2020", "00", "00",
              {{1, present},
               {2, gone_here},
               {3, gone_folder},
               {4, "http://exemplo.pt/doc.pdf"},
               {5, ""},
               {6, QUrl::fromLocalFile(present).toString()},
               {7, QUrl::fromLocalFile(gone_here).toString()},
               {8, "mailto:arquivo@exemplo.pt"},
               {9, QDir::toNativeSeparators(gone_folder)},
               {10, dir.path("pasta_que_saiu/outro.pdf")}});
        store("ABC", "2021", "00", "00", {{1, gone_here}, {2, present}});

        // Number 10 comes after 9, which shows that numbers sort as numbers and not as text. The
        // location is returned as it was stored, a file URL included.
        QCOMPARE(found("ABC", {std::nullopt, {}, true}),
                 (QStringList{"2020|00|00|2|" + gone_here, "2020|00|00|3|" + gone_folder,
                              "2020|00|00|7|" + QUrl::fromLocalFile(gone_here).toString(),
                              "2020|00|00|9|" + QDir::toNativeSeparators(gone_folder),
                              "2020|00|00|10|" + dir.path("pasta_que_saiu/outro.pdf"), "2021|00|00|1|" + gone_here}));
        // The part of the location narrows the missing files: of the six, only outro.pdf has it.
        QCOMPARE(found("ABC", {std::nullopt, "outro", true}),
                 (QStringList{"2020|00|00|10|" + dir.path("pasta_que_saiu/outro.pdf")}));
        // Number 2 exists in both years, but the 2021 one points to the file that is there, so
        // only 2020's is returned.
        QCOMPARE(found("ABC", {2, {}, true}), (QStringList{"2020|00|00|2|" + gone_here}));
    }

    void local_path_of_a_location_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("path"); // a null text: not a local path
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("web") << "https://exemplo.pt/a" << QString();
        QTest::newRow("web, capitals") << "HTTP://EXEMPLO.PT/A" << QString();
        QTest::newRow("other scheme") << "ftp://exemplo.pt/a" << QString();
        QTest::newRow("mail") << "mailto:a@b.pt" << QString();
        // fromNativeSeparators turns backslashes into slashes on Windows and leaves the text alone
        // elsewhere, so the expected path is right on both.
        QTest::newRow("drive") << "C:\\Docs\\a.pdf" << QDir::fromNativeSeparators("C:\\Docs\\a.pdf");
        QTest::newRow("share") << "\\\\srv\\docs\\a.pdf" << QDir::fromNativeSeparators("\\\\srv\\docs\\a.pdf");
        QTest::newRow("absolute") << "/srv/docs/a.pdf"
                                  << "/srv/docs/a.pdf";
        // The %20 of the URL must come out as a space, or the file would be looked for under a
        // name it does not have.
        QTest::newRow("file url") << "file:///srv/docs/a%20b.pdf"
                                  << "/srv/docs/a b.pdf";
    }

    void local_path_of_a_location()
    {
        QFETCH(QString, location);
        QFETCH(QString, path);
        QCOMPARE(caminho_local(location).value_or(QString()), path);
        // QString compares a null text equal to an empty one, so the line above would accept an
        // empty path where none is expected. This one tells the two apart.
        QCOMPARE(caminho_local(location).has_value(), !path.isNull());
    }

    // The search only reads: no database file, log or schema appears, and nothing that is there changes.
    void reading_creates_and_changes_nothing_data()
    {
        QTest::addColumn<bool>("rollback");
        QTest::newRow("write-ahead log") << false;
        QTest::newRow("rollback journal (a shared folder)") << true;
    }

    void reading_creates_and_changes_nothing()
    {
        QFETCH(bool, rollback);
        DataDir dir;
        set_journal_mode_for_tests(rollback ? ModoDiario::Rollback : ModoDiario::Wal);
        // A failed check returns from the test at once, so the mode is put back by a guard; a
        // plain call at the end would be skipped and the mode would leak into the next tests.
        const auto restore = qScopeGuard([] { set_journal_mode_for_tests(std::nullopt); });
        store("ABC", "2020", "00", "00", {{1, "/a/fatura.pdf"}});
        store("ABC", "2021", "00", "00", {{1, "/a/fatura.pdf"}});
        write_bytes(BASES_DIR + "/ABC_2022.db", ""); // left by an opening that stopped before its schema
        // The snapshot is taken once the writers have closed. A log still lying there could be
        // folded in by the next close and look like a change made by the search.
        const QStringList before = folder_state();
        QVERIFY(before.filter("-wal").isEmpty());

        QCOMPARE(found("ABC", by_location("fatura")).size(), 2);
        // No file /a/fatura.pdf is expected on the machine, so both documents count as missing.
        // This path through the search must leave the folder alone too.
        QCOMPARE(found("ABC", {std::nullopt, {}, true}).size(), 2);
        // 2022 has a file with no table and 2023 has no file. Both give an empty list, and the
        // snapshot then shows that neither a schema nor a new file was made.
        QCOMPARE(documentos_do_ano("ABC", "2022"), QList<DocumentoEncontrado>());
        QCOMPARE(documentos_do_ano("ABC", "2023"), QList<DocumentoEncontrado>());
        QCOMPARE(folder_state(), before);
    }

    // While the other program has a database open (its log beside it), the search sees what it committed and
    // goes through that program's lock; the writer goes on writing afterwards.
    void reads_a_database_another_connection_writes()
    {
        DataDir dir;
        set_journal_mode_for_tests(ModoDiario::Wal);
        const auto restore = qScopeGuard([] { set_journal_mode_for_tests(std::nullopt); });
        // The connection stays open on purpose: closing it would fold the log into the database,
        // and the search would no longer have to read rows from the log.
        auto writer = open_entity_year_db("ABC", "2020");
        writer->insert_doc({{"ABC", "2020", "01", "02"}, 3}, "/a/fatura.pdf");
        QVERIFY(QFileInfo::exists(BASES_DIR + "/ABC_2020.db-wal"));

        QCOMPARE(found("ABC", by_location("FATURA")), (QStringList{"2020|01|02|3|/a/fatura.pdf"}));
        // Writing again straight after a search shows that the search kept no lock.
        writer->insert_doc({{"ABC", "2020", "01", "02"}, 4}, "/a/fatura_4.pdf");
        QCOMPARE(found("ABC", by_location("fatura")).size(), 2);
        // The log goes when the last connection closes, so its absence also shows that the
        // searches left none of theirs open.
        writer.reset();
        QVERIFY(!QFileInfo::exists(BASES_DIR + "/ABC_2020.db-wal"));
    }

    // Another program files document after document, while the register is read again and again: every search
    // and every reading of the year (what the export writes) is one whole committed state, numbers 1 to k each
    // once, never fewer than the reading before; and once all is done, no file is left beside the database.
    void every_read_is_one_committed_state_data()
    {
        QTest::addColumn<bool>("rollback");
        QTest::addColumn<bool>("keeps_connection");
        QTest::addColumn<bool>("exporta");
        // Two journal modes, two kinds of writer and two ways of reading make eight rows.
        for (const bool rollback : {false, true}) {
            for (const bool keeps : {true, false}) {
                for (const bool exp : {false, true}) {
                    QTest::addRow("%s, writer %s, %s", rollback ? "rollback journal" : "write-ahead log",
                                  keeps ? "keeps its connection" : "reopens", exp ? "export" : "search")
                        << rollback << keeps << exp;
                }
            }
        }
    }

    void every_read_is_one_committed_state()
    {
        QFETCH(bool, rollback);
        QFETCH(bool, keeps_connection);
        QFETCH(bool, exporta);
        DataDir dir;
        set_journal_mode_for_tests(rollback ? ModoDiario::Rollback : ModoDiario::Wal);
        const auto restore = qScopeGuard([] { set_journal_mode_for_tests(std::nullopt); });
        // Nothing is filed, but the year's database is there before the writer starts, so the
        // first reading has something to open.
        store("ABC", "2020", "01", "01", {});
        const int rows = 600;
        QProcess writer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The mode set above holds in this process only; the helper is told its own through the
        // environment. The two must agree, or one side would try to switch the journal the other
        // is using.
        env.insert("CARTULO_TEST_JOURNAL", rollback ? "rollback" : "wal");
        writer.setProcessEnvironment(env);
        writer.start(STORE_HELPER, {dir.root.path(), keeps_connection ? "file-on-one" : "file-one-by-one", "ABC",
                                    "2020", QString::number(rows)});
        QVERIFY(writer.waitForStarted());
        writer.closeWriteChannel();
        // Reads the year the way the row asks and keeps only the numbers, in the order given. A
        // failed search gives a warning and no numbers from that year, which the checks below
        // catch once an earlier reading has seen any.
        const auto numbers = [&] {
            QList<qint64> found;
            if (exporta) {
                for (const DocumentoEncontrado &doc : documentos_do_ano("ABC", "2020"))
                    found.append(doc.numero);
            } else {
                const ResultadoProcura resultado = procurar_documentos("ABC", by_location("/a/"));
                if (!resultado.falhas.isEmpty())
                    qWarning("failure: %s", resultado.falhas.first().what());
                for (const DocumentoEncontrado &doc : resultado.documentos)
                    found.append(doc.numero);
            }
            return found;
        };
        qsizetype last = 0;
        int reads = 0;
        // The second condition ensures at least one reading, even if the writer ends before the
        // loop begins.
        while (writer.state() != QProcess::NotRunning || reads == 0) {
            const QList<qint64> found = numbers();
            // The writer only adds, so a count below the one before would mean that a committed
            // row had vanished.
            QVERIFY2(found.size() >= last, qPrintable(QString("%1 after %2").arg(found.size()).arg(last)));
            // The row at index i must hold number i + 1. With 1, 3 the check fails at index 1,
            // where 2 was due, so a gap, a repeat or a wrong order all show.
            for (qsizetype i = 0; i < found.size(); ++i)
                QVERIFY2(found[i] == i + 1, qPrintable(QString("row %1 is number %2").arg(i).arg(found[i])));
            last = found.size();
            ++reads;
            // No event loop runs here, so QProcess learns that the helper has ended only through a
            // call like this. The zero wait keeps the readings back to back; without the call the
            // loop would not end.
            writer.waitForFinished(0);
        }
        QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer.exitCode(), 0);
        // The last reading in the loop may have begun before the final commit, so the year is read
        // once more with the writer gone: all 600 must be there.
        QCOMPARE(numbers().size(), rows);
        // The exact list rules out -wal, -shm and -journal files alike.
        QCOMPARE(QDir(BASES_DIR).entryList(QDir::Files), QStringList{"ABC_2020.db"});
        qInfo("%d readings while the rows were filed", reads);
    }

    // The reader is the last to close a database in write-ahead mode: it copies the log back and removes it.
    void a_read_that_outlives_the_writer_leaves_no_log()
    {
        DataDir dir;
        set_journal_mode_for_tests(ModoDiario::Wal);
        const auto restore = qScopeGuard([] { set_journal_mode_for_tests(std::nullopt); });
        auto writer = open_entity_year_db("ABC", "2020");
        for (int i = 1; i <= 50; ++i)
            writer->insert_doc({{"ABC", "2020", "01", "01"}, i}, "/a/fatura.pdf");
        // The rows are still in the log while the writer is open, so there is something to copy
        // back later.
        QVERIFY(QFileInfo(db_file_path("ABC", "2020") + "-wal").size() > 0);
        auto reader = abrir_leitura(db_file_path("ABC", "2020"));
        QVERIFY(reader);
        // The query makes the reader really use the log, not just hold the file open, and it must
        // count the 50 rows there.
        QCOMPARE(reader->execAndGet("SELECT count(*) FROM documentos").getInt(), 50);
        // With the reader still open this is not the last close, so copying the log back falls to
        // the reader.
        writer.reset();
        // The reader refuses to change rows, yet its close below must still be able to write the
        // log into the database.
        QVERIFY_THROWS_EXCEPTION(SQLite::Exception, reader->exec("DELETE FROM documentos"));
        reader.reset();
        QCOMPARE(QDir(BASES_DIR).entryList(QDir::Files), QStringList{"ABC_2020.db"});
        // Opened again with the log gone, the 50 rows can only come from the database file itself.
        QCOMPARE(open_entity_year_db("ABC", "2020")->select_docs({"ABC", "2020", "01", "01"}).size(), 50);
    }

    // A killed program left its journal in the rollback mode of a shared folder: the search rolls it back and
    // reads what was committed, instead of failing on it.
    void a_journal_left_by_a_killed_program_is_rolled_back_by_a_read()
    {
        DataDir dir;
        set_journal_mode_for_tests(ModoDiario::Rollback);
        const auto restore = qScopeGuard([] { set_journal_mode_for_tests(std::nullopt); });
        // The one committed row, which has to survive the rollback.
        store("ABC", "2020", "01", "01", {{1, "/a/committed.pdf"}});
        const QString journal = db_file_path("ABC", "2020") + "-journal";
        const QString kept = dir.path("journal");
        const QString torn = dir.path("torn.db");
        {
            // A transaction under way when its program died: the journal holds the pages it changed.
            SQLite::Database db(db_file_path("ABC", "2020").toStdString(), SQLite::OPEN_READWRITE);
            // With room for a single page, SQLite must spill changed pages into the database file
            // during the transaction. Otherwise they would stay in memory and the copied file
            // would not be torn.
            db.exec("PRAGMA cache_size = 1"); // changed pages go to the file before the commit
            db.exec("BEGIN");
            // The 398 rows, numbers 2 to 399, fill enough pages to force that spill.
            for (int i = 2; i < 400; ++i)
                db.exec("INSERT INTO documentos (codigo_entidade, exercicio, mes, diario, numero_doc, loc_url)"
                        " VALUES ('ABC', 2020, '01', '01', " + std::to_string(i) + ", '/a/torn.pdf')");
            QVERIFY(QFileInfo::exists(journal));
            // Both copies are made while the transaction is open: leaving the block closes the
            // connection, which rolls back and removes the journal.
            QVERIFY(QFile::copy(journal, kept));
            QVERIFY(QFile::copy(db_file_path("ABC", "2020"), torn));
        }
        // What the disk held at the moment of the kill: the changed file and its journal.
        QVERIFY(QFile::remove(db_file_path("ABC", "2020")));
        QVERIFY(QFile::copy(torn, db_file_path("ABC", "2020")));
        // SQLite looks for the journal beside the database, under the database's name with
        // -journal added, so the copy must bear exactly that name to be rolled back.
        QVERIFY(QFile::copy(kept, journal));
        // None of the torn rows may appear: the search has to restore the old pages before it
        // reads.
        QCOMPARE(found("ABC", by_location("/a/")), (QStringList{"2020|01|01|1|/a/committed.pdf"}));
        // The journal is removed once it has been played back, so its absence shows that the
        // database was restored on disk and not merely read around.
        QVERIFY(!QFileInfo::exists(db_file_path("ABC", "2020") + "-journal"));
    }

    // The window shows how far a search got, year by year, and stops it between two years.
    void an_unreadable_year_is_reported_and_the_others_searched_as_told()
    {
        DataDir dir;
        store("ABC", "2020", "00", "00", {{1, "/a/fatura.pdf"}});
        store("ABC", "2022", "00", "00", {{2, "/a/fatura.pdf"}});
        // Two 4096-byte blocks of the letter x: the SQLite header is missing, so the file has a
        // year's name but cannot be read as a database.
        write_bytes(BASES_DIR + "/ABC_2021.db", QByteArray(8192, 'x'));

        QStringList passos;
        // Keeps each step as text with two decimals, so that the fractions compare exactly.
        const auto contar = [&](const PassoAndamento &passo) {
            passos << QStringLiteral("%1 %2 %3").arg(passo.codigo, passo.exercicio).arg(passo.fracao, 0, 'f', 2);
        };
        const ResultadoProcura resultado = procurar_documentos("abc", by_location("fatura"), contar);
        QCOMPARE(resultado.documentos.size(), 2);
        QCOMPARE(resultado.falhas.size(), 1);
        QCOMPARE(resultado.falhas.first().tipo(), TipoFalha::NaoEBaseDeDados);
        QCOMPARE(resultado.falhas.first().ficheiro(), BASES_DIR + "/ABC_2021.db");
        // The file that could not be read must be left byte for byte as it was.
        QCOMPARE(read_bytes(BASES_DIR + "/ABC_2021.db"), QByteArray(8192, 'x'));
        // Each step is told before its year is read, as the share of years already done: 0 of 3, 1
        // of 3 and 2 of 3. The unreadable year counts like the others, and the code is reported in
        // capitals though it was given in small letters.
        QCOMPARE(passos, (QStringList{"ABC 2020 0.00", "ABC 2021 0.33", "ABC 2022 0.67"}));

        // A type known only to this test, so the exception caught below can only be the one the
        // callback threw.
        struct Parado
        {
        };
        passos.clear();
        // The callback stops the search by throwing, and the exception must reach the caller
        // unchanged, not be turned into one of the reported failures.
        QVERIFY_THROWS_EXCEPTION(Parado, procurar_documentos("ABC", by_location("fatura"), [&](const PassoAndamento &p) {
            contar(p);
            if (p.exercicio == "2021")
                throw Parado{};
        }));
        // No step for 2022: the search ended at the throw and did not go on to the next year.
        QCOMPARE(passos, (QStringList{"ABC 2020 0.00", "ABC 2021 0.33"}));
    }

    void no_databases_folder_finds_nothing()
    {
        DataDir dir;
        QVERIFY(QDir(BASES_DIR).removeRecursively());
        QCOMPARE(found("ABC", by_location("x")), QStringList());
        // Searching must not make the folder it failed to find.
        QVERIFY(!QFileInfo::exists(BASES_DIR));
        // A code with a slash is refused with an exception even when there is no folder to search,
        // so a bad code never passes for an empty result.
        QVERIFY_THROWS_EXCEPTION(CodigoRecusado, procurar_documentos("A/B", {}));
    }

    void whole_year_in_order()
    {
        DataDir dir;
        // Month 10 is stored before 02, and 9 before 1, so the order expected below has to come
        // from the reading.
        store("ABC", "2020", "10", "01", {{3, "c"}});
        store("ABC", "2020", "02", "01", {{9, "b"}, {1, ""}});
        store("ABC", "2021", "01", "01", {{1, "other year"}});
        QStringList rows;
        for (const DocumentoEncontrado &doc : documentos_do_ano("ABC", "2020"))
            rows << QStringList{doc.exercicio, doc.mes, doc.diario, QString::number(doc.numero), doc.loc_url}.join('|');
        // An empty location is still a document: its row ends in a bare separator. The document of
        // 2021 is absent, because only the year asked for is read.
        QCOMPARE(rows, (QStringList{"2020|02|01|1|", "2020|02|01|9|b", "2020|10|01|3|c"}));
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TstProcura)
#include "tst_procura.moc"
