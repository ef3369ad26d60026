// SPDX-License-Identifier: GPL-3.0-or-later
// Copies and restores that are whole or not there at all: killed on the way, a destination that fills up, a copy
// changed after it was made, a data folder that cannot be read or written, what the next program says.
#include "escritorio.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// Imports `entities` entities of `rows` documents each (long locations, so that a copy takes a moment); `tag`
// goes into every location.
void import_rows(const Escritorio &office, int entities, int rows, const QByteArray &tag)
{
    QByteArray csv;
    for (int e = 0; e < entities; ++e) {
        for (int i = 1; i <= rows; ++i)
            csv += "E" + QByteArray::number(e) + ",Empresa " + QByteArray::number(e) + ",2021,1,1," +
                   QByteArray::number(i) + ",/" + tag + "/" + QByteArray(120, 'x') + QByteArray::number(i) + ".pdf\n";
    }
    write_bytes(office.path("import.csv"), csv);
    QProcess import;
    import.setProcessEnvironment(Instalacao::no_display());
    import.start(office.silent(), {"--batch", office.path("import.csv")});
    QVERIFY(import.waitForFinished(120000));
    QCOMPARE(import.exitCode(), 0);
}

// What a user finds in a data folder: each database's rows, by file name, and the registry's bytes.
QMap<QString, QStringList> register_of(const QString &base)
{
    QMap<QString, QStringList> found;
    for (const QString &name : databases(base))
        found.insert(name, rows_of(base + "/bases/" + name));
    found.insert("entidades.json", {QString::fromUtf8(read_bytes(base + "/entidades.json"))});
    return found;
}

// The folders beside the data folder whose names start with `prefix`.
QStringList beside(const Escritorio &office, const QString &prefix)
{
    return QDir(office.root.path()).entryList({prefix + "*"}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Whether a copy's folder holds exactly what its manifest lists, byte for byte, and the manifest lists every
// database of `base`, the registry and its history.
bool whole_copy(const QString &copy, const QString &base, QString &why)
{
    const QJsonDocument manifest = QJsonDocument::fromJson(read_bytes(copy + "/manifesto.json"));
    if (!manifest.isObject()) {
        why = copy + ": no manifest";
        return false;
    }
    QStringList listed;
    for (const QJsonValue &entry : manifest.object().value("ficheiros").toArray()) {
        const QString name = entry.toObject().value("nome").toString();
        const QByteArray bytes = read_bytes(copy + "/" + name);
        listed << name;
        if (bytes.size() != entry.toObject().value("bytes").toInteger() ||
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() !=
                entry.toObject().value("sha256").toString().toLatin1()) {
            why = copy + "/" + name + " does not match the manifest";
            return false;
        }
    }
    QStringList expected{"entidades.json", "historico_entidades.db"};
    for (const QString &name : databases(base))
        expected << "bases/" + name;
    listed.sort();
    expected.sort();
    if (listed != expected) {
        why = copy + " lists " + listed.join(' ');
        return false;
    }
    return true;
}

void copy_folder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(path, target);
    }
}

// Starts the console, waits `delay_ms` and kills it (SIGKILL), as a machine switched off would stop it.
void run_and_kill(const Escritorio &office, const QStringList &args, int delay_ms)
{
    QProcess process;
    process.setProcessEnvironment(Instalacao::no_display());
    process.setWorkingDirectory(office.root.path());
    process.start(office.admin(), args);
    QVERIFY(process.waitForStarted());
    process.waitForFinished(delay_ms);
    process.kill();
    process.waitForFinished();
}

#ifndef Q_OS_WIN
// The console run by an unprivileged user (when the tests run as root, who may read and write everything).
Resultado run_unprivileged(const Escritorio &office, const QStringList &args)
{
    QProcess process;
    process.setProcessEnvironment(Instalacao::no_display());
    process.setWorkingDirectory(office.root.path());
    if (geteuid() == 0)
        process.start("setpriv",
                      QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", office.admin()} + args);
    else
        process.start(office.admin(), args);
    return wait_for_result(process, 60000);
}
#endif

} // namespace

class TstCopias : public QObject
{
    Q_OBJECT

private slots:
    // Killed at random moments, a copy never leaves a folder under a copy's name that is not whole; what a
    // killed one left is refused by repor and named by the next copy.
    void a_killed_copy_is_never_taken_for_one()
    {
#ifdef Q_OS_WIN
        // Under Wine a console program ended from outside leaves its console host behind, holding the test's
        // output open, and the test run then waits out its time. The steps are the same code on every system.
        QSKIP("killing the console is tested on Linux");
#endif
        Escritorio office;
        import_rows(office, 10, 1500, "a");
        const QString dest = office.path("copias");
        QElapsedTimer timer;
        timer.start();
        const Resultado first = office.run_admin({"copia", dest});
        const int duration = static_cast<int>(timer.elapsed());
        QVERIFY2(first.code == 0, first.err.constData());
        for (int round = 0; round < 20; ++round)
            run_and_kill(office, {"copia", dest}, QRandomGenerator::global()->bounded(duration + 1));

        const QStringList copies = QDir(dest).entryList({"cartulo-copia-*"}, QDir::Dirs);
        QVERIFY(!copies.isEmpty());
        for (const QString &copy : copies) {
            QString why;
            QVERIFY2(whole_copy(dest + "/" + copy, office.path("base"), why), qPrintable(why));
            for (const QString &name : databases(office.path("base")))
                QCOMPARE(rows_of(dest + "/" + copy + "/bases/" + name), rows_of(office.path("base/bases/" + name)));
        }
        const QStringList unfinished = QDir(dest).entryList({"incompleta-cartulo-copia-*"}, QDir::Dirs);
        qInfo("%lld of 20 killed copies were whole, %lld left unfinished", static_cast<long long>(copies.size() - 1),
              static_cast<long long>(unfinished.size()));
        if (!unfinished.isEmpty()) {
            const QMap<QString, QStringList> before = register_of(office.path("base"));
            const Resultado refused = office.run_admin({"repor", dest + "/" + unfinished.first()});
            QCOMPARE(refused.code, 1);
            QVERIFY2(text_of(refused.err).contains("manifesto.json") && text_of(refused.err).contains("--sem-prova"),
                     refused.err.constData());
            QCOMPARE(register_of(office.path("base")), before);
            const Resultado next = office.run_admin({"copia", dest});
            QCOMPARE(next.code, 0);
            for (const QString &left : unfinished)
                QVERIFY2(text_of(next.err).contains(QDir::toNativeSeparators(dest + "/" + left) +
                                                    " é de uma cópia que não terminou"),
                         next.err.constData());
        }
    }

    // Killed at random moments, a restore leaves the data folder with the data of before it, whole, or with the
    // copy's, whole, and the other set aside; what it left is said by the check, which then exits 1.
    void a_killed_restore_leaves_one_whole_register()
    {
#ifdef Q_OS_WIN
        // Under Wine a console program ended from outside leaves its console host behind, holding the test's
        // output open, and the test run then waits out its time. The steps are the same code on every system.
        QSKIP("killing the console is tested on Linux");
#endif
        Escritorio office;
        import_rows(office, 10, 1000, "antes");
        QCOMPARE(office.run_admin({"copia", office.path("copias")}).code, 0);
        const QString copy =
            office.path("copias/") + QDir(office.path("copias")).entryList({"cartulo-copia-*"}).first();
        // Changed since: other locations, one more entity.
        import_rows(office, 11, 1000, "depois");
        QVERIFY(QDir().rename(office.path("base"), office.path("depois")));
        const QMap<QString, QStringList> restored = register_of(copy);
        const QMap<QString, QStringList> current = register_of(office.path("depois"));
        QVERIFY(restored != current);
        const auto reset = [&] {
            for (const QString &folder : beside(office, "base"))
                QDir(office.path(folder)).removeRecursively();
            copy_folder(office.path("depois"), office.path("base"));
        };

        reset();
        QElapsedTimer timer;
        timer.start();
        const Resultado whole = office.run_admin({"repor", copy});
        const int duration = static_cast<int>(timer.elapsed());
        QVERIFY2(whole.code == 0, whole.err.constData());
        QCOMPARE(register_of(office.path("base")), restored);

        int finished = 0, before = 0;
        for (int round = 0; round < 20; ++round) {
            reset();
            // Now and then past its end, so that some finish.
            run_and_kill(office, {"repor", copy}, QRandomGenerator::global()->bounded(duration * 5 / 4 + 1));
            const QStringList left = beside(office, "base-a-repor-") + beside(office, "base-reposta-");
            const bool missing = !QFileInfo::exists(office.path("base"));
            // The check starts as every program does: a restore stopped between its last two steps is finished.
            const Resultado check = office.run_admin({"verificar"});
            const QMap<QString, QStringList> now = register_of(office.path("base"));
            if (now == restored) {
                ++finished;
                const QStringList aside = beside(office, "base-antes-de-repor-");
                QCOMPARE(aside.size(), 1);
                QCOMPARE(register_of(office.path(aside.first())), current);
                if (missing)
                    QVERIFY2(text_of(check.err).contains("foi terminada agora"), check.err.constData());
            } else {
                ++before;
                QVERIFY2(now == current, qPrintable(QString("round %1: neither register").arg(round)));
                QVERIFY(beside(office, "base-antes-de-repor-").isEmpty());
            }
            if (left.isEmpty())
                QVERIFY2(check.code == 0, check.err.constData());
            for (const QString &folder : left) {
                if (!QFileInfo::exists(office.path(folder)))
                    continue;
                QCOMPARE(check.code, 1);
                QVERIFY2(text_of(check.err).contains(QDir::toNativeSeparators(office.path(folder))),
                         check.err.constData());
                QVERIFY(text_of(check.err).contains("Uma reposição de uma cópia"));
            }
        }
        qInfo("%d of 20 killed restores had finished, %d had not", finished, before);
    }

    // A destination where files cannot grow past a size (as a disk that fills up): no copy is said made, and
    // nothing is left in it.
    void a_destination_that_fills_up_keeps_nothing()
    {
#ifdef Q_OS_WIN
        QSKIP("file size limits are a POSIX test");
#else
        Escritorio office;
        import_rows(office, 3, 3000, "a");
        const qint64 largest = QFileInfo(office.path("base/bases/E1_2021.db")).size();
        QProcess copy;
        copy.setProcessEnvironment(Instalacao::no_display());
        copy.setChildProcessModifier([largest] {
            // Writes past the limit fail (EFBIG) instead of killing the program.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(largest / 2), static_cast<rlim_t>(largest / 2)};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        copy.start(office.admin(), {"copia", office.path("copias")});
        const Resultado r = wait_for_result(copy);
        QCOMPARE(r.code, 1);
        QVERIFY2(!text_of(r.out).contains("Cópia feita"), r.out.constData());
        QVERIFY2(text_of(r.err).contains("não cabe no disco"), r.err.constData());
        QVERIFY2(text_of(r.err).contains("A cópia não foi feita"), r.err.constData());
        QVERIFY2(text_of(r.err).contains(QDir::toNativeSeparators(office.path("base/bases/"))), r.err.constData());
        QCOMPARE(QDir(office.path("copias")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        // Room again: the copy is made.
        QCOMPARE(office.run_admin({"copia", office.path("copias")}).code, 0);
#endif
    }

    // A copy changed after it was made is refused, naming the file, and nothing changes; one without a manifest
    // (an earlier version's) is put back only when asked to.
    void a_copy_that_does_not_match_is_refused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("said");
        QTest::newRow("a byte of a database") << "bases/E1_2021.db"
                                              << "byte"
                                              << "não é o que a cópia guardou";
        QTest::newRow("a database removed") << "bases/E2_2021.db"
                                            << "remove"
                                            << "Falta na cópia o ficheiro";
        QTest::newRow("the registry changed") << "entidades.json"
                                              << "byte"
                                              << "não é o que a cópia guardou";
        QTest::newRow("the registry truncated") << "entidades.json"
                                                << "truncate"
                                                << "não é o que a cópia guardou";
        QTest::newRow("no manifest") << "manifesto.json"
                                     << "remove"
                                     << "não tem a prova de que está completa";
        QTest::newRow("a manifest that is not one") << "manifesto.json"
                                                    << "truncate"
                                                    << "não é um manifesto";
    }

    void a_copy_that_does_not_match_is_refused()
    {
        QFETCH(QString, file);
        QFETCH(QString, change);
        QFETCH(QString, said);
        Escritorio office;
        import_rows(office, 3, 50, "a");
        QCOMPARE(office.run_admin({"copia", office.path("copias")}).code, 0);
        const QString copy =
            office.path("copias/") + QDir(office.path("copias")).entryList({"cartulo-copia-*"}).first();
        const QMap<QString, QStringList> copied = register_of(copy);
        import_rows(office, 4, 60, "b");
        const QMap<QString, QStringList> before = register_of(office.path("base"));

        const QString path = copy + "/" + file;
        QByteArray bytes = read_bytes(path);
        if (change == "byte")
            bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
        else if (change == "truncate")
            bytes.chop(bytes.size() / 2);
        if (change == "remove")
            QVERIFY(QFile::remove(path));
        else
            write_bytes(path, bytes);

        const Resultado r = office.run_admin({"repor", copy});
        QCOMPARE(r.code, 1);
        QVERIFY2(text_of(r.err).contains(said), r.err.constData());
        QVERIFY2(text_of(r.err).contains(QDir::toNativeSeparators(path)), r.err.constData());
        QVERIFY(r.out.isEmpty());
        QCOMPARE(register_of(office.path("base")), before);
        QCOMPARE(QDir(office.root.path()).entryList({"base*"}, QDir::Dirs), QStringList{"base"});

        if (file == "manifesto.json" && change == "remove") {
            const Resultado asked = office.run_admin({"repor", copy, "--sem-prova"});
            QVERIFY2(asked.code == 0, asked.err.constData());
            QVERIFY(text_of(asked.out).contains("sem prova"));
            QCOMPARE(register_of(office.path("base")), copied);
            QCOMPARE(register_of(office.path(beside(office, "base-antes-de-repor-").value(0))), before);
        }
    }

    // A data folder, or a file of it, that cannot be read: a sentence in Portuguese naming it, and nothing left.
    void a_copy_of_what_cannot_be_read_names_it_data()
    {
        QTest::addColumn<QString>("unreadable");
        QTest::newRow("the databases' folder") << "base/bases";
        QTest::newRow("a database") << "base/bases/E1_2021.db";
        QTest::newRow("the registry") << "base/entidades.json";
    }

    void a_copy_of_what_cannot_be_read_names_it()
    {
#ifdef Q_OS_WIN
        QSKIP("permissions are a POSIX test");
#else
        QFETCH(QString, unreadable);
        Escritorio office;
        import_rows(office, 3, 50, "a");
        const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                         QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        for (const QString &folder : {QString(), QString("base"), QString("base/bases")})
            QVERIFY(QFile::setPermissions(office.path(folder), all));
        QDir().mkpath(office.path("copias"));
        QVERIFY(QFile::setPermissions(office.path("copias"), all));
        const bool folder = QFileInfo(office.path(unreadable)).isDir();
        QVERIFY(QFile::setPermissions(office.path(unreadable), folder
                                                                   ? QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                                         QFileDevice::WriteOther | QFileDevice::ExeOther
                                                                   : QFileDevice::WriteOwner));
        const Resultado r = run_unprivileged(office, {"copia", office.path("copias")});
        QVERIFY(QFile::setPermissions(office.path(unreadable), all));
        QCOMPARE(r.code, 1);
        QVERIFY2(text_of(r.err).contains(QDir::toNativeSeparators(office.path(unreadable))), r.err.constData());
        QVERIFY2(text_of(r.err).contains("não pode ser aberto nem lido"), r.err.constData());
        QVERIFY(r.out.isEmpty());
        QCOMPARE(QDir(office.path("copias")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
#endif
    }

    // The verbs that only read work on a data folder this user cannot write, and write nothing into it.
    void reading_verbs_work_on_a_folder_that_cannot_be_written()
    {
#ifdef Q_OS_WIN
        QSKIP("permissions are a POSIX test");
#else
        Escritorio office;
        import_rows(office, 2, 20, "lido");
        const auto read_only = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                               QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        for (const QString &folder : {QString(), QString("base"), QString("base/bases")})
            QVERIFY(QFile::setPermissions(office.path(folder), read_only));
        QStringList files;
        QDirIterator it(office.path("base"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();

        const Resultado check = run_unprivileged(office, {"verificar"});
        QVERIFY2(check.code == 0, check.err.constData());
        QVERIFY(text_of(check.out).startsWith("Sem problemas: 2 bases de dados com 40 documentos"));
        const Resultado history = run_unprivileged(office, {"historico", "--entidade", "E1"});
        QVERIFY2(history.code == 0, history.err.constData());
        QCOMPARE(text_of(history.out).count("/lido/"), 20);
        const Resultado found = run_unprivileged(office, {"procurar", "lido", "--entidade", "E0"});
        QVERIFY2(found.code == 0, found.err.constData());
        QCOMPARE(text_of(found.out).count("/lido/"), 20);

        QStringList after;
        QDirIterator again(office.path("base"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (again.hasNext())
            after << again.next();
        after.sort();
        QCOMPARE(after, files);
        const auto all = read_only | QFileDevice::WriteOwner;
        for (const QString &folder : {QString(), QString("base"), QString("base/bases")})
            QVERIFY(QFile::setPermissions(office.path(folder), all));
#endif
    }

    // Two undos of one operation at once, round after round: neither leaves a database's log files behind.
    void two_undos_at_once_leave_no_log_files()
    {
        Escritorio office;
        int left = 0;
        for (int round = 0; round < 20; ++round) {
            write_bytes(office.path("n.csv"), "N" + QByteArray::number(round) + ",Nova,2021,1,1,1,/n/1.pdf\n" +
                                                  "ABC,Empresa,2021,1,1," + QByteArray::number(round) + ",/a.pdf\n");
            QProcess import;
            import.setProcessEnvironment(Instalacao::no_display());
            import.start(office.silent(), {"--batch", office.path("n.csv")});
            QVERIFY(import.waitForFinished(60000));
            const Resultado history = office.run_admin({"historico", "--entidade", "N" + QString::number(round)});
            const QString operation = text_of(history.out).split('\n').value(1).section(',', 0, 0);
            QVERIFY(!operation.isEmpty());
            std::vector<std::unique_ptr<QProcess>> undos;
            for (int i = 0; i < 2; ++i) {
                undos.push_back(std::make_unique<QProcess>());
                undos.back()->setProcessEnvironment(Instalacao::no_display());
                undos.back()->start(office.admin(), {"desfazer", operation});
            }
            for (const auto &undo : undos)
                QVERIFY(undo->waitForFinished(60000));
            QStringList logs;
            QDirIterator it(office.path("base"), {"*-wal", "*-shm"}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                logs << it.next();
            QVERIFY2(logs.isEmpty(), qPrintable(QString("round %1: %2").arg(round).arg(logs.join(' '))));
            left += static_cast<int>(logs.size());
        }
        QCOMPARE(left, 0);
    }

    // What a restore left is said by the importer at its start, which goes on; a restore stopped between its last
    // two steps is finished by it; a data folder missing with two restored folders beside it stops it.
    void the_next_program_says_what_a_restore_left()
    {
        Escritorio office;
        import_rows(office, 1, 3, "a");
        QCOMPARE(office.run_admin({"copia", office.path("copias")}).code, 0);
        const QString copy =
            office.path("copias/") + QDir(office.path("copias")).entryList({"cartulo-copia-*"}).first();
        const auto import_one = [&](const QByteArray &row) {
            write_bytes(office.path("um.csv"), row);
            QProcess import;
            import.setProcessEnvironment(Instalacao::no_display());
            import.start(office.silent(), {"--batch", office.path("um.csv")});
            return wait_for_result(import);
        };

        // Stopped while copying: the data are those of before, and the import goes on into them.
        QVERIFY(QDir().mkpath(office.path("base-a-repor-2026-01-01-000000/bases")));
        const Resultado half = import_one("E0,Empresa 0,2021,1,1,9,/novo/9.pdf\n");
        QCOMPARE(half.code, 0);
        QVERIFY2(text_of(half.err).contains("Uma reposição de uma cópia não terminou e deixou a pasta " +
                                            QDir::toNativeSeparators(office.path("base-a-repor-2026-01-01-000000"))),
                 half.err.constData());
        QCOMPARE(rows_of(office.path("base/bases/E0_2021.db")).size(), 4);
        const Resultado check = office.run_admin({"verificar"});
        QCOMPARE(check.code, 1);
        QVERIFY(text_of(check.err).contains("base-a-repor-2026-01-01-000000"));
        QVERIFY(QDir(office.path("base-a-repor-2026-01-01-000000")).removeRecursively());

        // Stopped after the data folder was set aside: the next program puts the whole restored folder in place.
        QVERIFY(QDir().rename(office.path("base"), office.path("base-antes-de-repor-2026-01-01-000000")));
        copy_folder(copy, office.path("base-reposta-2026-01-01-000000"));
        const Resultado finished = import_one("E0,Empresa 0,2021,1,1,8,/novo/8.pdf\n");
        QCOMPARE(finished.code, 0);
        QVERIFY2(text_of(finished.err).contains("foi terminada agora"), finished.err.constData());
        QVERIFY(!QFileInfo::exists(office.path("base-reposta-2026-01-01-000000")));
        QCOMPARE(rows_of(office.path("base/bases/E0_2021.db")).size(), 4); // the copy's 3 and the new one
        QCOMPARE(rows_of(office.path("base-antes-de-repor-2026-01-01-000000/bases/E0_2021.db")).size(), 4);

        // Two restored folders and no data folder: nothing is chosen, nothing is made, and the import stops.
        QVERIFY(QDir().rename(office.path("base"), office.path("base-antes-de-repor-2026-01-01-000001")));
        copy_folder(copy, office.path("base-reposta-2026-01-01-000001"));
        copy_folder(copy, office.path("base-reposta-2026-01-01-000002"));
        const Resultado stopped = import_one("E0,Empresa 0,2021,1,1,7,/novo/7.pdf\n");
        QCOMPARE(stopped.code, 1);
        QVERIFY2(text_of(stopped.err)
                     .contains("A pasta de dados " + QDir::toNativeSeparators(office.path("base")) + " não existe"),
                 stopped.err.constData());
        QVERIFY(!QFileInfo::exists(office.path("base")));
        const Resultado refused = office.run_admin({"procurar", "novo"});
        QCOMPARE(refused.code, 1);
        QVERIFY(!QFileInfo::exists(office.path("base")));

        // With one of them gone, the check's start finishes the restore, says so, and finds nothing wrong.
        QVERIFY(QDir(office.path("base-reposta-2026-01-01-000002")).removeRecursively());
        const Resultado checked = office.run_admin({"verificar"});
        QVERIFY2(checked.code == 0, checked.err.constData());
        QVERIFY2(text_of(checked.err).contains("foi terminada agora"), checked.err.constData());
        QCOMPARE(rows_of(office.path("base/bases/E0_2021.db")).size(), 3);
    }
};

QTEST_GUILESS_MAIN(TstCopias)
#include "tst_copias.moc"
