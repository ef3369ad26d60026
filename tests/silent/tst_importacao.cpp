// SPDX-License-Identifier: GPL-3.0-or-later
#include "data_dir.h"
#include "processo.h"
#include "registo_entidades.h"

#include <QFileInfo>
#include <QTest>

#include <QTemporaryFile>

#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// Every row of a database file, as "code|year|month|journal|number|location", in the order stored.
QStringList db_rows(const QString &path)
{
    // SQLiteCpp opens read-only by default and throws when the file is missing. Returning a row
    // that no real record can equal turns that into an ordinary failed comparison that shows what
    // was found.
    if (!QFileInfo::exists(path))
        return {"(no file)"};
    SQLite::Database db(path.toStdString());
    // The storage class is selected as well as the value, because a year kept as the text "2020"
    // and one kept as the integer 2020 read the same through getString().
    SQLite::Statement query(db, "SELECT codigo_entidade, typeof(exercicio), exercicio, mes, diario, numero_doc,"
                                " loc_url FROM documentos ORDER BY id");
    QStringList rows;
    while (query.executeStep()) {
        QStringList row;
        for (int i = 0; i < 7; ++i) {
            // Column 1 is the storage class and is left out of the row, so a good record gives six
            // fields. When it is wrong a marker goes in after the code, and the row then matches
            // no expected string.
            if (i == 1) {
                if (query.getColumn(1).getString() != "integer")
                    row << "(year not stored as integer)";
                continue;
            }
            row << QString::fromStdString(query.getColumn(i).getString());
        }
        rows << row.join('|');
    }
    return rows;
}

// A finished importer's standard error, exit status and own peak resident set.
struct Medida
{
    QByteArray err;
    // Stays -1 unless the program ended by itself, so a run killed by a signal matches none of the
    // exit codes the tests expect.
    int code = -1;
    // Taken from ru_maxrss, which Linux counts in KiB. Where nothing is measured it is 0 and
    // passes whatever upper bound a test sets.
    long peak_kib = 0;
};

// Runs the program and measures its own peak resident set where the system tells it (0 elsewhere). On Unix the
// program gets at most 512 MB of data, far more than an import needs, so that a fault cannot take the machine's
// memory.
Medida run_measured(const QString &exe, const QStringList &args)
{
#ifdef Q_OS_UNIX
    // Standard error goes to a file and not to a pipe: the parent reads nothing until the program
    // has ended, and a full pipe would leave both waiting for each other.
    QTemporaryFile err_file;
    if (!err_file.open())
        return {};
    // These arrays own the characters that argv points into, so they must stay alive and unchanged
    // until execv. All of them are filled before the first pointer is taken, and the whole is
    // built before fork, which leaves the child nothing but system calls to make.
    QList<QByteArray> bytes{exe.toLocal8Bit()};
    for (const QString &arg : args)
        bytes << arg.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    // execv finds the end of the arguments by this null pointer, not by a count.
    argv.push_back(nullptr);
    const int err_fd = err_file.handle();
    const pid_t pid = fork();
    if (pid == 0) {
        // The program's standard output is thrown away, since the callers look at standard error,
        // exit code and memory only.
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        rlimit limit{};
        // Set in the child, between fork and execv, so the limit holds for the measured program,
        // which keeps it across execv, and not for the test process.
        limit.rlim_cur = limit.rlim_max = 512L * 1024 * 1024;
        setrlimit(RLIMIT_DATA, &limit);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves at once, without running the exit handlers
        // or flushing the buffers that the child has copied from the test process.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest peak among all the children waited for so far, and an earlier, bigger run would hide
    // this one.
    wait4(pid, &status, 0, &usage);
    Medida m;
    m.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m.peak_kib = usage.ru_maxrss;
    // The child wrote through a duplicate of this descriptor, and duplicates share one file
    // position, which now stands after the last byte written. Without going back to the start,
    // readAll() would find nothing.
    err_file.seek(0);
    m.err = err_file.readAll();
    return m;
#else
    QProcess process;
    process.start(exe, args);
    process.waitForFinished(120000);
    return {process.readAllStandardError(), process.exitCode(), 0};
#endif
}

// The messages hold accented letters. Decoded, they compare with the string literals character by
// character, and a failed QCOMPARE prints them legibly.
QString text_of(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

} // namespace

// Tests the importer from outside, as a program. Each test writes a CSV file into a fresh
// installation, runs the program on it and compares exit code, standard error, debug lines, stored
// rows and registry. The expected exit code is 0 when no record failed, even if some were skipped,
// 2 when a record or the registration of an entity failed, and 1 when the run was refused or
// reading stopped. Functions ending in _data supply the rows for the test of the same name.
class TstImportacao : public QObject
{
    Q_OBJECT

    Instalacao *silent = nullptr;

    // Writes the bytes unchanged, so that a test decides encoding, byte order mark and line ends
    // itself, and returns the full path to pass to the program.
    QString write_csv(const QString &name, const QByteArray &bytes)
    {
        const QString path = silent->path(name);
        write_bytes(path, bytes);
        return path;
    }
    QString db(const QString &name) const { return silent->path("base/bases/" + name); }
    QString registry() const { return silent->path("base/entidades.json"); }
    // A registry that does not parse comes back as an empty list, the same as one without
    // entities. Tests that must tell these apart compare the bytes or ask whether the file exists.
    QList<Entidade> load_registry() const
    {
        return parse_entidades(read_bytes(registry())).value_or(QList<Entidade>{});
    }

private slots:
    // Qt Test calls this before every test function and again for every data row, so no database
    // or registry passes from one run to the next. The folders are made here so that tests can put
    // files in them beforehand; a test that needs them missing removes them.
    void init()
    {
        silent = new Instalacao(SILENT_BINARY, "Silent");
        QDir().mkpath(silent->path("base/bases"));
    }
    // Qt Test calls this after a failed check too, so an early return from a test does not leave
    // its installation behind.
    void cleanup() { delete silent; }

    // "FILE" stands for a path that is not known yet: Qt Test runs the _data function once, before
    // init(), so there is no installation to write the file into. The test puts the real path in
    // its place.
    void arguments_choose_the_file_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("debug");
        QTest::newRow("--debug --batch file") << QStringList{"--debug", "--batch", "FILE"} << true;
        QTest::newRow("--BATCH file --debug") << QStringList{"--BATCH", "FILE", "--debug"} << true;
        QTest::newRow("file alone") << QStringList{"FILE"} << false;
        // The first argument that is not an option is the file, and nothing after it counts:
        // neither "--x" nor a second file name causes an error or is imported.
        QTest::newRow("arguments after the file are ignored") << QStringList{"FILE", "--x", "other.csv"} << false;
        QTest::newRow("--debug twice: the second stays an argument")
            << QStringList{"--debug", "FILE", "--debug"} << true;
    }
    void arguments_choose_the_file()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, debug);
        const QString file = write_csv("f.csv", "ABC,Empresa,2020,3,12,1234,loc\n");
        args.replaceInStrings("FILE", file);
        const Resultado r = silent->run(args);
        QCOMPARE(r.code, 0);
        QCOMPARE(text_of(r.err), QString());
        // Month and journal are stored as text of at least two digits: month "3" becomes "03",
        // while journal "12" stays as it is.
        QCOMPARE(db_rows(db("ABC_2020.db")), QStringList{"ABC|2020|03|12|1234|loc"});
        // With --debug the first line of standard output names the file that was chosen. Without
        // it a successful run prints nothing at all, which the other branch holds to.
        if (debug)
            QVERIFY(r.out.startsWith("DEBUG: process_csv chamado com: " + file.toUtf8() + "\n"));
        else
            QCOMPARE(text_of(r.out), QString());
    }

    void relative_name_is_found_beside_the_program()
    {
        write_csv("Silent/ao_lado.csv", "ABC,Empresa,2020,1,1,5,x\n");
        // The working directory is an empty folder, so the relative name cannot be found from
        // there. The import can succeed only by looking in the program's own folder.
        QTemporaryDir elsewhere;
        const Resultado r = silent->run({"ao_lado.csv"}, elsewhere.path());
        QCOMPARE(r.code, 0);
        QCOMPARE(db_rows(db("ABC_2020.db")), QStringList{"ABC|2020|01|01|5|x"});
    }

    void no_usable_file_asks_for_one_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no arguments") << QStringList{};
        QTest::newRow("file that exists nowhere") << QStringList{"nowhere.csv"};
        QTest::newRow("--batch alone") << QStringList{"--batch"};
        // An unknown option is not passed over: it stands where the file name should be, and the
        // good file after it is not used. The empty argument in the next row blocks its file in
        // the same way.
        QTest::newRow("unknown option first") << QStringList{"-x", "FILE"};
        QTest::newRow("empty first argument") << QStringList{"", "FILE"};
        QTest::newRow("--debug only") << QStringList{"--debug"};
    }
    void no_usable_file_asks_for_one()
    {
#ifdef Q_OS_WIN
        QSKIP("a Windows session always has a desktop, where the importer shows its file dialog");
#endif
        QFETCH(QStringList, args);
        const QString file = write_csv("f.csv", "ABC,Empresa,2020,3,12,1234,loc\n");
        args.replaceInStrings("FILE", file);
        // Without a display the file-open dialog cannot come up, and the program says so.
        const Resultado r = silent->run(args);
        // Asking for a file is no failure of the import, so the exit code is 0 and the message
        // goes to standard output. The missing database shows that the file given in second place
        // was not imported.
        QCOMPARE(r.code, 0);
        QCOMPARE(text_of(r.out), QStringLiteral("ERRO: não há ecrã onde mostrar a escolha do ficheiro.\n"));
        QVERIFY(!QFileInfo::exists(db("ABC_2020.db")));
    }

    // Follows one file through every outcome a record can have. Document 1234 is stored without a
    // location, gains one from the next record, where month "03" equals "3", and keeps it when a
    // third comes with none. Later records are skipped for a missing field, an empty code or a
    // number that is 0, 1000000, "12a" or empty; one fails on its month; and the last three meet
    // in a single document.
    void merge_with_debug_lines()
    {
        // An entity that the CSV does not mention must survive the rewriting of the registry, in
        // its place before the new ones.
        write_bytes(registry(), "[{\"codigo\": \"OLD\", \"nome\": \"Antiga\"}]");
        const QString file = write_csv("merge.csv", "codigo,nome,ano,mes,diario,numero,url\r\n"
                                                    "ABC,Empresa,2020,3,12,1234,\r\n"
                                                    "ABC,Outro Nome,2020,03,12,1234,C:\\Docs\\1234.pdf\r\n"
                                                    "ABC,,2020,3,12,1234,\r\n"
                                                    "abc,x,2020,13,1,7,\\\\srv\\a.pdf\r\n"
                                                    "ABC,x,2020,1,2,3\r\n"
                                                    "XYZ,Nova,2020,1,1,0,a\r\n"
                                                    "XYZ,Nova,2020,1,1,1000000,a\r\n"
                                                    "XYZ,Nova,2020,1,1,12a,a\r\n"
                                                    "XYZ,Nova,2020,1,1,,a\r\n"
                                                    ",Nova,2020,1,1,1,a\r\n"
                                                    "NEW,Nova Entidade,2020,x,1,5,a\r\n"
                                                    "NEW,Outro,\" 2020/2021 \",1,1,\u00A05\u00A0,a\r\n"
                                                    "NEW,Terceiro,2020/2021,1,1,5,b\r\n"
                                                    "NEW,Terceiro,2020/2021,1,1,5,b\r\n");
        const QString bases = QDir::toNativeSeparators(silent->path("base/bases"));
        const QChar sep = QDir::separator();
        const Resultado r = silent->run({"--debug", file});
        QCOMPARE(r.code, 2); // the record with month "x" failed
        // Each "linha" line shows the fields as read, with backslashes doubled and the no-break
        // space as \xa0. A skipped record, the heading line included, leaves that line alone,
        // while a failed one is followed by its reason. "base_path" comes only when a database is
        // opened, so the second and third ABC records have none.
        const QStringList expected{
            "DEBUG: process_csv chamado com: " + file,
            "DEBUG: ficheiro aberto como utf-8",
            "DEBUG: linha: ['codigo', 'nome', 'ano', 'mes', 'diario', 'numero', 'url']",
            "DEBUG: linha: ['ABC', 'Empresa', '2020', '3', '12', '1234', '']",
            "DEBUG: base_path = " + bases + sep + "ABC_2020.db",
            "DEBUG: linha: ['ABC', 'Outro Nome', '2020', '03', '12', '1234', 'C:\\\\Docs\\\\1234.pdf']",
            "DEBUG: linha: ['ABC', '', '2020', '3', '12', '1234', '']",
            "DEBUG: linha: ['abc', 'x', '2020', '13', '1', '7', '\\\\\\\\srv\\\\a.pdf']",
            "DEBUG: linha: ['ABC', 'x', '2020', '1', '2', '3']",
            "DEBUG: linha: ['XYZ', 'Nova', '2020', '1', '1', '0', 'a']",
            "DEBUG: linha: ['XYZ', 'Nova', '2020', '1', '1', '1000000', 'a']",
            "DEBUG: linha: ['XYZ', 'Nova', '2020', '1', '1', '12a', 'a']",
            "DEBUG: linha: ['XYZ', 'Nova', '2020', '1', '1', '', 'a']",
            "DEBUG: linha: ['', 'Nova', '2020', '1', '1', '1', 'a']",
            "DEBUG: linha: ['NEW', 'Nova Entidade', '2020', 'x', '1', '5', 'a']",
            "DEBUG: erro linha: mês sem algarismos: 'x'",
            "DEBUG: linha: ['NEW', 'Outro', ' 2020/2021 ', '1', '1', '\\xa05\\xa0', 'a']",
            "DEBUG: ano '2020/2021' lido como 20202021: só os algarismos contam",
            "DEBUG: base_path = " + bases + sep + "NEW_20202021.db",
            "DEBUG: linha: ['NEW', 'Terceiro', '2020/2021', '1', '1', '5', 'b']",
            "DEBUG: ano '2020/2021' lido como 20202021: só os algarismos contam",
            "DEBUG: linha: ['NEW', 'Terceiro', '2020/2021', '1', '1', '5', 'b']",
            "DEBUG: ano '2020/2021' lido como 20202021: só os algarismos contam",
            "DEBUG: entidades gravadas",
        };
        // The output ends in a line break, so split() gives one empty string more at the end.
        // Comparing the whole list also proves that no other line was printed.
        QCOMPARE(text_of(r.out).split('\n'), expected + QStringList{""});

        // Code "abc" went into the same database as "ABC", and month 13 was stored as it came: the
        // month is not checked against the calendar.
        QCOMPARE(db_rows(db("ABC_2020.db")),
                 (QStringList{"ABC|2020|03|12|1234|C:\\Docs\\1234.pdf", "ABC|2020|13|01|7|\\\\srv\\a.pdf"}));
        // The year field " 2020/2021 " gives the digits 20202021, in the file name as in the row.
        // Location "a" was replaced by "b", and the repeated last record changed nothing.
        QCOMPARE(db_rows(db("NEW_20202021.db")), QStringList{"NEW|20202021|01|01|5|b"});
        // A record that failed before its entity was registered does not name it; the next one does.
        QCOMPARE(read_bytes(registry()),
                 QByteArray("[\r\n    {\r\n        \"codigo\": \"OLD\",\r\n        \"nome\": \"Antiga\"\r\n    },\r\n"
                            "    {\r\n        \"codigo\": \"ABC\",\r\n        \"nome\": \"Empresa\"\r\n    },\r\n"
                            "    {\r\n        \"codigo\": \"NEW\",\r\n        \"nome\": \"Outro\"\r\n    }\r\n]"));
        // Every XYZ record was skipped for its number. A database is made only for a record that
        // gets as far as being stored, and the entity is not registered either.
        QVERIFY(!QFileInfo::exists(db("XYZ_2020.db")));
    }

    void outcomes_are_counted_and_failures_summarised_data()
    {
        QTest::addColumn<bool>("debug");
        QTest::newRow("without debug lines") << false;
        QTest::newRow("with debug lines") << true;
    }
    void outcomes_are_counted_and_failures_summarised()
    {
        QFETCH(bool, debug);
        write_bytes(registry(), "[{\"codigo\": \"ABC\", \"nome\": \"E\"}]");
        // 1024 letters do not begin with the SQLite file header, so SQLite refuses the file as
        // "not a database". It is there before the import, under the name that the JNK record
        // leads to.
        write_bytes(db("JNK_2020.db"), QByteArray(1024, 'j'));
        // The eight records, heading line included, give the totals below: "a" and the NEW record
        // are new, "b" updates, the empty location changes nothing, the heading and the two-field
        // record are invalid, and month "x" and the JNK record fail. That is 2 + 1 + 1 + 2 + 2 =
        // 8.
        const QString file = write_csv("mix.csv", "codigo,nome,ano,mes,diario,numero,url\n"
                                                  "ABC,E,2020,1,1,1,a\n"
                                                  "ABC,E,2020,1,1,1,b\n"
                                                  "ABC,E,2020,1,1,1,\n"
                                                  "ABC,E,2020,x,1,2,a\n"
                                                  "JNK,Junk,2020,1,1,1,a\n"
                                                  "NEW,Nova,2021,1,1,1,a\n"
                                                  "ABC,E\n");
        const Resultado r = silent->run(debug ? QStringList{"--debug", file} : QStringList{file});
        QCOMPARE(r.code, 2);
        const QString junk = QDir::toNativeSeparators(db("JNK_2020.db"));
        // When something failed, only the failures are listed with their reasons. The two invalid
        // records are counted but not explained, unlike in a run where skipping was all that went
        // wrong.
        QCOMPARE(text_of(r.err), "A importação terminou, mas nem tudo foi gravado.\n"
                                 "Registos lidos: 8\n"
                                 "Documentos novos: 2\n"
                                 "Localizações atualizadas: 1\n"
                                 "Sem alterações: 1\n"
                                 "Ignorados por serem inválidos: 2\n"
                                 "Falhados: 2\n"
                                 "Entidades adicionadas: 2\n"
                                 "Registo 5: mês sem algarismos: 'x'\n"
                                 "Registo 6: o ficheiro " +
                                     junk + " não é uma base de dados ou está danificado (file is not a database)\n");
        // Standard output keeps the debug lines alone.
        if (debug) {
            // As many line breaks as prefixes: no line goes without "DEBUG: ", so nothing of the
            // summary has slipped into standard output.
            QCOMPARE(r.out.count('\n'), r.out.count("DEBUG: "));
            QCOMPARE(r.out.count("DEBUG: erro linha: "), 2);
        } else {
            QCOMPARE(text_of(r.out), QString());
        }
        QCOMPARE(db_rows(db("ABC_2020.db")), QStringList{"ABC|2020|01|01|1|b"});
        QCOMPARE(db_rows(db("NEW_2021.db")), QStringList{"NEW|2021|01|01|1|a"});
        // JNK had no record stored, but its database cannot be read and may hold documents: it stays registered,
        // where the window will say what is wrong with it.
        QCOMPARE(load_registry(), (QList<Entidade>{{"ABC", "E"}, {"JNK", "Junk"}, {"NEW", "Nova"}}));
    }

    // A registry that does not read is no empty list: the import stores nothing (which records need their entity
    // registered cannot be known), says which file is wrong and how, and leaves it exactly as it was.
    void damaged_registry_stops_the_import_before_any_record_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("defeito");
        const QByteArray abc("{\"codigo\": \"ABC\", \"nome\": \"Empresa\"}");
        const QString text = QStringLiteral("[{\"codigo\": \"ABC\", \"nome\": \"Gestão\"}]");
        // utf16() gives two bytes for each unit in the byte order of the machine, which on a
        // little-endian one agrees with the FF FE mark put before it in the row below.
        const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        QTest::newRow("cut short") << "[" + abc + ",\r\n{\"codigo\": \"DE"
                                   << "termina a meio";
        QTest::newRow("UTF-16") << "\xFF\xFE" + utf16 << "está escrito em UTF-16, e não em UTF-8";
        // In UTF-8 the byte E3 opens a sequence of three and must be followed by continuation
        // bytes. The letter "o" is none, so the text cannot pass as UTF-8.
        QTest::newRow("code page 1252") << QByteArray("[{\"codigo\": \"ABC\", \"nome\": \"Gest\xE3o\"}]")
                                        << "não é texto UTF-8 válido";
        QTest::newRow("an object") << abc << "não é uma lista de entidades";
        // The position counts bytes from 1. The first list takes abc.size() + 2 bytes and the line
        // break 2 more, so the second "[" is byte abc.size() + 5; with the 36 bytes of abc that is
        // byte 41.
        QTest::newRow("a list and more")
            << "[" + abc + "]\r\n[" + abc + "]"
            << QStringLiteral("tem texto a mais depois do fim da lista (no byte %1)").arg(abc.size() + 5);
        QTest::newRow("a number among the entities")
            << "[" + abc + ", 5]"
            << "o elemento 2 não é uma entidade com \"codigo\" e \"nome\" em texto";
    }
    void damaged_registry_stops_the_import_before_any_record()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, defeito);
        write_bytes(registry(), bytes);
        // One entity that the damaged registries still name and one that they do not. Neither may
        // be stored, as the empty folder of databases shows at the end.
        const QString file = write_csv("f.csv", "ABC,Empresa,2020,1,1,1,a\nNEW,Nova,2020,1,1,1,b\n");
        const Resultado r = silent->run({"--batch", file});
        QCOMPARE(r.code, 1);
        QCOMPARE(text_of(r.err), "As entidades registadas não podem ser lidas, e nada foi importado: o ficheiro " +
                                     QDir::toNativeSeparators(registry()) + " está danificado (" + defeito +
                                     "). Repare o ficheiro ou reponha-o de uma cópia, e importe de novo.\n");
        QCOMPARE(text_of(r.out), QString());
        QCOMPARE(read_bytes(registry()), bytes);
        // Hidden entries are listed too, so that a lock, a temporary file or a copy left beside
        // the registry would also fail the comparison.
        QCOMPARE(QDir(silent->path("base")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"bases", "entidades.json"}));
        QVERIFY(QDir(silent->path("base/bases")).isEmpty());
    }

    void registry_with_a_byte_order_mark_is_read()
    {
        write_bytes(registry(), "\xEF\xBB\xBF[{\"codigo\": \"ABC\", \"nome\": \"Empresa\"}]");
        const QString file = write_csv("f.csv", "ABC,Outro,2020,1,1,1,a\nNEW,Nova,2020,1,1,1,b\n");
        const Resultado r = silent->run({"--batch", file});
        QCOMPARE(r.code, 0);
        QCOMPARE(text_of(r.err), QString());
        // The name already registered wins: ABC stays "Empresa" although the CSV calls it "Outro".
        // Had the mark made the registry unreadable, the run would have ended with exit code 1.
        QCOMPARE(load_registry(), (QList<Entidade>{{"ABC", "Empresa"}, {"NEW", "Nova"}}));
    }

    // Records skipped as invalid are no failure, but the run says how many there were and which.
    void skipped_records_are_counted_on_standard_error()
    {
        // A heading line gets no special treatment. It is record 1, and it is skipped because
        // "numero" is not a number, so the records of the file are counted from the heading on.
        const QString file = write_csv("f.csv", "codigo,nome,ano,mes,diario,numero,url\n"
                                                "ABC,E,2020,1,1,1,a\n"
                                                "ABC,E,2020,1,1,dois,b\n");
        const Resultado r = silent->run({"--batch", file});
        // Skipped records alone leave the exit code at 0, yet standard error is not empty. A
        // caller that looks at the code only learns nothing of them.
        QCOMPARE(r.code, 0);
        QCOMPARE(text_of(r.err), "A importação terminou, mas alguns registos foram ignorados por serem inválidos.\n"
                                 "Registos lidos: 3\n"
                                 "Documentos novos: 1\n"
                                 "Localizações atualizadas: 0\n"
                                 "Sem alterações: 0\n"
                                 "Ignorados por serem inválidos: 2\n"
                                 "Falhados: 0\n"
                                 "Entidades adicionadas: 1\n"
                                 "Registo 1: o número do documento não é um número: 'numero'\n"
                                 "Registo 3: o número do documento não é um número: 'dois'\n");
        QCOMPARE(db_rows(db("ABC_2020.db")), QStringList{"ABC|2020|01|01|1|a"});
    }

    // A year, month or journal is the integer of its digits, whatever else the field holds; what was passed over
    // is said.
    void fields_read_from_their_digits_are_said_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("database");
        QTest::newRow("a minus sign") << QByteArray("ABC,E,-1,1,1,1,a")
                                      << "DEBUG: ano '-1' lido como 1: só os algarismos contam"
                                      << "ABC_1.db";
        QTest::newRow("a letter after the year")
            << QByteArray("ABC,E,2024x,1,1,1,a") << "DEBUG: ano '2024x' lido como 2024: só os algarismos contam"
            << "ABC_2024.db";
        QTest::newRow("a month with a letter")
            << QByteArray("ABC,E,2024,m3,1,1,a") << "DEBUG: mês 'm3' lido como 3: só os algarismos contam"
            << "ABC_2024.db";
        // The leading zero of "03" is a digit like the others, so nothing was passed over and no
        // line is expected.
        QTest::newRow("digits only") << QByteArray("ABC,E,2024,03,1,1,a") << QString() << "ABC_2024.db";
    }
    void fields_read_from_their_digits_are_said()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, line);
        QFETCH(QString, database);
        const QString file = write_csv("f.csv", record + "\n");
        const Resultado r = silent->run({"--debug", "--batch", file});
        QCOMPARE(r.code, 0);
        const QStringList lines = text_of(r.out).split('\n');
        QCOMPARE(lines.filter("só os algarismos contam"), line.isEmpty() ? QStringList{} : QStringList{line});
        if (!line.isEmpty())
            QCOMPARE(lines.indexOf(line), 3); // right after the record's line
        QCOMPARE(db_rows(db(database)).size(), 1);
    }

    // The importer makes the data folders only when it stores into them: refused at the start, it leaves the data
    // folder as it found it.
    void refused_server_file_leaves_the_data_folder_as_it_was()
    {
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shortcut on Windows, not a link that the file system follows");
#endif
        QVERIFY(QDir(silent->path("base/bases")).removeRecursively());
        QVERIFY(QDir().mkpath(silent->path("base")));
        // The folder the link points into does not exist, so the link leads nowhere. The importer
        // must take it for a server file it cannot read and stop, not for a missing one.
        QVERIFY(QFile::link(silent->path("partilha_desligada/servidor.json"), silent->path("base/servidor.json")));
        const QString file = write_csv("f.csv", "ABC,E,2020,1,1,1,a\n");
        const Resultado r = silent->run({"--batch", file});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("servidor.json"), r.err.constData());
        // Qt lists a link whose target is missing only when QDir::System is given. Without the
        // flag the list would come out empty, and the check would fail on a correct run.
        QCOMPARE(QDir(silent->path("base")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{"servidor.json"});
    }

    // A data folder kept on another disk, reached through a link at `base`, is used as the folder itself; a link
    // inside it is refused, and the refusal names the link.
    void data_folder_that_is_a_link_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("base") << "base";
        QTest::newRow("base/bases") << "base/bases";
    }
    void data_folder_that_is_a_link()
    {
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shortcut on Windows, not a link that the file system follows");
#endif
        QFETCH(QString, link);
        // A link cannot be made where a folder already stands, so what init() made goes first. In
        // the "base/bases" row the parent folder is made again just below, since the link needs a
        // place to stand in.
        QVERIFY(QDir(silent->path("base")).removeRecursively());
        QVERIFY(QDir().mkpath(silent->path("outro_disco/dados")));
        if (link == "base/bases")
            QVERIFY(QDir().mkpath(silent->path("base")));
        QVERIFY(QFile::link(silent->path("outro_disco/dados"), silent->path(link)));
        const QString file = write_csv("f.csv", "ABC,E,2020,1,1,1,a\n");
        const Resultado r = silent->run({"--batch", file});
        if (link == "base") {
            QCOMPARE(r.code, 0);
            QCOMPARE(text_of(r.err), QString());
            // Only "dados" existed on the other disk. The importer made "bases" inside it through
            // the link, and the registry went there as well.
            QCOMPARE(db_rows(silent->path("outro_disco/dados/bases/ABC_2020.db")), QStringList{"ABC|2020|01|01|1|a"});
            QCOMPARE(parse_entidades(read_bytes(silent->path("outro_disco/dados/entidades.json"))),
                     (QList<Entidade>{{"ABC", "E"}}));
        } else {
            // Here the run starts and the record fails, hence 2 and not 1. The link is met only
            // when a database is about to be opened behind it, and the folder it points to must
            // stay empty.
            QCOMPARE(r.code, 2);
            QVERIFY2(text_of(r.err).contains("Registo 1: o ficheiro " +
                                             QDir::toNativeSeparators(silent->path("base/bases")) +
                                             " é uma ligação simbólica"),
                     r.err.constData());
            QVERIFY(QDir(silent->path("outro_disco/dados")).isEmpty());
        }
    }

    void registry_write_failure_is_reported()
    {
        // The registry reads, but its lock cannot be made: a folder stands where the lock file goes.
        QDir().mkpath(registry() + ".lock");
        const QString file = write_csv("new.csv", "NEW,Nova,2021,1,1,1,a\n");
        const Resultado r = silent->run({"--debug", file});
        QCOMPARE(r.code, 2);
        // This line says that the step of saving the entities was reached, not that it succeeded.
        // The failure is told on standard error and by the exit code.
        QVERIFY(r.out.endsWith("DEBUG: entidades gravadas\n"));
        QVERIFY2(r.err.startsWith("A importação terminou, mas nem tudo foi gravado.\n"), r.err);
        // Documents are stored before the entities are registered, so the document stays even
        // though its entity could not be added.
        QVERIFY(r.err.contains("\nDocumentos novos: 1\n"));
        QVERIFY2(r.err.contains("\nEntidades adicionadas: 0\nAs novas entidades NEW não foram registadas: "), r.err);
        QCOMPARE(db_rows(db("NEW_2021.db")), QStringList{"NEW|2021|01|01|1|a"});

        // Something that cannot be read stands where the registry is: which codes are registered is unknown, so
        // nothing is stored.
        QVERIFY(QDir(registry() + ".lock").removeRecursively());
        QDir().mkpath(registry());
        const QString other = write_csv("other.csv", "OTH,Outra,2021,1,1,1,a\n");
        const Resultado refused = silent->run({other});
        QCOMPARE(refused.code, 1);
        QVERIFY2(text_of(refused.err)
                     .startsWith("As entidades registadas não podem ser lidas, e nada foi importado: o ficheiro " +
                                 QDir::toNativeSeparators(registry()) + " não pode ser aberto nem lido"),
                 refused.err.constData());
        QVERIFY(!QFileInfo::exists(db("OTH_2021.db")));
    }

    // The registry's history cannot be written (a folder stands where it goes): the entity is not registered
    // either, so what is said of it is true of both.
    void registry_history_failure_leaves_the_registry_as_it_was()
    {
        // SQLite cannot open a folder as a database, so the history fails while the registry
        // itself could still be written.
        QDir().mkpath(silent->path("base/historico_entidades.db"));
        const QString file = write_csv("new.csv", "NEW,Nova,2021,1,1,1,a\n");
        const Resultado r = silent->run({file});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains("\nEntidades adicionadas: 0\nAs novas entidades NEW não foram registadas: "), r.err);
        QVERIFY2(r.err.contains("historico_entidades.db"), r.err);
        QCOMPARE(load_registry(), QList<Entidade>{});
        QCOMPARE(db_rows(db("NEW_2021.db")), QStringList{"NEW|2021|01|01|1|a"});
    }

    void numbers_too_large_for_integers_fail_the_record()
    {
        // Twenty-five digits go past any 64-bit integer. In the year or the month that fails the
        // record; in the document number it only makes the record invalid, and it is skipped. So
        // there are three bad records but two error lines, and the fourth is stored as usual.
        const QString file = write_csv("big.csv", "ABC,E,1234567890123456789012345,1,1,1,a\n"
                                                  "ABC,E,2020,1234567890123456789012345,1,2,a\n"
                                                  "ABC,E,2020,1,1,1234567890123456789012345,a\n"
                                                  "ABC,E,2020,1,1,4,ok\n");
        const Resultado r = silent->run({"--debug", file});
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.contains("DEBUG: erro linha: ano demasiado grande: '1234567890123456789012345'\n"));
        QVERIFY(r.out.contains("DEBUG: erro linha: mês demasiado grande: '1234567890123456789012345'\n"));
        QCOMPARE(r.out.count("erro linha"), 2);
        QCOMPARE(db_rows(db("ABC_2020.db")), QStringList{"ABC|2020|01|01|4|ok"});
    }

    void cp1252_file_is_read_as_cp1252()
    {
        const QString file = write_csv("cp.csv", "FAT,Gest\xE3o & Filhos,2021,1,1,1,C:\\Fatura\xE7\xE3o\\1.pdf\n");
        const Resultado r = silent->run({"--debug", file});
        QCOMPARE(r.code, 0);
        // The position counts from 0: "FAT,Gest" takes bytes 0 to 7, so the E3 is at 8. The whole
        // file is then read as cp1252.
        QVERIFY(r.out.contains("DEBUG: falhou utf-8: o byte 0xe3 na posição 8 não é utf-8 válido"));
        QVERIFY(r.out.contains("DEBUG: ficheiro aberto como cp1252\n"));
        QCOMPARE(db_rows(db("FAT_2021.db")), QStringList{"FAT|2021|01|01|1|C:\\Faturação\\1.pdf"});
        // The registry is UTF-8 whatever the encoding of the CSV: the single byte E3 has become C3
        // A3.
        QVERIFY(read_bytes(registry()).contains("\"nome\": \"Gest\xC3\xA3o & Filhos\""));
    }

    void byte_order_mark_stays_out_of_the_code()
    {
        const QString file = write_csv("bom.csv", "\xEF\xBB\xBF\"ABC\",\"Empresa, Lda\",2020,1,1,1,x\n");
        const Resultado r = silent->run({"--debug", file});
        QVERIFY(r.out.contains("DEBUG: ficheiro aberto como utf-8\n"));
        // The mark keeps the first field unquoted; cleaning takes the mark and the quotes away.
        QVERIFY(r.out.contains("DEBUG: linha: ['\\ufeff\"ABC\"', 'Empresa, Lda', '2020', '1', '1', '1', 'x']\n"));
        QVERIFY(read_bytes(registry()).contains("\"codigo\": \"ABC\",\r\n        \"nome\": \"Empresa, Lda\""));
        QCOMPARE(db_rows(db("ABC_2020.db")), QStringList{"ABC|2020|01|01|1|x"});

        // A comma inside that first field splits it.
        const QString split = write_csv("split.csv", "\xEF\xBB\xBF\"AB,C\",Empresa,2020,1,1,1,x\n");
        const Resultado s = silent->run({"--debug", split});
        // After the mark the quote is no longer the first character of its field, so the comma
        // between "AB" and "C" separates. Seven fields become eight, and the record fails instead
        // of being stored with each value one place off.
        QVERIFY(s.out.contains("DEBUG: linha: ['\\ufeff\"AB', 'C\"', 'Empresa', '2020', '1', '1', '1', 'x']\n"
                               "DEBUG: erro linha: o registo tem mais de 7 campos (o campo 8 é 'x'): uma vírgula fora "
                               "de aspas na localização?\n"));
    }

    void registry_is_not_created_unless_an_entity_is_added()
    {
        const QString file = write_csv("none.csv", "codigo,nome,ano,mes,diario,numero,url\nABC,E,2020,1,1,0,x\n");
        // Not one valid record: most likely not the file meant. Said in one line, exit 1, and nothing registered.
        const Resultado none = silent->run({file});
        QCOMPARE(none.code, 1);
        // With no valid record there is no summary of counts, only the first record's reason,
        // which mostly tells what kind of file was given.
        QCOMPARE(text_of(none.err), "Nenhum dos 2 registos do ficheiro é válido; nada foi importado. Registo 1: o "
                                    "número do documento não é um número: 'numero'\n");
        QVERIFY(!QFileInfo::exists(registry()));

        // An existing registry that gains nothing is left alone, byte for byte.
        const QByteArray compact("[{\"codigo\":\"ABC\",\"nome\":\"E\"}]");
        write_bytes(registry(), compact);
        // The lower-case code matches the registered "ABC", so no entity is added, though the
        // document is stored.
        const QString known = write_csv("known.csv", "abc,Other,2020,1,1,1,x\n");
        QCOMPARE(silent->run({known}).code, 0);
        QCOMPARE(read_bytes(registry()), compact);
        QCOMPARE(db_rows(db("ABC_2020.db")).size(), 1);
    }

    void database_that_is_not_one_fails_its_records_only()
    {
        const QByteArray junk(1024, 'j');
        write_bytes(db("ABC_2020.db"), junk);
        const QString file = write_csv("junk.csv", "ABC,E,2020,1,1,1,a\nXYZ,X,2020,1,1,2,b\nABC,E,2020,1,1,3,c\n");
        const Resultado r = silent->run({"--debug", file});
        QCOMPARE(r.code, 2);
        // The opening is tried and logged again for the third record: a database that failed to
        // open is not remembered as open. A good one gives its base_path line once.
        QCOMPARE(r.out.count("DEBUG: base_path = " + QDir::toNativeSeparators(db("ABC_2020.db")).toUtf8() +
                             "\n"
                             "DEBUG: erro linha: file is not a database\n"),
                 2);
        QCOMPARE(db_rows(db("XYZ_2020.db")), QStringList{"XYZ|2020|01|01|2|b"});
        // The file is neither replaced by a new database nor changed, whatever it may hold.
        QCOMPARE(read_bytes(db("ABC_2020.db")), junk);
        QVERIFY(read_bytes(registry()).contains("\"codigo\": \"ABC\""));
    }

    void codes_that_cannot_name_a_file_fail_their_records()
    {
        const QString file = write_csv("slash.csv", "A/B,E,2020,1,1,1,a\nC:D,E,2020,1,1,1,a\nOK1,E,2020,1,1,1,a\n");
        const Resultado r = silent->run({"--debug", file});
        QCOMPARE(
            r.out.count(
                "DEBUG: erro linha: O código da entidade não pode conter barras nem dois pontos, nem ser tão longo"),
            2);
        QCOMPARE(QDir(silent->path("base/bases")).entryList({"*.db"}, QDir::Files), QStringList{"OK1_2020.db"});
        QVERIFY(!QFileInfo::exists(silent->path("base/A")));
        // Only the entity one of whose records was stored is registered.
        QCOMPARE(load_registry(), (QList<Entidade>{{"OK1", "E"}}));
    }

    // A quote opened in record 10 of 500 and never closed: that record fails, named, and the records after it are
    // read from the next line on. A comma in an unquoted location makes fields past the seventh: that record
    // fails too, rather than be stored cut at the comma.
    void malformed_records_fail_alone()
    {
        QByteArray csv;
        // Both malformed records sit among good ones. The comma in "12,5" splits record 20 into
        // eight fields, the last being "5 euros.pdf", which is the text the message quotes.
        for (int i = 1; i <= 500; ++i) {
            if (i == 10)
                csv += "ABC,E,2020,1,1,10,\"C:\\aberta.pdf\n";
            else if (i == 20)
                csv += "ABC,E,2020,1,1,20,C:\\fatura 12,5 euros.pdf\n";
            else
                csv += "ABC,E,2020,1,1," + QByteArray::number(i) + ",C:\\f" + QByteArray::number(i) + ".pdf\n";
        }
        const QString file = write_csv("aspas.csv", csv);
        const Resultado r = silent->run({"--batch", file});
        QCOMPARE(r.code, 2);
        const QString err = text_of(r.err);
        QVERIFY2(err.contains("\nFalhados: 2\n"), qPrintable(err));
        QVERIFY2(err.contains("\nRegisto 10: aspas abertas que nunca fecham; a leitura continua na linha seguinte\n"),
                 qPrintable(err));
        QVERIFY2(err.contains("\nRegisto 20: o registo tem mais de 7 campos (o campo 8 é '5 euros.pdf'): uma vírgula "
                              "fora de aspas na localização?\n"),
                 qPrintable(err));
        const QStringList rows = db_rows(db("ABC_2020.db"));
        // 500 records less the two that failed. Record 11 being there shows that the open quote
        // did not swallow the lines after it.
        QCOMPARE(rows.size(), 498);
        QVERIFY(rows.contains("ABC|2020|01|01|11|C:\\f11.pdf"));
        QVERIFY(rows.contains("ABC|2020|01|01|500|C:\\f500.pdf"));
        // Month and journal are "01" in every row, so "|10|" and "|20|" can match nothing but the
        // document number.
        QVERIFY(!rows.filter("|10|").size() && !rows.filter("|20|").size());
    }

    // Asked for a batch run, a file that cannot be read ends it at once, exit 1, the reason on standard error, and
    // no dialog comes up, not even where one could be shown.
    void batch_file_that_cannot_be_read_is_a_failure_without_a_dialog()
    {
        // The offscreen platform lets a Qt program open windows that nobody sees. A dialog that
        // came up would wait for an answer until the time limit, and the run would not end by
        // itself with exit code 1.
        QProcessEnvironment env = Instalacao::no_display();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        const auto run_with_display = [&](const QStringList &args) {
            QProcess process;
            process.setProcessEnvironment(env);
            process.setWorkingDirectory(silent->root.path());
            process.start(silent->exe, args);
            return wait_for_result(process, 30000);
        };
        const Resultado missing = run_with_display({"--batch", "nao_existe.csv"});
        QCOMPARE(missing.status, QProcess::NormalExit);
        QCOMPARE(missing.code, 1);
        QCOMPARE(text_of(missing.err), QStringLiteral("O ficheiro nao_existe.csv não existe.\n"));
        QVERIFY(missing.out.isEmpty());

        const Resultado folder = run_with_display({"--batch", silent->path("base")});
        QCOMPARE(folder.code, 1);
        QVERIFY(text_of(folder.err).endsWith(" não é um ficheiro que se possa importar.\n"));
#ifdef Q_OS_UNIX
        // A pipe whose writer is gone would keep the run waiting for ever.
        const QString fifo = silent->path("pipe.csv");
        QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const Resultado pipe = run_with_display({"--batch", fifo});
        QCOMPARE(pipe.code, 1);
        QVERIFY(text_of(pipe.err).endsWith(" não é um ficheiro que se possa importar.\n"));
#endif
    }

    // A spreadsheet, a PDF or any file with NUL bytes near its start is no CSV: said in plain words, exit 1.
    void file_that_is_plainly_not_text_is_refused_in_plain_words_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("xlsx (a ZIP container)")
            << QByteArray("PK\x03\x04\x14\x00\x06\x00\x08\x00\x8f\x12[Content_Types].xml");
        QTest::newRow("PDF") << QByteArray("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n");
        QTest::newRow("old spreadsheet") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00\x00");
        // The length is given because the text holds NUL bytes, and a QByteArray made from a plain
        // string literal stops at the first. These are five characters of two bytes each.
        QTest::newRow("NUL bytes (UTF-16 text)") << QByteArray("A\0B\0C\0,\0E\0", 10);
    }
    void file_that_is_plainly_not_text_is_refused_in_plain_words()
    {
        QFETCH(QByteArray, bytes);
        const QString file = write_csv("folha.xlsx", bytes);
        const Resultado r = silent->run({"--batch", file});
        QCOMPARE(r.code, 1);
        QCOMPARE(text_of(r.err),
                 "O ficheiro " + QDir::toNativeSeparators(file) +
                     " não é um ficheiro CSV: parece ser uma folha de cálculo ou outro documento. Abra-o na folha de "
                     "cálculo e grave-o como CSV (UTF-8 ou Windows-1252), com sete campos por linha e sem "
                     "cabeçalho.\n");
        QVERIFY(!QFileInfo::exists(registry()));
        QVERIFY(QDir(silent->path("base/bases")).entryList({"*.db"}, QDir::Files).isEmpty());
    }

    void database_that_is_a_symbolic_link_is_not_written_through_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("to a database outside") << false;
        QTest::newRow("dangling") << true;
    }
    void database_that_is_a_symbolic_link_is_not_written_through()
    {
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shortcut on Windows, not a link that the file system follows");
#endif
        QFETCH(bool, dangling);
        const QString outside = silent->path("outside.db");
        if (!dangling) {
            // The outside file is a real database with a table that fits, so the link is the only
            // reason left to refuse it.
            SQLite::Database made(outside.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            made.exec("CREATE TABLE documentos (id INTEGER PRIMARY KEY AUTOINCREMENT, codigo_entidade TEXT,"
                      " exercicio INTEGER, mes TEXT, diario TEXT, numero_doc INTEGER NOT NULL, loc_url TEXT)");
        }
        const QByteArray before = read_bytes(outside);
        QVERIFY(QFile::link(outside, db("ABC_2021.db")));
        const QString file = write_csv("f.csv", "ABC,E,2021,1,1,1,a\nXYZ,X,2021,1,1,1,b\nABC,E,2021,1,1,2,c\n");
        const Resultado r = silent->run({"--debug", "--batch", file});
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.out.count("DEBUG: erro linha: "), 2);
        // The dangling row depends on this check: creating a database through such a link would
        // make the file at the place it points to. Comparing the bytes matters for the row where
        // the file exists.
        QCOMPARE(QFileInfo::exists(outside), !dangling);
        QCOMPARE(read_bytes(outside), before);
        // The link itself also stays, and is not replaced by a new database of that name.
        QVERIFY(QFileInfo(db("ABC_2021.db")).isSymLink());
        QCOMPARE(db_rows(db("XYZ_2021.db")), QStringList{"XYZ|2021|01|01|1|b"});
    }

    void many_entities_and_years_in_one_file()
    {
        // One database stays open per entity and year for the whole import: far more files than a low default
        // limit on open files allows.
        QByteArray csv;
        for (int i = 0; i < 150; ++i)
            csv += "E" + QByteArray::number(i) + ",Empresa,2021,1,1,1,x\n";
        const QString file = write_csv("many.csv", csv);
        QProcess process;
#ifdef Q_OS_UNIX
        // The modifier runs in the child before the program starts, so the lower limit leaves the
        // test process alone. Only the soft limit changes, so the program may still raise its own
        // up to the hard one.
        process.setChildProcessModifier([] {
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = 256;
            setrlimit(RLIMIT_NOFILE, &limit);
        });
#endif
        silent->start(process, {"--debug", file});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput().count("erro linha"), 0);
        QCOMPARE(QDir(silent->path("base/bases")).entryList({"*.db"}, QDir::Files).size(), 150);
    }

    void more_entity_years_than_open_files_allow()
    {
        // A low hard limit on open files: far fewer databases fit open at once than the file names, and the
        // years come back after others were opened.
        QByteArray csv;
        for (int round = 0; round < 2; ++round) {
            // Each year comes once in every round, with document number 1 and then 2, so all 200
            // databases are needed again after many others were opened. "Ano 2000" also has to be
            // read as the year 2000.
            for (int year = 0; year < 200; ++year)
                csv += "ABC,Empresa,Ano " + QByteArray::number(2000 + year) + ",1,1," + QByteArray::number(round + 1) +
                       ",x\n";
        }
        const QString file = write_csv("years.csv", csv);
        QProcess process;
#ifdef Q_OS_UNIX
        process.setChildProcessModifier([] {
            rlimit limit{};
            // Soft and hard limit both go down, and an ordinary process cannot raise its hard
            // limit again. With 200 databases and 128 descriptors the importer has to close some
            // and open them again.
            limit.rlim_cur = limit.rlim_max = 128;
            setrlimit(RLIMIT_NOFILE, &limit);
        });
#endif
        silent->start(process, {"--debug", file});
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput().count("erro linha"), 0);
        const QStringList files = QDir(silent->path("base/bases")).entryList({"*.db"}, QDir::Files);
        QCOMPARE(files.size(), 200);
        // The logs left beside the databases closed to make room are all copied back once the run ends.
        QCOMPARE(QDir(silent->path("base/bases")).entryList({"*-wal", "*-shm", "*-journal"}, QDir::Files),
                 QStringList{});
        // The first and the last database each hold one row from each round, so reopening a closed
        // one kept what was already in it.
        for (const QString &name : {QStringLiteral("ABC_2000.db"), QStringLiteral("ABC_2199.db")})
            QCOMPARE(db_rows(db(name)).size(), 2);
    }

    // More entity-years than the old fixed bound of open databases: with the limit on open files the program
    // raises itself to, each database is opened once for the whole run, not again for nearly every record.
    void each_database_is_opened_once_when_the_open_files_allow_it()
    {
        QByteArray csv;
        // 50 entities by 5 years make 250 databases, each named once in both rounds, which gives
        // 500 records.
        for (int round = 0; round < 2; ++round) {
            for (int e = 0; e < 50; ++e) {
                for (int year = 0; year < 5; ++year)
                    csv += "E" + QByteArray::number(e) + ",Empresa," + QByteArray::number(2020 + year) + ",1,1," +
                           QByteArray::number(round + 1) + ",x\n";
            }
        }
        const QString file = write_csv("many_years.csv", csv);
        QProcess process;
#ifdef Q_OS_UNIX
        process.setChildProcessModifier([] {
            // A low soft limit under a high hard one, as many desktops start programs.
            rlimit limit{};
            limit.rlim_cur = 256;
            limit.rlim_max = 8192;
            setrlimit(RLIMIT_NOFILE, &limit);
        });
#endif
        silent->start(process, {"--debug", file});
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray out = process.readAllStandardOutput();
        QCOMPARE(out.count("erro linha"), 0);
        // One base_path line is printed for each opening. 250 means that the second round found
        // every database still open; had they been closed in between, the count would be higher.
        QCOMPARE(out.count("DEBUG: base_path = "), 250);
    }

    void file_neither_encoding_accepts_is_a_failure()
    {
        // The byte 81 is invalid in UTF-8 where it stands and has no character in cp1252. The
        // fields before it, "ABC,E,2020,1,1,1,", take bytes 0 to 16, so it is at position 17.
        const QString file = write_csv("bad.csv", "ABC,E,2020,1,1,1,\x81\xE3\n");
        const Resultado r = silent->run({"--debug", file});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.contains("DEBUG: falhou utf-8: "));
        QVERIFY(r.out.contains("DEBUG: falhou cp1252: o byte 0x81 na posição 17 não é cp1252 válido"));
        QVERIFY(r.out.endsWith("DEBUG: leitor CSV inválido\n"));
        QCOMPARE(text_of(r.err), QStringLiteral("O ficheiro não pode ser lido como CSV em utf-8 nem em cp1252: "
                                                "o byte 0x81 na posição 17 não é cp1252 válido "
                                                "(indefinido nesta codificação)\n"));
        QVERIFY(!QFileInfo::exists(registry()));
        QVERIFY(QDir(silent->path("base/bases")).isEmpty());

        // A first field over the size limit fails both encodings the same way.
        const QString huge = write_csv("huge.csv", QByteArray(131073, 'x') + ",b\n");
        const Resultado h = silent->run({huge});
        QCOMPARE(h.code, 1);
        QVERIFY(h.err.contains("campo maior que o limite de 131072 caracteres"));
    }

    void cp1252_decided_at_its_first_accented_byte_data()
    {
        QTest::addColumn<QByteArray>("accented");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("code page 1252") << QByteArray("Gest\xE3o") << "cp1252"
                                        << "o byte 0xe3 na posição %1 não é utf-8 válido (sequência inválida)";
        QTest::newRow("utf-8") << QByteArray("Gest\xC3\xA3o") << "utf-8" << QString();
    }
    void cp1252_decided_at_its_first_accented_byte()
    {
        QFETCH(QByteArray, accented);
        QFETCH(QString, encoding);
        QFETCH(QString, refusal);
        // Plain ASCII well past the first block, then the first accented name.
        QByteArray bytes;
        int n = 0;
        while (bytes.size() < 3 * 8192)
            bytes += "ABC,Empresa,2020,1,1," + QByteArray::number(++n) + ",x\n";
        const qint64 position = bytes.size() + 8; // after "FAT,Gest"
        bytes += "FAT," + accented + ",2021,1,1,1,y\n";
        const QString file = write_csv("late_accent.csv", bytes);
        const Resultado r = silent->run({"--debug", file});
        QCOMPARE(r.code, 0);
        QCOMPARE(text_of(r.err), QString());
        const QByteArray opened = "DEBUG: ficheiro aberto como " + encoding.toUtf8() + "\n";
        // The line on the encoding must follow the opening lines directly, before the line of any
        // record. The decision therefore falls before the first record is handled, although the
        // byte that settles it comes after 24 KB of plain ASCII.
        if (refusal.isEmpty())
            QVERIFY(r.out.contains("DEBUG: process_csv chamado com: " + file.toUtf8() + "\n" + opened));
        else
            QVERIFY(r.out.contains("DEBUG: falhou utf-8: " + refusal.arg(position).toUtf8() + "\n" + opened));
        QCOMPARE(r.out.count("DEBUG: ficheiro aberto como"), 1);
        // Equal to the number written, so no ASCII record before the accent was lost when the
        // encoding was settled.
        QCOMPARE(db_rows(db("ABC_2020.db")).size(), n);
        QCOMPARE(db_rows(db("FAT_2021.db")), QStringList{"FAT|2021|01|01|1|y"});
        QVERIFY(read_bytes(registry()).contains("\"nome\": \"Gest\xC3\xA3o\""));
    }

    void huge_record_is_refused_in_bounded_memory_data()
    {
        QTest::addColumn<bool>("debug");
        QTest::newRow("without debug lines") << false;
        QTest::newRow("with debug lines") << true;
    }
    void huge_record_is_refused_in_bounded_memory()
    {
        QFETCH(bool, debug);
        // A line of 20 MB of commas with no line break between two good records.
        const QString file = write_csv("commas.csv", "ABC,E,2020,1,1,1,a\n" + QByteArray(20 * 1024 * 1024, ',') +
                                                         "\nABC,E,2020,1,1,2,b\n");
        // The program runs as a process of its own and is measured alone; the test process holds
        // the 20 MB line itself and would spoil the figure.
        const Medida m = run_measured(silent->exe, debug ? QStringList{"--debug", file} : QStringList{file});
        QCOMPARE(m.code, 1);
        QCOMPARE(text_of(m.err), QStringLiteral("registo maior que o limite de 262144 caracteres\n"));
        // The record before the huge one stays stored. The one after it is not, since reading ends
        // at the limit instead of looking for the next line.
        QCOMPARE(db_rows(db("ABC_2020.db")), QStringList{"ABC|2020|01|01|1|a"});
        // The line has over 20 million fields. Even four bytes kept for each would come to 80 MB,
        // so staying under 64 MB means that reading stopped early.
        QVERIFY2(m.peak_kib < 64 * 1024, qPrintable(QString::number(m.peak_kib) + " KiB"));
    }

    void reading_failure_later_keeps_what_was_stored()
    {
        QByteArray bytes;
        int n = 0;
        // UTF-8 beyond ASCII in the first block decides the encoding there.
        while (bytes.size() < 2 * 8192)
            bytes += "ABC,Gest\xC3\xA3o,2020,1,1," + QByteArray::number(++n) + ",x\n";
        // Counts the line breaks in the first block, that is, the records that lie wholly within
        // it.
        const int stored_before = QByteArray(bytes.left(8192)).count('\n');
        bytes += "NEW,Nova,2020,1,1,1,y\n\xFF\n"; // in the third block
        const QString file = write_csv("late.csv", bytes);
        const Resultado r = silent->run({"--debug", file});
        // The accent in the first block had already settled on UTF-8, so the later FF, which UTF-8
        // never uses, ends the reading. Starting again as cp1252, where FF is a letter, would have
        // stored records twice over or in another encoding.
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.startsWith("o byte 0xff na posição"));
        QVERIFY(r.out.endsWith("DEBUG: entidades gravadas\n"));
        // Records are stored up to the start of the block that failed, each committed.
        const int stored = db_rows(db("ABC_2020.db")).size();
        QVERIFY(stored >= stored_before);
        // Only records that end within the first two blocks count. One that runs over into the
        // third block is not stored, because that block is refused as a whole.
        QCOMPARE(stored, QByteArray(bytes.left(2 * 8192)).count('\n'));
        QVERIFY(read_bytes(registry()).contains("\"codigo\": \"ABC\""));
        // The NEW record is sound and stands before the bad byte, but in the same block, so it was
        // never reached and its entity is not registered.
        QVERIFY(!read_bytes(registry()).contains("NEW"));
    }
};

// The tests need no display of their own, only the programs they start might, so they also run
// where there is none.
QTEST_GUILESS_MAIN(TstImportacao)
#include "tst_importacao.moc"
