// SPDX-License-Identifier: GPL-3.0-or-later
#include "caminhos.h"
#include "data_dir.h"
#include "falhas.h"
#include "ficheiros.h"
#include "processo.h"
#include "registo_entidades.h"
#include "trinco_registo.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

// Exercises the registry of entities, a JSON list in a file that several programs may read and
// change at once. The tests build a fresh data folder, put a file, a link or a lock there, call
// the registry's functions, and then compare both the parsed list and the raw bytes left on disk.
// Where a second program matters, they start the STORE_HELPER process on the same folder, or
// imitate one by writing the lock file by hand. The paths (BASE_DIR, ENTIDADES_FILE) and the
// take-over time are shared by the whole process, so tests follow one another and the time is set
// before the first of them.
Q_DECLARE_METATYPE(QList<Entidade>)
Q_DECLARE_METATYPE(DefeitoConteudo)

#ifndef Q_OS_WIN
// The store helper run by an unprivileged user, for what root would be allowed to do anyway.
Resultado run_as_nobody(const QStringList &args)
{
    // setpriv switches user, group and supplementary groups before it runs the helper, so no
    // permission of root's groups is left to let the helper in. Changing identity takes privilege,
    // which is why the caller comes here only when its effective user is root.
    QProcess process;
    process.start(QStringLiteral("setpriv"),
                  QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", STORE_HELPER} + args);
    return wait_for_result(process, 30000);
}
#endif

// The take-over time of these tests' locks, and of the helper's: short, so that thirty rounds take seconds.
constexpr int abandono_ms = 1000;

// Qt Test runs the private slots in the order they are declared, after initTestCase. A slot whose
// name ends in _data is no test: it fills the table for the slot of the same name without the
// ending, which then runs once per row and picks its columns by name with QFETCH. A renamed test
// needs its _data slot renamed with it.
class TstRegisto : public QObject
{
    Q_OBJECT

private slots:
    // Sets the time twice because it is needed in two places: the call reaches the locks of this
    // process, and the environment variable is inherited by the helper processes started later.
    // With different values the two sides would disagree on when a lock is abandoned, and the
    // timing checks below would mean nothing.
    void initTestCase()
    {
        TrincoRegisto::definir_abandono_ms(abandono_ms);
        qputenv("CARTULO_TEST_ABANDONO_MS", QByteArray::number(abandono_ms));
    }

    void paths_are_beside_the_program_folder()
    {
        QTemporaryDir root;
        // The argument is the program's own folder, and the data goes to its sibling: for root/Par
        // the base is root/base. The last component does not matter, so root/Silent leads to the
        // same place. The folder itself need not exist.
        set_data_paths(root.filePath(QStringLiteral("Par")));
        QCOMPARE(BASE_DIR, root.filePath(QStringLiteral("base")));
        QCOMPARE(BASES_DIR, root.filePath(QStringLiteral("base/bases")));
        QCOMPARE(ENTIDADES_FILE, root.filePath(QStringLiteral("base/entidades.json")));
        QCOMPARE(ULTIMA_SESSAO_FILE, root.filePath(QStringLiteral("base/ultima_sessao.json")));

        // The importer's folder arrives at the same base.
        set_data_paths(root.filePath(QStringLiteral("Silent")));
        QCOMPARE(BASE_DIR, root.filePath(QStringLiteral("base")));
    }

    void first_start_creates_folders_and_empty_registry()
    {
        QTemporaryDir root;
        set_data_paths(root.filePath(QStringLiteral("deep/er/Par")));
        // Makes the whole chain of missing parents, deep/er/base/bases, but no registry. The file
        // comes from ensure_structure(), which writes the two bytes "[]".
        create_data_dirs();
        QVERIFY(QFileInfo(root.filePath(QStringLiteral("deep/er/base/bases"))).isDir());
        QVERIFY(!QFileInfo::exists(ENTIDADES_FILE));
        create_data_dirs(); // existing folders are no failure
        ensure_structure();
        QCOMPARE(read_bytes(ENTIDADES_FILE), QByteArray("[]"));
        QVERIFY(load_entidades().isEmpty());
    }

    void folder_that_cannot_be_created_is_reported()
    {
        QTemporaryDir root;
        // A plain file takes the name of the base folder, so making the folder fails for any user,
        // root included. Withheld permissions would not stop root.
        write_bytes(root.filePath(QStringLiteral("base")), "a file where the folder should be");
        set_data_paths(root.filePath(QStringLiteral("Par")));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, create_data_dirs());
    }

    void written_form_is_exact_data()
    {
        QTest::addColumn<QList<Entidade>>("entidades");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QList<Entidade>{} << QByteArray("[]");
        QTest::newRow("one accented") << QList<Entidade>{{"ABC", "Gestão"}}
                                      << QByteArray("[\r\n    {\r\n        \"codigo\": \"ABC\",\r\n"
                                                    "        \"nome\": \"Gest\xC3\xA3o\"\r\n    }\r\n]");
        QTest::newRow("two, with escapes")
            << QList<Entidade>{{"A1", "Caf\u00E9 \"O Sol\", Lda."}, {"B\\2", "tab\there\x01"}}
            << QByteArray("[\r\n    {\r\n        \"codigo\": \"A1\",\r\n"
                          "        \"nome\": \"Caf\xC3\xA9 \\\"O Sol\\\", Lda.\"\r\n    },\r\n"
                          "    {\r\n        \"codigo\": \"B\\\\2\",\r\n"
                          "        \"nome\": \"tab\\there\\u0001\"\r\n    }\r\n]");
        QTest::newRow("empty name") << QList<Entidade>{{"XYZ", ""}}
                                    << QByteArray("[\r\n    {\r\n        \"codigo\": \"XYZ\",\r\n"
                                                  "        \"nome\": \"\"\r\n    }\r\n]");
    }
    // Goes both ways: the list is saved over nothing, its bytes are compared, and loading them
    // must give the same list. A change of format that still reads back well fails on the bytes.
    void written_form_is_exact()
    {
        QFETCH(QList<Entidade>, entidades);
        QFETCH(QByteArray, bytes);
        DataDir dir;
        save_entidades(entidades);
        QCOMPARE(read_bytes(ENTIDADES_FILE), bytes);
        QCOMPARE(load_entidades(), entidades);
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<Entidade>>("expected");
        const QList<Entidade> abc{{"ABC", "Gestão"}};
        QTest::newRow("any whitespace") << QByteArray("[{\"codigo\":\"ABC\",\"nome\":\"Gest\xC3\xA3o\"}]\n") << abc;
        QTest::newRow("members in other order")
            << QByteArray("[{\"nome\":\"Gest\\u00e3o\", \"codigo\":\"ABC\"}]") << abc;
        QTest::newRow("zero bytes") << QByteArray() << QList<Entidade>{};
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[{\"codigo\":\"ABC\",\"nome\":\"x\"}]")
                                         << QList<Entidade>{{"ABC", "x"}};
        // What does not read is below, with what is wrong with it.
    }
    void reading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<Entidade>, expected);
        DataDir dir;
        write_bytes(ENTIDADES_FILE, bytes);
        QCOMPARE(load_entidades(), expected);
    }

    void strict_utf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("[]") << true;
        QTest::newRow("two, three and four bytes") << QByteArray("\xC3\xA3 \xE2\x82\xAC \xF0\x9F\x93\x84") << true;
        QTest::newRow("cp1252 byte") << QByteArray("Gest\xE3o") << false;
        // An overlong form spends more bytes than the character needs. C0 AF and, in the next row,
        // E0 80 AF both carry the bits of 0x2F, the slash, which UTF-8 allows only as the single
        // byte 2F. The two rows after them carry U+D800, a surrogate, and U+110000, one past the
        // last code point.
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false;
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << false;
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
        QTest::newRow("cut short at the end") << QByteArray("ab\xE3\x81") << false;
        // The literal is split because a hexadecimal escape takes every hex digit that follows: in
        // one piece, \x80b would be read as a single number instead of the byte 80 and the letter
        // b.
        QTest::newRow("lone continuation byte") << QByteArray("a\x80"
                                                              "b")
                                                << false;
    }
    void strict_utf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(is_strict_utf8(bytes), valid);
    }

    void missing_registry_reads_empty_and_is_not_created()
    {
        DataDir dir;
        QVERIFY(load_entidades().isEmpty());
        QVERIFY(!QFileInfo::exists(ENTIDADES_FILE));
    }

    // A file of zero bytes already counts as a registry, so the start must leave it at size 0 and
    // not turn it into "[]". Nor may a file with .corrompido- in its name appear beside it.
    void existing_registry_is_not_rewritten_at_start()
    {
        DataDir dir;
        write_bytes(ENTIDADES_FILE, QByteArray());
        ensure_structure();
        QCOMPARE(QFileInfo(ENTIDADES_FILE).size(), 0);
        QVERIFY(QDir(BASE_DIR).entryList({QStringLiteral("*.corrompido-*")}, QDir::Files).isEmpty());
    }

    void damaged_registry_is_never_read_as_empty_nor_written_over_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<DefeitoConteudo>("defeito");
        QTest::addColumn<qint64>("onde");
        const QByteArray abc("{\"codigo\": \"ABC\", \"nome\": \"Empresa\"}");
        const QString text = QStringLiteral("[{\"codigo\": \"ABC\", \"nome\": \"Gestão\"}]");
        // Takes the string's 16-bit units as raw bytes, two per unit, hence size() * 2. The size
        // must be given, since the upper byte of each ASCII character is zero and would end a C
        // string at once.
        QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        QTest::newRow("cut short") << "[" + abc + ",\r\n{\"codigo\": \"DE" << DefeitoConteudo::Incompleto << qint64(0);
        QTest::newRow("UTF-16 with its mark") << "\xFF\xFE" + utf16 << DefeitoConteudo::Utf16 << qint64(0);
        QTest::newRow("UTF-16 without a mark") << utf16 << DefeitoConteudo::Utf16 << qint64(0);
        QTest::newRow("code page 1252") << QByteArray("[{\"codigo\": \"ABC\", \"nome\": \"Gest\xE3o\"}]")
                                        << DefeitoConteudo::NaoUtf8 << qint64(0);
        QTest::newRow("encoded surrogate")
            << QByteArray("[{\"codigo\":\"ABC\",\"nome\":\"\xED\xA0\x80\"}]") << DefeitoConteudo::NaoUtf8 << qint64(0);
        QTest::newRow("an object, not a list") << abc << DefeitoConteudo::NaoELista << qint64(0);
        // For text after the list, the position counts bytes from 1. Here abc has 36 bytes, so "["
        // is byte 1, abc is 2 to 37, "]" is 38, CR and LF are 39 and 40, and the second "[" is 41,
        // which is 36 + 5.
        QTest::newRow("a list and more after it")
            << "[" + abc + "]\r\n[]" << DefeitoConteudo::TextoDepois << qint64(abc.size() + 5);
        // Also a byte position from 1: the semicolon that stands where a comma belongs is byte 18.
        QTest::newRow("not JSON") << QByteArray("[{\"codigo\": \"ABC\"; \"nome\": \"x\"}]") << DefeitoConteudo::Sintaxe
                                  << qint64(18);
        // For an invalid element, the position is that of the element in the list, counted from 1,
        // and not a byte: the number 5 comes second. The defects that concern the file as a whole
        // give 0.
        QTest::newRow("a number among the entities")
            << "[" + abc + ", 5]" << DefeitoConteudo::ElementoInvalido << qint64(2);
        QTest::newRow("an entity without a name")
            << QByteArray("[{\"codigo\": \"ABC\"}]") << DefeitoConteudo::ElementoInvalido << qint64(1);
        // Rewritten, the registry would lose the member nobody here knows.
        QTest::newRow("an entity with a third member")
            << QByteArray("[{\"codigo\": \"ABC\", \"nome\": \"x\", \"nif\": \"500\"}]")
            << DefeitoConteudo::ElementoInvalido << qint64(1);
    }
    void damaged_registry_is_never_read_as_empty_nor_written_over()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(DefeitoConteudo, defeito);
        QFETCH(qint64, onde);
        DataDir dir;
        write_bytes(ENTIDADES_FILE, bytes);
        // Runs one action and demands a ConteudoDanificado with the row's defect, position and
        // file. The Qt macros return from the lambda only, so after a failure the remaining
        // actions still run, while the test is marked as failed.
        const auto expect_damage = [&](const std::function<void()> &action) {
            try {
                action();
                QFAIL("a damaged registry was taken for a list");
            } catch (const ConteudoDanificado &e) {
                QCOMPARE(e.defeito(), defeito);
                QCOMPARE(e.onde(), onde);
                QCOMPARE(e.ficheiro(), ENTIDADES_FILE);
            }
        };
        expect_damage([] { load_entidades(); });
        expect_damage([] { add_entidade({"NEW", "Nova"}); });
        expect_damage([] { remove_entidade("ABC"); });
        // A plain save brings its own full list and has no use for the old one, yet it too must
        // look at the file first and refuse. Otherwise it would be the one way to lose a damaged
        // registry that someone could still repair.
        expect_damage([] { save_entidades({{"NEW", "Nova"}}); });
        // The start is not stopped by a damaged registry: no exception is expected here, and the
        // bytes must stay as they are.
        ensure_structure();
        QCOMPARE(parse_entidades(bytes), std::nullopt);
        QCOMPARE(read_bytes(ENTIDADES_FILE), bytes);
        // Listing hidden files too shows that the refused changes left no lock, temporary file or
        // copy behind. The bases folder does not appear because only files are asked for.
        QCOMPARE(QDir(BASE_DIR).entryList(QDir::Files | QDir::Hidden), QStringList{"entidades.json"});
    }

    void byte_order_mark_is_read_and_not_written()
    {
        DataDir dir;
        write_bytes(ENTIDADES_FILE, "\xEF\xBB\xBF[{\"codigo\": \"ABC\", \"nome\": \"Gestão\"}]");
        QCOMPARE(load_entidades(), (QList<Entidade>{{"ABC", "Gestão"}}));
        // The mark is dropped by the first change, which writes the whole list in the registry's
        // own form, with CRLF and UTF-8, and not as an edit of the old bytes.
        add_entidade({"NEW", "Nova"});
        QCOMPARE(read_bytes(ENTIDADES_FILE), entidades_to_json({{"ABC", "Gestão"}, {"NEW", "Nova"}}));
    }

    void zero_byte_registry_is_an_empty_one()
    {
        DataDir dir;
        write_bytes(ENTIDADES_FILE, QByteArray());
        QVERIFY(load_entidades().isEmpty());
        add_entidade({"NEW", "Nova"});
        QCOMPARE(load_entidades(), (QList<Entidade>{{"NEW", "Nova"}}));
    }

    // A change that stalls inside its lock (a share that hangs) past the take-over time: another program takes the
    // lock and writes its own entity. The stalled change must not write over it, nor remove the other program's
    // lock file: it is made again on the list the other program left, and both entities stay.
    void change_that_lost_its_lock_is_made_again_data()
    {
        QTest::addColumn<QString>("taker");
        QTest::newRow("another desk's program, still holding the lock") << "holding";
        QTest::newRow("another desk's program, done and gone") << "done";
        QTest::newRow("a program of this machine, playing another desk") << "process";
    }
    void change_that_lost_its_lock_is_made_again()
    {
#ifdef Q_OS_WIN
        // There the holder keeps its lock file open without leave to delete it, locally and on a share: no other
        // program can take over the lock of one that still runs, however long it stalls.
        QSKIP("a live holder's lock file cannot be removed on Windows");
#endif
        QFETCH(QString, taker);
        DataDir dir;
        // Turns any Qt warning that mentions a lock file into a failure. Without it, a complaint
        // from the lock class about a file that is no longer its own would pass unseen, as the
        // lists could still come out right.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("lock file")));
        const QString lock = ENTIDADES_FILE + ".lock";
        save_entidades({{"ABC", "Empresa"}});
        int calls = 0;
        int helper_exit = 0;
        const auto stall = [&] {
            if (taker == "process") {
                QProcess other;
                // The variable goes into a copy of the environment handed to this one helper. Set
                // with qputenv it would stay for the helpers of all later tests.
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert("CARTULO_TEST_OUTRO_POSTO", "1");
                other.setProcessEnvironment(env);
                other.start(STORE_HELPER, {dir.root.path(), "add", "X", "1"});
                other.waitForFinished(30000);
                // An exit code means something only after a normal end, so a crash is recorded as
                // -1. The check waits until the change is over, because a Qt macro here would
                // return from the lambda and let the change go on. In the other rows the value
                // stays 0.
                helper_exit = other.exitStatus() == QProcess::NormalExit ? other.exitCode() : -1;
                return;
            }
            // What the other program does once it has seen this lock unchanged for the take-over time.
            QFile::remove(lock);
            if (taker == "holding") {
                // Writes a lock as QLockFile lays it out: process id, application name and host
                // name, one per line. The host is not this one, so whether process 4242 runs
                // cannot be found out here, and only the passing of time can free the lock.
                QFile other(lock);
                if (other.open(QIODevice::WriteOnly))
                    other.write("4242\nCartulo3_Silent\noutra-secretaria\n");
            }
            save_entidades({{"ABC", "Empresa"}, {"X0", "Nome"}});
        };
        // The function given to update_entidades may run more than once, so it must work on the
        // list it receives and keep nothing from an earlier call. The first call gets ABC, stalls
        // and adds NEW, but that result is dropped because the lock was lost. The second gets ABC
        // and X0 and adds NEW, which gives the three expected entities in that order.
        const auto result = update_entidades([&](QList<Entidade> &entidades) {
            if (++calls == 1)
                stall();
            return alteracao_registo::adicionar(entidades, Entidade{"NEW", "Nova"});
        });
        QCOMPARE(helper_exit, 0);
        QCOMPARE(calls, 2);
        const QList<Entidade> expected{{"ABC", "Empresa"}, {"X0", "Nome"}, {"NEW", "Nova"}};
        QCOMPARE(result, expected);
        QCOMPARE(load_entidades(), expected);
        // The lock of the repeated change must be gone as well, whichever program took the lock in
        // between.
        QVERIFY(!QFileInfo::exists(lock));
    }

    void changes_work_on_the_file_as_it_stands()
    {
        DataDir dir;
        bool added = false;
        add_entidade({"ABC", "Empresa"}, &added);
        QVERIFY(added);
        // Another program writes in between; this program's next change keeps what it wrote.
        save_entidades({{"ABC", "Empresa"}, {"XYZ", "Outra"}});
        // Adding compares codes without regard to case, so "abc" meets ABC and is turned down,
        // leaving the name Empresa. The same rule drops "xyz" from the group below while DEF and
        // GHI from that group go in: a duplicate skips itself, not the whole call.
        add_entidade({"abc", "Duplicada"}, &added);
        QVERIFY(!added);
        add_entidades({{"DEF", "Terceira"}, {"xyz", "Repetida"}, {"GHI", ""}});
        rename_entidade("XYZ", "Renomeada");
        rename_entidade("xyz", "ignored: codes are matched exactly here");
        // Removing ignores case, unlike renaming, so "def" takes out DEF. The list goes from ABC,
        // XYZ, DEF, GHI to ABC, XYZ, GHI, with the order kept.
        const auto result = remove_entidade("def");
        const QList<Entidade> expected{{"ABC", "Empresa"}, {"XYZ", "Renomeada"}, {"GHI", ""}};
        QCOMPARE(result, expected);
        QCOMPARE(load_entidades(), expected);
    }

    void lock_held_elsewhere_is_waited_for_then_refused()
    {
        DataDir dir;
        // The holder is this very process, which is plainly still running, so its lock is not
        // taken over even when it outlives the take-over time. The change must wait longer than
        // that time and then give up with FalhaArmazem, without having created the registry.
        QLockFile other(ENTIDADES_FILE + ".lock");
        QVERIFY(other.tryLock(0));
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(FalhaArmazem, add_entidade({"ABC", ""}));
        // The wait must last the take-over time plus the extra wait, with 100 ms allowed for
        // coarse timers. A shorter one could give up on a lock that was about to be released or
        // become free to take.
        QVERIFY(timer.elapsed() >= abandono_ms + TrincoRegisto::espera_alem_do_abandono_ms - 100);
        QVERIFY(!QFileInfo::exists(ENTIDADES_FILE));
        other.unlock();
        add_entidade({"ABC", ""});
        QCOMPARE(load_entidades().size(), 1);
    }

    void unreadable_registry_is_never_replaced()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        const QByteArray before = read_bytes(ENTIDADES_FILE);
#ifdef Q_OS_WIN
        // Another program holds the file open without sharing it (an editor, a backup): it cannot be read.
        const HANDLE held = CreateFileW(reinterpret_cast<const wchar_t *>(ENTIDADES_FILE.utf16()), GENERIC_READ, 0,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
        try {
            add_entidade({"NEW", "Nova"});
            // Closed before QFAIL, which returns at once, and again in the catch for the other
            // path. Left open, the handle would keep the file from being read by the checks that
            // follow.
            CloseHandle(held);
            QFAIL("changed a registry it could not read");
        } catch (const FalhaArmazem &e) {
            CloseHandle(held);
            QCOMPARE(e.tipo(), TipoFalha::Ilegivel);
        }
#else
        // A file the program may write but not read. Root reads everything, so as root the change runs in a
        // process of an unprivileged user.
        QVERIFY(QFile::setPermissions(ENTIDADES_FILE,
                                      QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
        Resultado r;
        if (geteuid() == 0) {
            // A temporary folder is open to its owner alone. The unprivileged user must be able to
            // enter the folders and create files there, so that the unreadable registry is the one
            // thing that stops the change, as the message "Permission denied" then confirms.
            for (const QString &folder : {dir.root.path(), BASE_DIR, BASES_DIR})
                QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                          QFileDevice::WriteOther | QFileDevice::ExeOther));
            r = run_as_nobody({dir.root.path(), "add", "NEW", "1"});
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains("Permission denied"), r.err.constData());
        } else {
            try {
                add_entidade({"NEW", "Nova"});
                QFAIL("changed a registry it could not read");
            } catch (const FalhaArmazem &e) {
                QCOMPARE(e.tipo(), TipoFalha::Ilegivel);
            }
        }
        // Gives reading back to the owner. Without it, a run as an ordinary user could not compare
        // the bytes below.
        QVERIFY(QFile::setPermissions(ENTIDADES_FILE, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
#endif
        QCOMPARE(read_bytes(ENTIDADES_FILE), before);
        QVERIFY(QDir(BASE_DIR).entryList({QStringLiteral("*.corrompido-*")}, QDir::Files).isEmpty());
        // Readable again, it is whole.
        QCOMPARE(load_entidades(), (QList<Entidade>{{"ABC", "Empresa"}}));
    }

#ifdef Q_OS_WIN
    void replacement_waits_for_a_reader_that_holds_the_file()
    {
        DataDir dir;
        save_entidades({{ "ABC", "Empresa" }});
        // Another program reading the registry for half a second, sharing it as readers do: Windows refuses to
        // replace a file while it is open.
        const HANDLE held =
            CreateFileW(reinterpret_cast<const wchar_t *>(ENTIDADES_FILE.utf16()), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
        // Lets go of the file after half a second, while the save in the main thread is under way.
        // The save therefore has to try again for at least that long instead of failing at the
        // first refusal.
        std::thread reader([held] {
            Sleep(500);
            CloseHandle(held);
        });
        // The outcome is kept in a flag and checked after join(). A Qt macro that returned earlier
        // would destroy a thread that is still joinable, which ends the whole program.
        bool saved = true;
        try {
            save_entidades({{"ABC", "Empresa"}, { "XYZ", "Outra" }});
        } catch (const FalhaArmazem &) {
            saved = false;
        }
        reader.join();
        QVERIFY2(saved, "the replacement gave up while a reader held the file for a moment");
        QCOMPARE(load_entidades(), (QList<Entidade>{{"ABC", "Empresa"}, { "XYZ", "Outra" }}));
    }
#endif

    void lock_left_by_a_program_that_is_gone_is_taken_over()
    {
        DataDir dir;
        // Killed while holding the lock: the lock file names a process of this host that no longer runs.
        QProcess killed;
        killed.start(STORE_HELPER, {dir.root.path(), "lock-and-die"});
        QVERIFY(killed.waitForFinished(10000));
        // Proves that the helper really was killed. Had it ended normally, its lock might have
        // been released in good order and the test would show nothing.
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
        QVERIFY(QFileInfo::exists(ENTIDADES_FILE + ".lock"));
        bool added = false;
        add_entidade({"ABC", "Empresa"}, &added);
        QVERIFY(added);

        // Killed right after creating the lock file, before writing its owner in it: an empty lock file, which
        // names nobody, is taken once it has been seen unchanged for the take-over time.
        QFile empty(ENTIDADES_FILE + ".lock");
        QVERIFY(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
        empty.close();
        add_entidade({"XYZ", "Outra"}, &added);
        QVERIFY(added);
        QCOMPARE(load_entidades(), (QList<Entidade>{{"ABC", "Empresa"}, {"XYZ", "Outra"}}));
    }

    // Two programs start together and both find an abandoned, empty lock: only one takes it at a time, so neither
    // program's entity is lost, round after round.
    void abandoned_lock_is_taken_by_one_program_at_a_time()
    {
        DataDir dir;
        const QString lock = ENTIDADES_FILE + ".lock";
        const int programs = 4;
        for (int round = 0; round < 30; ++round) {
            QFile empty(lock);
            QVERIFY(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Dates the lock 10 s back, ten times the take-over time. The file must still be open
            // for this, so close() comes after it.
            QVERIFY(empty.setFileTime(QDateTime::currentDateTime().addSecs(-10), QFileDevice::FileModificationTime));
            empty.close();
            std::vector<std::unique_ptr<QProcess>> running;
            for (int p = 0; p < programs; ++p) {
                running.push_back(std::make_unique<QProcess>());
                // The helper takes a prefix and a count and numbers the codes from 0: program 2 of
                // round 7 adds R7P2_0. Codes differ between rounds as well, because the registry
                // is kept from one round to the next and a repeated code would be refused as a
                // duplicate.
                running.back()->start(STORE_HELPER,
                                      {dir.root.path(), "add", QStringLiteral("R%1P%2_").arg(round).arg(p), "1"});
            }
            for (const auto &process : running) {
                QVERIFY(process->waitForFinished(30000));
                QCOMPARE(process->exitCode(), 0);
            }
            // Read once all four programs have ended. A code that is missing here means that two
            // of them held the lock together and one wrote over the other's list.
            const auto entidades = load_entidades();
            for (int p = 0; p < programs; ++p)
                QVERIFY2(find_entidade(entidades, QStringLiteral("R%1P%2_0").arg(round).arg(p)),
                         qPrintable(QStringLiteral("round %1, program %2").arg(round).arg(p)));
        }
    }

    // A desk that crashed on another machine left its lock on the share. Whatever time the file carries (that
    // machine's clock may be off either way), the lock is waited for until this program has seen it unchanged for
    // the take-over time by its own clock, and then taken; a lock taken anew meanwhile is watched from then on.
    void lock_of_another_machine_is_taken_over_by_this_programs_clock_data()
    {
        QTest::addColumn<int>("file_time_s");
        QTest::addColumn<bool>("renewed");
        QTest::newRow("its clock 10 s behind") << -10 << false;
        QTest::newRow("its clock 10 s ahead") << 10 << false;
        QTest::newRow("an hour old") << -3600 << false;
        QTest::newRow("taken anew while watched") << -3600 << true;
    }
    void lock_of_another_machine_is_taken_over_by_this_programs_clock()
    {
        QFETCH(int, file_time_s);
        QFETCH(bool, renewed);
        DataDir dir;
        const QString lock = ENTIDADES_FILE + ".lock";
        // Leaves the lock of a process on another host, with a file time that is off by the row's
        // seconds. It reports failure by its result and uses no Qt macro, since it also runs in
        // the second thread.
        const auto leave_lock = [&](const QByteArray &pid) {
            QFile file(lock);
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   file.write(pid + "\nCartulo3_PAR\noutra-secretaria\n") > 0 &&
                   file.setFileTime(QDateTime::currentDateTime().addSecs(file_time_s),
                                    QFileDevice::FileModificationTime);
        };
        QVERIFY(leave_lock("4242"));
        const int renewal_ms = abandono_ms / 2;
        // In the renewed row the lock gets a new owner, 4343, after 500 ms. Watching must then
        // start again, so the change needs at least 500 + 1000 = 1500 ms, against 1000 ms in the
        // other rows. A file time of an hour ago shortens neither.
        std::thread other_desk([&] {
            if (renewed) {
                QThread::msleep(renewal_ms);
                leave_lock("4343");
            }
        });
        QElapsedTimer timer;
        timer.start();
        bool added = false;
        add_entidade({"ABC", "Empresa"}, &added);
        // Joined before the first check, for the thread uses variables of this function by
        // reference and must have ended when a failed check returns.
        other_desk.join();
        QVERIFY(added);
        QVERIFY2(timer.elapsed() >= abandono_ms + (renewed ? renewal_ms : 0),
                 qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!QFileInfo::exists(lock));
    }

    void symbolic_link_in_place_of_a_file_is_never_written_through_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("to an existing file") << false;
        QTest::newRow("dangling") << true;
    }
    void symbolic_link_in_place_of_a_file_is_never_written_through()
    {
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shortcut on Windows, not a link that the file system follows");
#endif
        QFETCH(bool, dangling);
        DataDir dir;
        const QString outside = dir.path("outside.txt");
        if (!dangling)
            write_bytes(outside, "not the registry");
        QVERIFY(QFile::link(outside, ENTIDADES_FILE));
        // Both changes must stop at the link itself, before the contents count: the text behind it
        // is no JSON, yet the failure expected is LigacaoSimbolica and not damaged content.
        std::vector<std::function<void()>> changes{[] {
                                                       add_entidade({"ABC", "Empresa"});
                                                   },
                                                   [] {
                                                       save_entidades({{"ABC", "Empresa"}});
                                                   }};
        // A dangling link looks like a missing file to an existence check that follows links, so
        // the start would go on to create the registry and must then be refused. With an existing
        // target the start finds a registry, writes nothing and throws nothing.
        if (dangling)
            changes.push_back([] { ensure_structure(); }); // a link to a file counts as a registry that exists
        else
            ensure_structure();
        for (const auto &change : changes) {
            try {
                change();
                QFAIL("wrote through a symbolic link");
            } catch (const FalhaArmazem &e) {
                QCOMPARE(e.tipo(), TipoFalha::LigacaoSimbolica);
            }
        }
        // A write that followed the dangling link would have created the target outside the data
        // folder, so it must still be missing. The link must also remain a link and not have been
        // replaced by a file.
        QCOMPARE(QFileInfo::exists(outside), !dangling);
        if (!dangling)
            QCOMPARE(read_bytes(outside), QByteArray("not the registry"));
        QVERIFY(QFileInfo(ENTIDADES_FILE).isSymbolicLink());
    }

    // Six processes add 25 entities each, one change at a time, all competing for the same lock.
    // The total must be exactly 150, and then each code from P0_0 to P5_24 is looked up, so a lost
    // update shows up with its code.
    void concurrent_programs_lose_no_entity()
    {
        DataDir dir;
        const int processes = 6, each = 25;
        QList<QProcess *> running;
        for (int p = 0; p < processes; ++p) {
            auto *process = new QProcess(this);
            process->start(STORE_HELPER,
                           {dir.root.path(), "add", QStringLiteral("P%1_").arg(p), QString::number(each)});
            running.append(process);
        }
        for (QProcess *process : running) {
            QVERIFY(process->waitForFinished(60000));
            QCOMPARE(process->exitCode(), 0);
        }
        const auto entidades = load_entidades();
        QCOMPARE(entidades.size(), processes * each);
        for (int p = 0; p < processes; ++p) {
            for (int i = 0; i < each; ++i)
                QVERIFY(find_entidade(entidades, QStringLiteral("P%1_%2").arg(p).arg(i)));
        }
    }

    void readers_never_see_a_half_written_registry()
    {
        DataDir dir;
        QProcess writer;
        writer.start(STORE_HELPER, {dir.root.path(), "rewrite", "400"});
        QVERIFY(writer.waitForStarted());
        int reads = 0;
        // Reads as often as it can while the helper writes, and at least once even if the helper
        // is quick to finish. Empty bytes are not counted as a read, since the first registry may
        // not be there yet.
        while (writer.state() != QProcess::NotRunning || reads == 0) {
            const QByteArray bytes = read_bytes(ENTIDADES_FILE);
            if (!bytes.isEmpty()) {
                const auto parsed = parse_entidades(bytes);
                QVERIFY2(parsed, "a reader saw a registry that does not parse");
                // The helper's lists have 2000 or 3000 entities. Any other size would be a mixture
                // of two writings, even if it happened to parse.
                QVERIFY(parsed->size() == 2000 || parsed->size() == 3000);
                ++reads;
            }
            // Besides pausing, this lets QProcess notice the end of the helper. No event loop runs
            // here, so without the call state() would stay at Running and the loop would not end.
            writer.waitForFinished(1);
        }
        QCOMPARE(writer.exitCode(), 0);
        QVERIFY(reads > 0);
        QVERIFY(QDir(BASE_DIR).entryList({QStringLiteral("*.corrompido-*")}, QDir::Files).isEmpty());
    }
};

// Makes a main() with a core application and no graphical one, so the tests run without a display.
// The .moc file is included after it because the class with Q_OBJECT is declared in a source file
// and not in a header.
QTEST_GUILESS_MAIN(TstRegisto)
#include "tst_registo.moc"
