// SPDX-License-Identifier: GPL-3.0-or-later
// The administrators' program as a process: a copy taken while the programs write, putting it back, the check.
#include "caminhos.h"
#include "data_dir.h"
#include "escritorio.h"
#include "processo.h"
#include "registo_entidades.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

#include <memory>
#include <vector>

// Runs the administrators' program as a separate process on a temporary installation and judges it
// by its exit code, its two output streams and what it leaves on disk. Data comes from the real
// importer, from a helper process or from bytes written straight to files, and rows are read back
// directly from SQLite, so the program's own report is not the only evidence. Each test builds its
// own Escritorio, whose folder goes away with it, so tests share no state and can run in any
// order. Qt Test runs a slot once for each row of the slot with the same name plus _data.
class TstAdmin : public QObject
{
    Q_OBJECT

private slots:
    void usage_in_portuguese()
    {
        Escritorio office;
        const Resultado help = office.run_admin({"--help"});
        QCOMPARE(help.code, 0);
        QVERIFY(text_of(help.out).contains("Cartulo3_Admin copia DESTINO"));
        QVERIFY(text_of(help.out).contains("Cartulo3_Admin verificar"));
        // Help that was asked for goes to standard output with code 0; a call with no command is
        // an error, so the usage goes to standard error with code 1.
        const Resultado none = office.run_admin({});
        QCOMPARE(none.code, 1);
        QVERIFY(text_of(none.err).contains("Uso:"));
        const Resultado unknown = office.run_admin({"apagar"});
        QCOMPARE(unknown.code, 1);
        QVERIFY(text_of(unknown.err).startsWith("Comando desconhecido: apagar"));
        for (const char *other : {"-h", "/?"}) {
            const Resultado same = office.run_admin({other});
            QCOMPARE(same.code, 0);
            QCOMPARE(same.out, help.out);
        }
    }

    // The version, the licence and each library with the version this program runs with, read without a data folder.
    void version_names_the_licence_and_the_libraries()
    {
        Escritorio office;
        const Resultado r = office.run_admin({"versao"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.isEmpty());
        const QStringList lines = text_of(r.out).split('\n');
        // The pattern is anchored at both ends: "Cartulo 3.1" passes, while "Cartulo 3.1.2" or any
        // trailing word fails.
        QVERIFY2(QRegularExpression("^Cartulo \\d+\\.\\d+$").match(lines.value(0)).hasMatch(),
                 qPrintable(lines.value(0)));
        QVERIFY(lines.value(1).startsWith("Licença: GPL-3.0-or-later"));
        // qVersion and sqlite3_libversion answer for the libraries loaded in this test process, so
        // these comparisons hold only while the program under test loads the same ones.
        QVERIFY2(text_of(r.out).contains(QStringLiteral(" %1 (LGPL-3.0-only)\n").arg(qVersion())), r.out.constData());
        QVERIFY2(lines.contains(QStringLiteral("  SQLite %1 (domínio público)").arg(sqlite3_libversion())),
                 r.out.constData());
        QVERIFY(text_of(r.out).contains("  SQLiteCpp "));
        QVERIFY(text_of(r.out).contains("  JSON for Modern C++ (nlohmann-json) "));
    }

    // Arguments that fit no usage line of a verb: that verb's usage on standard error. Each line is also in the help.
    void wrong_arguments_give_the_verbs_usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("usage");
        const QString copia = "Cartulo3_Admin copia DESTINO";
        const QString repor = "Cartulo3_Admin repor ORIGEM [--sem-prova]";
        const QString verificar = "Cartulo3_Admin verificar";
        const QString substituir = "Cartulo3_Admin substituir ANTIGO NOVO [--entidade CODIGO] [--simular]";
        // The one usage here with two alternatives. The " | " between them is also the separator
        // the test splits on to look each one up in the help.
        const QString servidor = "Cartulo3_Admin servidor enviar | Cartulo3_Admin servidor trazer DESTINO";
        QTest::newRow("copia without destination") << QStringList{"copia"} << copia;
        QTest::newRow("copia with two") << QStringList{"copia", "a", "b"} << copia;
        QTest::newRow("repor without origin") << QStringList{"repor"} << repor;
        QTest::newRow("verificar with one") << QStringList{"verificar", "a"} << verificar;
        QTest::newRow("substituir with one") << QStringList{"substituir", "a"} << substituir;
        // The number of arguments is right here, but the old prefix is empty. Every location
        // begins with an empty string, so accepting it would select all documents.
        QTest::newRow("substituir from nothing") << QStringList{"substituir", "", "b"} << substituir;
        QTest::newRow("versao with one") << QStringList{"versao", "a"} << QString("Cartulo3_Admin versao");
        QTest::newRow("servidor alone") << QStringList{"servidor"} << servidor;
        QTest::newRow("servidor unknown") << QStringList{"servidor", "apagar"} << servidor;
        QTest::newRow("servidor enviar with one") << QStringList{"servidor", "enviar", "a"} << servidor;
        QTest::newRow("servidor trazer without") << QStringList{"servidor", "trazer"} << servidor;
    }

    void wrong_arguments_give_the_verbs_usage()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, usage);
        Escritorio office;
        const Resultado r = office.run_admin(args);
        QCOMPARE(r.code, 1);
        // Compared whole, so an extra line or a different prefix on standard error fails.
        QCOMPARE(text_of(r.err), "uso: " + usage + "\n");
        QVERIFY(r.out.isEmpty());
        const QString help = text_of(office.run_admin({"--help"}).out);
        // In the help a usage line is indented by two spaces and its description by six. The
        // servidor usage splits into "Cartulo3_Admin servidor enviar" and "Cartulo3_Admin servidor
        // trazer DESTINO"; the others have no " | " and are looked up as they are.
        for (const QString &line : usage.split(" | "))
            QVERIFY2(help.contains("\n  " + line + "\n      "), qPrintable(line));
    }

    // Two importers (one database shared between them) and a window filing document after document, while the
    // copy is taken: the copy passes the check, and each of its databases holds a prefix of what was committed.
    void copy_taken_while_programs_write_is_consistent()
    {
        Escritorio office;
        QByteArray a, b;
        // Row 1 goes to AAA in the first file and to CCC in the second; row 2 goes to BBB in both.
        // The shared BBB database gets 3000 rows from each importer, and their different months
        // and journals keep the keys from colliding.
        for (int i = 1; i <= 6000; ++i) {
            a += (i % 2 ? "AAA" : "BBB") + QByteArray(",Empresa,2021,1,1,") + QByteArray::number(i) + ",/a/" +
                 QByteArray::number(i) + ".pdf\n";
            b += (i % 2 ? "CCC" : "BBB") + QByteArray(",Empresa,2021,2,2,") + QByteArray::number(i) + ",/b/" +
                 QByteArray::number(i) + ".pdf\n";
        }
        write_bytes(office.path("a.csv"), a);
        write_bytes(office.path("b.csv"), b);
        // The helper below files as the window does, which registers an entity before it files under it.
        QVERIFY(QDir().mkpath(office.path("base")));
        write_bytes(office.path("base/entidades.json"), "[{\"codigo\": \"WIN\", \"nome\": \"Janela\"}]");
        // A QProcess can be neither copied nor moved, so the vector holds pointers.
        std::vector<std::unique_ptr<QProcess>> programs;
        for (const QString &file : {office.path("a.csv"), office.path("b.csv")}) {
            programs.push_back(std::make_unique<QProcess>());
            programs.back()->setProcessEnvironment(Instalacao::no_display());
            programs.back()->start(office.silent(), {"--batch", file});
        }
        programs.push_back(std::make_unique<QProcess>());
        programs.back()->start(STORE_HELPER, {office.root.path(), "file-one-by-one", "WIN", "2021", "300"});
        // Once every database has some rows.
        QTRY_VERIFY_WITH_TIMEOUT(databases(office.path("base")).size() == 4, 60000);
        // The four databases are AAA, BBB, CCC and WIN, all of 2021. A file can exist before it
        // has rows, so the writers get a little longer before the copy starts.
        QTest::qWait(300);
        const Resultado copy = office.run_admin({"copia", office.path("copias")});
        // Counted before the loop below waits for the programs. The number is only reported, not
        // checked, because how many are still busy depends on the machine's speed.
        int still_running = 0;
        for (const auto &program : programs)
            still_running += program->state() != QProcess::NotRunning;
        for (const auto &program : programs) {
            // waitForFinished returns false for a process that has already ended, so the state has
            // to be asked first.
            QVERIFY(program->state() == QProcess::NotRunning || program->waitForFinished(120000));
            QCOMPARE(program->exitCode(), 0);
        }
        // The copy's result is looked at only once the writers have ended: a failed check returns
        // from the test at once, which would destroy the QProcess objects with their programs
        // still running.
        QVERIFY2(copy.code == 0, copy.err.constData());
        const QStringList made = QDir(office.path("copias")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // One folder exactly: a second one, such as a working folder left behind, would fail here.
        QCOMPARE(made.size(), 1);
        QVERIFY(made.first().startsWith("cartulo-copia-"));
        const QString copied = office.path("copias/" + made.first());
        QVERIFY(text_of(copy.out).startsWith("Cópia feita em " + QDir::toNativeSeparators(copied) + ": "));
        qInfo("%d of the 3 programs were still writing when the copy ended", still_running);

        // Checked as a data folder of its own.
        Escritorio restored;
        // The rename needs a free target, and a new Escritorio has only its Admin and Silent
        // folders. After this line the copy is no longer under the first office.
        QVERIFY(QDir().rename(copied, restored.path("base")));
        const Resultado check = restored.run_admin({"verificar"});
        QVERIFY2(check.code == 0, check.err.constData());
        QCOMPARE(databases(restored.path("base")), databases(office.path("base")));
        for (const QString &name : databases(office.path("base"))) {
            // Some rows were committed after the copy, so the live database is read only up to the
            // copy's highest id. If that is 120, rows 1 to 120 must be identical on both sides; a
            // copy with no rows gives 0, which selects none.
            const QString in_copy = restored.path("base/bases/" + name);
            // Rows are committed in the order of their ids: the copy holds them all up to one of them.
            QCOMPARE(rows_of(in_copy), rows_of(office.path("base/bases/" + name), max_id(in_copy)));
            // SQLite can keep committed pages in a -wal file until they are moved into the
            // database, so a copied database has to be complete without one beside it.
            QVERIFY(!QFileInfo::exists(in_copy + "-wal"));
        }
        QCOMPARE(read_bytes(restored.path("base/entidades.json")).isEmpty(), false);
    }

    void copy_is_refused_inside_the_data_folder()
    {
        Escritorio office;
        // Only the data folder is made here, not the destination, so the last check shows that the
        // refusal comes before anything is created.
        QDir().mkpath(office.path("base/bases"));
        const Resultado r = office.run_admin({"copia", office.path("base/copias")});
        QCOMPARE(r.code, 1);
        QVERIFY(text_of(r.err).startsWith("A cópia não pode ficar dentro da pasta de dados"));
        QVERIFY(!QFileInfo::exists(office.path("base/copias")));
    }

    // A copy put back: into an empty data folder it is copied; over data, that data is set aside first, whole.
    void a_copy_comes_back_and_the_data_it_replaces_is_kept()
    {
        Escritorio office;
        write_bytes(office.path("um.csv"), "ABC,Empresa,2021,1,1,1,/a/1.pdf\nABC,Empresa,2021,1,1,2,/a/2.pdf\n");
        // One QProcess serves both imports. It can't start again while it is running, so each
        // start is followed by a wait for the end.
        QProcess import;
        import.start(office.silent(), {"--batch", office.path("um.csv")});
        QVERIFY(import.waitForFinished(60000));
        QCOMPARE(office.run_admin({"copia", office.path("copias")}).code, 0);
        const QString copy =
            office.path("copias/") + QDir(office.path("copias")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).first();
        const QStringList before = rows_of(office.path("base/bases/ABC_2021.db"));
        const QByteArray registry = read_bytes(office.path("base/entidades.json"));

        // The second import adds a database for XYZ and gives ABC's document 1 a new location,
        // leaving document 2 alone. Putting the copy back therefore has both a file to remove and
        // a row to revert.
        write_bytes(office.path("dois.csv"), "XYZ,Outra,2021,1,1,9,/x/9.pdf\nABC,Empresa,2021,1,1,1,/a/novo.pdf\n");
        import.start(office.silent(), {"--batch", office.path("dois.csv")});
        QVERIFY(import.waitForFinished(60000));
        const QStringList changed = rows_of(office.path("base/bases/ABC_2021.db"));
        // Without a real difference the comparisons after the restore would pass even if it did
        // nothing.
        QVERIFY(changed != before);

        const Resultado r = office.run_admin({"repor", copy});
        QVERIFY2(r.code == 0, r.err.constData());
        QCOMPARE(rows_of(office.path("base/bases/ABC_2021.db")), before);
        QCOMPARE(read_bytes(office.path("base/entidades.json")), registry);
        // XYZ_2021.db is not in the copy and has to be gone: the restore replaces the whole set of
        // databases and does not merge file by file.
        QCOMPARE(databases(office.path("base")), QStringList{"ABC_2021.db"});
        // The replaced data is set aside next to the data folder, in the installation's root, and
        // not inside it.
        const QStringList aside = QDir(office.root.path()).entryList({"base-antes-de-repor-*"}, QDir::Dirs);
        QCOMPARE(aside.size(), 1);
        QVERIFY(text_of(r.out).contains(QDir::toNativeSeparators(office.path(aside.first()))));
        QCOMPARE(rows_of(office.path(aside.first() + "/bases/ABC_2021.db")), changed);
        QCOMPARE(databases(office.path(aside.first())), (QStringList{"ABC_2021.db", "XYZ_2021.db"}));

        // Into an empty data folder: nothing to set aside.
        Escritorio empty;
        // This office has never run a program, so it has no base folder at all and the restore has
        // to create it.
        const Resultado into_empty = empty.run_admin({"repor", copy});
        QCOMPARE(into_empty.code, 0);
        QCOMPARE(rows_of(empty.path("base/bases/ABC_2021.db")), before);
        QVERIFY(QDir(empty.root.path()).entryList({"base-antes-de-repor-*"}, QDir::Dirs).isEmpty());
    }

    void putting_back_is_refused_while_a_program_uses_a_database()
    {
        Escritorio office;
        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CARTULO_TEST_JOURNAL", "wal");
        holder.setProcessEnvironment(env);
        holder.start(STORE_HELPER, {office.root.path(), "hold", "ABC", "2021"});
        // The helper's first output is the signal to go on. Without this wait, repor could run
        // before the database is held, and the refusal would depend on timing.
        QVERIFY(holder.waitForReadyRead(30000));
        QDir().mkpath(office.path("copia/bases"));
        write_bytes(office.path("copia/entidades.json"), "[]");
        // A folder made by hand has no manifest: asked to go without, the data folder in use is what refuses it.
        const Resultado r = office.run_admin({"repor", office.path("copia"), "--sem-prova"});
        QCOMPARE(r.code, 1);
        QVERIFY2(text_of(r.err).startsWith("Outro programa está a usar " +
                                           QDir::toNativeSeparators(office.path("base/bases/ABC_2021.db"))),
                 r.err.constData());
        // The refusal has to come before any move: nothing was set aside and the database in use
        // is still in its place.
        QVERIFY(QDir(office.root.path()).entryList({"base-antes-de-repor-*"}, QDir::Dirs).isEmpty());
        QCOMPARE(databases(office.path("base")), QStringList{"ABC_2021.db"});
        // Closing its standard input is how the helper is told to let go and end. It has to be
        // gone before the next call, which must be refused for its own reason.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));

        // The Silent folder exists but holds only a program, so what is tested is the recognition
        // of a copy and not a missing path.
        const Resultado not_a_copy = office.run_admin({"repor", office.root.path() + "/Silent"});
        QCOMPARE(not_a_copy.code, 1);
        QVERIFY(text_of(not_a_copy.err).contains("não é uma cópia dos dados do Cartulo"));
    }

    // The check finds a damaged database, a registry that is not UTF-8 and rows filed under another name, one
    // line each, and changes nothing.
    // A sound folder is said so with what was checked, in the singular where there is one.
    void a_sound_folder_is_counted_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("contado");
        QTest::newRow("one of each") << QByteArray("ABC,Empresa,2021,1,1,1,/a/1.pdf\n")
                                     << "1 base de dados com 1 documento";
        // ABC's two documents share one database and XYZ's goes to another, giving 2 databases and
        // 3 documents. The second ABC row has no location and is still counted.
        QTest::newRow("several") << QByteArray("ABC,Empresa,2021,1,1,1,/a/1.pdf\nABC,Empresa,2021,1,1,2,\n"
                                               "XYZ,Outra,2022,1,1,1,/x/1.pdf\n")
                                 << "2 bases de dados com 3 documentos";
    }
    void a_sound_folder_is_counted()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, contado);
        Escritorio office;
        write_bytes(office.path("f.csv"), csv);
        QProcess import;
        import.start(office.silent(), {"--batch", office.path("f.csv")});
        QVERIFY(import.waitForFinished(60000));
        QCOMPARE(import.exitCode(), 0);
        const Resultado r = office.run_admin({"verificar"});
        QCOMPARE(r.code, 0);
        // The whole output is compared, so the counts, the folder's path and the final line break
        // are all fixed.
        QCOMPARE(text_of(r.out), "Sem problemas: " + contado + ", entidades e última sessão em " +
                                     QDir::toNativeSeparators(office.path("base")) + ".\n");
    }

    void the_check_names_every_problem_and_changes_nothing()
    {
        Escritorio office;
        write_bytes(office.path("f.csv"),
                    QByteArray("ABC,Empresa,2021,1,1,1,/a/1.pdf\nXYZ,Outra,2021,1,1,1,/x/1.pdf\n"));
        QProcess import;
        import.start(office.silent(), {"--batch", office.path("f.csv")});
        QVERIFY(import.waitForFinished(60000));
        // Adds documents 2 to 3000 to document 1. With names of 100 characters the database passes
        // 300 KB, so its middle lies far from the header and the damage falls on stored content.
        QByteArray rows;
        for (int i = 2; i <= 3000; ++i)
            rows += "ABC,Empresa,2021,1,1," + QByteArray::number(i) + ",/a/" + QByteArray(100, 'x') + ".pdf\n";
        write_bytes(office.path("g.csv"), rows);
        import.start(office.silent(), {"--batch", office.path("g.csv")});
        QVERIFY(import.waitForFinished(60000));
        // The folder passes before it is damaged, so whatever is reported later comes from the
        // changes below.
        QCOMPARE(office.run_admin({"verificar"}).code, 0);

        // Damage: pages in the middle of a database overwritten; a registry with a byte that is not UTF-8; a
        // database copied under another entity's name.
        const QString abc = office.path("base/bases/ABC_2021.db");
        QFile file(abc);
        // Opened for reading and writing because WriteOnly alone would empty the file, and the
        // damage must leave its size and its beginning as they were.
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(file.size() / 2);
        file.write(QByteArray(3000, '\x5a'));
        file.close();
        // The byte E3 is "ã" in Latin-1, but in UTF-8 it opens a sequence of three bytes, which
        // the "o" after it can't continue.
        write_bytes(office.path("base/entidades.json"), "[{\"codigo\": \"ABC\", \"nome\": \"Gest\xE3o\"}]");
        // The copied file's one row still carries the code XYZ while its name says QQQ, which is
        // why the message expected below counts 1.
        QVERIFY(QFile::copy(office.path("base/bases/XYZ_2021.db"), office.path("base/bases/QQQ_2021.db")));
        // Every file's bytes are kept by path, so that even a repair or a journal file left by the
        // check would show.
        QMap<QString, QByteArray> before;
        QDirIterator all(office.path("base"), QDir::Files, QDirIterator::Subdirectories);
        while (all.hasNext()) {
            const QString path = all.next();
            before.insert(path, read_bytes(path));
        }

        const Resultado r = office.run_admin({"verificar"});
        QCOMPARE(r.code, 1);
        const QStringList lines = text_of(r.err).split('\n', Qt::SkipEmptyParts);
        // The path is escaped because its dots and, on Windows, its backslashes have a meaning in
        // a regular expression. The words between the path and "danificado" are left open.
        QVERIFY2(!lines
                      .filter(QRegularExpression("^" + QRegularExpression::escape(QDir::toNativeSeparators(abc)) +
                                                 ": .*danificado"))
                      .isEmpty(),
                 r.err.constData());
        QVERIFY(lines.contains(QDir::toNativeSeparators(office.path("base/entidades.json")) +
                               ": não é texto UTF-8 válido"));
        QVERIFY2(!lines
                      .filter(QDir::toNativeSeparators(office.path("base/bases/QQQ_2021.db")) +
                              ": 1 documentos têm outro código ou ano")
                      .isEmpty(),
                 r.err.constData());
        QVERIFY(lines.last().contains("problema(s) encontrado(s)"));
        QDirIterator after(office.path("base"), QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (after.hasNext()) {
            const QString path = after.next();
            files << path;
            // A path that was not there before gives an empty value, so a new file with content
            // fails here. The count after the loop catches files that vanished and new ones that
            // are empty.
            QVERIFY2(before.value(path) == read_bytes(path), qPrintable(path));
        }
        QCOMPARE(files.size(), before.size());
    }

    // Documents filed under a code no entity has are named, with the file and how many; a registry that begins
    // with a byte-order mark is read as the programs read it, and is no problem.
    void the_check_names_documents_of_codes_not_registered()
    {
        Escritorio office;
        write_bytes(office.path("f.csv"), QByteArray("ABC,Empresa,2021,1,1,1,/a/1.pdf\nXYZ,Outra,2021,1,1,1,/x/1.pdf\n"
                                                     "XYZ,Outra,2022,1,1,1,/x/2.pdf\nXYZ,Outra,2022,1,1,2,/x/3.pdf\n"));
        QProcess import;
        import.start(office.silent(), {"--batch", office.path("f.csv")});
        QVERIFY(import.waitForFinished(60000));
        QCOMPARE(import.exitCode(), 0);
        // The importer registers the entities it files under, so at this point both codes are
        // known and the check passes.
        QCOMPARE(office.run_admin({"verificar"}).code, 0);

        const QString registry = office.path("base/entidades.json");
        // The new registry leaves out XYZ and writes ABC in lower case. No line about ABC is
        // expected, so codes are matched without regard to case.
        write_bytes(registry, "\xEF\xBB\xBF[{\"codigo\": \"abc\", \"nome\": \"Empresa\"}]");
        const Resultado r = office.run_admin({"verificar"});
        QCOMPARE(r.code, 1);
        const QString native = QDir::toNativeSeparators(registry);
        QStringList lines = text_of(r.err).split('\n', Qt::SkipEmptyParts);
        // Taking the summary off leaves only the problem lines, which are then compared as a full
        // list: one for each database, in the order of their names, and nothing about the
        // byte-order mark.
        QVERIFY(lines.takeLast().contains("problema(s) encontrado(s)"));
        QCOMPARE(lines, (QStringList{
                            QDir::toNativeSeparators(office.path("base/bases/XYZ_2021.db")) +
                                ": 1 documentos têm o código XYZ, que não está registado em " + native,
                            QDir::toNativeSeparators(office.path("base/bases/XYZ_2022.db")) +
                                ": 2 documentos têm o código XYZ, que não está registado em " + native,
                        }));
    }

    // From the command line: counts with --simular and nothing changed; then the change, the undo file named with
    // the date and time in the data folder, and the real importer putting the old locations back from it.
    void replacing_paths_from_the_command_line()
    {
        Escritorio office;
        write_bytes(office.path("f.csv"), "ABC,Empresa,2020,1,1,1,\\\\srv\\arq\\1.pdf\n"
                                          "ABC,Empresa,2021,1,1,2,\\\\srv\\arq\\2.pdf\n"
                                          "XYZ,Outra,2020,1,1,3,\\\\srv\\arq\\3.pdf\n");
        QProcess import;
        import.start(office.silent(), {"--batch", office.path("f.csv")});
        QVERIFY(import.waitForFinished(60000));
        // Rows of all the databases, by file name and then by id. Because the id is part of each
        // row, a replacement that deleted and inserted documents again would show as a difference.
        const auto all_rows = [&] {
            QStringList rows;
            for (const QString &name : databases(office.path("base")))
                rows << rows_of(office.path("base/bases/" + name));
            return rows;
        };
        const QStringList before = all_rows();

        const Resultado simulated = office.run_admin({"substituir", "\\\\srv\\arq", "D:\\Arquivo", "--simular"});
        // The simulation covers both entities: all 3 documents match the old prefix, and none of
        // the new paths exists on this machine.
        QCOMPARE(simulated.code, 0);
        QCOMPARE(text_of(simulated.out),
                 QStringLiteral("3 documentos têm a localização a começar por \\\\srv\\arq; 0 dos "
                                "novos caminhos existem.\nNada foi alterado (--simular).\n"));
        QCOMPARE(all_rows(), before);
        QVERIFY(QDir(office.path("base")).entryList({"desfazer-*"}, QDir::Files).isEmpty());

        // The entity is given in lower case and still selects ABC. Its documents are in two
        // databases, 2020 and 2021, so one command has to change both and record them in a single
        // undo file.
        const Resultado one = office.run_admin({"substituir", "\\\\srv\\arq", "D:\\Arquivo", "--entidade", "abc"});
        QVERIFY2(one.code == 0, one.err.constData());
        const QStringList undo = QDir(office.path("base")).entryList({"desfazer-substituicao-*.csv"}, QDir::Files);
        QCOMPARE(undo.size(), 1);
        QVERIFY(QRegularExpression("^desfazer-substituicao-\\d{4}-\\d{2}-\\d{2}-\\d{6}\\.csv$")
                    .match(undo.first())
                    .hasMatch());
        QVERIFY(text_of(one.out).contains(QDir::toNativeSeparators(office.path("base/" + undo.first()))));
        QVERIFY(text_of(one.out).contains("Foram alteradas 2 localizações."));
        QVERIFY(all_rows().filter("D:\\Arquivo").size() == 2);
        // XYZ's document has the same old prefix, so it shows that --entidade limited the change.
        QVERIFY(all_rows().contains("1|XYZ|2020|01|01|3|\\\\srv\\arq\\3.pdf"));

        import.start(office.silent(), {"--batch", office.path("base/" + undo.first())});
        QVERIFY(import.waitForFinished(60000));
        QCOMPARE(import.exitCode(), 0);
        // The undo file is an ordinary import: its locations differ from the stored ones and
        // replace them, and the rows come back with their ids unchanged.
        QCOMPARE(all_rows(), before);

        const Resultado wrong = office.run_admin({"substituir", "so-um"});
        QCOMPARE(wrong.code, 1);
        QVERIFY(text_of(wrong.err).startsWith("uso: Cartulo3_Admin substituir"));

        // Once the folder names a server, the register is there: the files are not changed behind its back.
        write_bytes(office.path("base/servidor.json"), "{\"ligacao\": \"host=srv dbname=cartulo\"}");
        // From here on servidor.json is in the data folder, and its presence is what the remaining
        // refusals depend on. They name no reachable server, so none of them may need a connection
        // to be refused.
        const Resultado on_server = office.run_admin({"substituir", "D:\\Arquivo", "E:\\Arquivo"});
        QCOMPARE(on_server.code, 1);
        QVERIFY2(text_of(on_server.err).contains("nada foi alterado"), on_server.err.constData());
        QCOMPARE(all_rows(), before);
        // Copies and checks of the folder's files would pass for ones of the register: they are refused, naming
        // the server's own tool.
        for (const QStringList &comando : {QStringList{"copia", office.path("copias")}, QStringList{"verificar"},
                                           QStringList{"repor", office.path("copias")}}) {
            const Resultado recusado = office.run_admin(comando);
            QCOMPARE(recusado.code, 1);
            QVERIFY2(text_of(recusado.err).contains("pg_dump"), recusado.err.constData());
            QVERIFY(text_of(recusado.out).isEmpty());
        }
        // The copy was refused before its destination was made. The same path served as the origin
        // for repor, which was refused over the server and not over a folder that doesn't exist.
        QVERIFY(!QFileInfo::exists(office.path("copias")));
        QCOMPARE(all_rows(), before);
    }
};

// This main creates a QCoreApplication and needs no display. The .moc include after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstAdmin)
#include "tst_admin.moc"
