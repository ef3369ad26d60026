// SPDX-License-Identifier: GPL-3.0-or-later
// The data folder on a shared drive: the write-ahead log only on a local disk this program recognises, the
// rollback journal everywhere else, and a folder once used over a network kept in the rollback journal for all.
#include "base_documentos.h"
#include "caminhos.h"
#include "data_dir.h"
#include "espelho.h"
#include "ligacao.h"
#include "marca_ficheiro.h"
#include "modo_diario.h"
#include "procura_ficheiros.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <SQLiteCpp/Database.h>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const GrupoDocumentos abc_2020{"ABC", "2020", "01", "01"};

// The mode stored in a database file, as a new connection finds it.
std::string stored_mode(const QString &path)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    return db.execAndGet("PRAGMA journal_mode").getString();
}

#ifdef Q_OS_LINUX
constexpr quint64 ext4 = 0xEF53;
constexpr quint64 nfs = 0x6969;
#elif defined(Q_OS_WIN)
constexpr quint64 ext4 = DRIVE_FIXED;
constexpr quint64 nfs = DRIVE_REMOTE;
#endif

} // namespace

class TstPartilha : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        set_disk_type_for_tests(std::nullopt);
        set_journal_mode_for_tests(std::nullopt);
    }

    void local_disk_types_data()
    {
        QTest::addColumn<quint64>("tipo");
        QTest::addColumn<bool>("local");
#ifdef Q_OS_LINUX
        QTest::newRow("ext4") << quint64(0xEF53) << true;
        QTest::newRow("xfs") << quint64(0x58465342) << true;
        QTest::newRow("btrfs") << quint64(0x9123683E) << true;
        QTest::newRow("f2fs") << quint64(0xF2F52010) << true;
        QTest::newRow("tmpfs") << quint64(0x01021994) << true;
        QTest::newRow("nfs") << quint64(0x6969) << false;
        QTest::newRow("cifs") << quint64(0xFF534D42) << false;
        QTest::newRow("smb2") << quint64(0xFE534D42) << false;
        QTest::newRow("fuse") << quint64(0x65735546) << false;
        QTest::newRow("9p") << quint64(0x01021997) << false;
        QTest::newRow("unknown") << quint64(0x12345678) << false;
#elif defined(Q_OS_WIN)
        QTest::newRow("fixed") << quint64(DRIVE_FIXED) << true;
        QTest::newRow("removable") << quint64(DRIVE_REMOVABLE) << true;
        QTest::newRow("network") << quint64(DRIVE_REMOTE) << false;
        QTest::newRow("cd-rom") << quint64(DRIVE_CDROM) << false;
        QTest::newRow("unknown") << quint64(DRIVE_UNKNOWN) << false;
#endif
    }
    void local_disk_types()
    {
        QFETCH(quint64, tipo);
        QFETCH(bool, local);
        QCOMPARE(tipo_disco_local(tipo), local);
    }

#ifdef Q_OS_WIN
    void unc_path_is_never_local()
    {
        QCOMPARE(tipo_disco("\\\\servidor\\partilha\\Cartulo\\base"), std::nullopt);
        QCOMPARE(tipo_disco("//servidor/partilha/Cartulo/base"), std::nullopt);
    }
#endif

#if defined(Q_OS_LINUX) || defined(Q_OS_WIN)
    // The window's list keeps a connection to the year it shows, so that its look every second costs nothing; but
    // not to a year still in write-ahead mode once the folder is shared: that connection would keep every desk
    // over the network from switching the year to the rollback journal. Its commits still move the mark.
    void the_lists_mark_holds_no_year_the_network_must_switch()
    {
        DataDir dir;
        set_disk_type_for_tests(std::optional<quint64>(ext4));
        const GrupoDocumentos grupo{"LOC", "2020", "01", "01"};
        open_entity_year_db("LOC", "2020")->insert_doc({grupo, 1}, "x");
        const QString path = db_file_path("LOC", "2020");
        QCOMPARE(stored_mode(path), std::string("wal"));
        MarcaDaBase marca;
        const QByteArray antes = marca.marca(path);
        QVERIFY(!antes.isEmpty());
        QVERIFY(base_em_uso(path));

        write_bytes(marca_rede_file(), {});
        const QByteArray partilhada = marca.marca(path);
        QVERIFY(!base_em_uso(path));
        {
            // A local writer on the unswitched file, as a program started before the folder was shared.
            set_journal_mode_for_tests(ModoDiario::Wal);
            open_entity_year_db("LOC", "2020")->insert_doc({grupo, 2}, "y");
            set_journal_mode_for_tests(std::nullopt);
        }
        QVERIFY(marca.marca(path) != partilhada);
        QVERIFY(!base_em_uso(path));
    }

    void journal_follows_the_disk_and_the_marker()
    {
        DataDir dir;
        set_disk_type_for_tests(std::optional<quint64>(ext4));
        // On a local disk the importer's commits may leave the last ones to the system; a person's never do.
        QCOMPARE(open_entity_year_db("LOC", "2020", Gravacao::Rapida)->db().execAndGet("PRAGMA synchronous").getInt(),
                 1);                                                                                     // NORMAL
        QCOMPARE(open_entity_year_db("LOC", "2020")->db().execAndGet("PRAGMA synchronous").getInt(), 2); // FULL
        QCOMPARE(stored_mode(db_file_path("LOC", "2020")), std::string("wal"));
        QVERIFY(!QFileInfo::exists(marca_rede_file()));

        // Used once over a network: rollback journal, and the folder remembers it.
        set_disk_type_for_tests(std::optional<quint64>(nfs));
        {
            auto net = open_entity_year_db("NET", "2020");
            net->insert_doc({{"NET", "2020", "01", "01"}, 1}, "x");
            QCOMPARE(net->db().execAndGet("PRAGMA synchronous").getInt(), 2); // FULL
        }
        QCOMPARE(stored_mode(db_file_path("NET", "2020")), std::string("delete"));
        QVERIFY(QFileInfo::exists(marca_rede_file()));

        // Back on the machine that holds the folder: the marker keeps every file in the rollback journal, the one
        // left in write-ahead mode included.
        set_disk_type_for_tests(std::optional<quint64>(ext4));
        auto conn = open_entity_year_db("LOC", "2020");
        QCOMPARE(stored_mode(db_file_path("LOC", "2020")), std::string("delete"));
        open_entity_year_db("NOV", "2020");
        QCOMPARE(stored_mode(db_file_path("NOV", "2020")), std::string("delete"));

        // A file system this program cannot tell is not trusted with the write-ahead log either.
        QVERIFY(QFile::remove(marca_rede_file()));
        set_disk_type_for_tests(std::optional<quint64>());
        open_entity_year_db("UNK", "2020");
        QCOMPARE(stored_mode(db_file_path("UNK", "2020")), std::string("delete"));
        QVERIFY(QFileInfo::exists(marca_rede_file()));
    }
#endif

    void file_left_in_wal_that_another_connection_holds_is_not_used()
    {
        DataDir dir;
        set_journal_mode_for_tests(ModoDiario::Wal);
        auto local = open_entity_year_db("ABC", "2020");
        local->insert_doc({abc_2020, 1}, "kept");

        set_journal_mode_for_tests(ModoDiario::Rollback);
        try {
            open_entity_year_db("ABC", "2020");
            QFAIL("opened a file held in write-ahead mode by another connection");
        } catch (const FalhaArmazem &e) {
            QCOMPARE(e.tipo(), TipoFalha::EmUsoNoModoLocal);
            QCOMPARE(e.ficheiro(), db_file_path("ABC", "2020"));
        }
        QCOMPARE(stored_mode(db_file_path("ABC", "2020")), std::string("wal"));
        local.reset();
        auto shared = open_entity_year_db("ABC", "2020");
        QCOMPARE(stored_mode(db_file_path("ABC", "2020")), std::string("delete"));
        QCOMPARE(shared->select_docs(abc_2020), (QList<Documento>{{1, "kept"}}));
    }

    void log_left_by_a_killed_program_is_kept_when_switching()
    {
        DataDir dir;
        QProcess helper;
        helper.start(STORE_HELPER, {dir.root.path(), "insert-and-die", "ABC", "2020", "77", "//srv/docs/77.pdf"});
        QVERIFY(helper.waitForFinished(30000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        QVERIFY(QFileInfo::exists(db_file_path("ABC", "2020") + "-wal"));

        set_journal_mode_for_tests(ModoDiario::Rollback);
        auto conn = open_entity_year_db("ABC", "2020");
        QCOMPARE(conn->find_doc_location({abc_2020, 77}), std::optional<QString>("//srv/docs/77.pdf"));
        QVERIFY(!QFileInfo::exists(db_file_path("ABC", "2020") + "-wal"));
        conn.reset();
        QCOMPARE(stored_mode(db_file_path("ABC", "2020")), std::string("delete"));
    }

    void fuse_mount_counts_as_a_network_folder()
    {
#ifndef Q_OS_LINUX
        QSKIP("FUSE mounts are a Linux test");
#else
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath("src/Par")) && QDir().mkpath(root.filePath("mnt")));
        // Made on the local disk first, in write-ahead mode, with a row.
        set_data_paths(root.filePath("src/Par"));
        create_data_dirs();
        open_entity_year_db("ABC", "2020")->insert_doc({abc_2020, 1}, "local");
        const QString local_file = db_file_path("ABC", "2020");
        QCOMPARE(stored_mode(local_file), std::string("wal"));

        Espelho espelho(root.filePath("src"), root.filePath("mnt"));
        if (!espelho.mounted())
            QSKIP(qPrintable(espelho.why()));

        // Through the mount: a new file and the one left in write-ahead mode both use the rollback journal.
        set_data_paths(root.filePath("mnt/Par"));
        open_entity_year_db("XYZ", "2020")->insert_doc({{"XYZ", "2020", "01", "01"}, 1}, "rede");
        QCOMPARE(stored_mode(root.filePath("src/base/bases/XYZ_2020.db")), std::string("delete"));
        auto conn = open_entity_year_db("ABC", "2020");
        conn->insert_doc({abc_2020, 2}, "rede");
        QCOMPARE(conn->select_docs(abc_2020), (QList<Documento>{{1, "local"}, {2, "rede"}}));
        conn.reset();
        QCOMPARE(stored_mode(local_file), std::string("delete"));
        for (const char *companion : {"-wal", "-shm", "-journal"})
            QVERIFY2(!QFileInfo::exists(local_file + companion), companion);
        QVERIFY(QFileInfo::exists(root.filePath("src/base/usada_em_rede")));

        // The program on the machine that holds the folder now uses the rollback journal too.
        set_data_paths(root.filePath("src/Par"));
        open_entity_year_db("LOC", "2020");
        QCOMPARE(stored_mode(db_file_path("LOC", "2020")), std::string("delete"));
#endif
    }

    void file_held_in_wal_by_a_local_program_fails_over_the_mount()
    {
#ifndef Q_OS_LINUX
        QSKIP("FUSE mounts are a Linux test");
#else
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath("src/Par")) && QDir().mkpath(root.filePath("mnt")));
        Espelho espelho(root.filePath("src"), root.filePath("mnt"));
        if (!espelho.mounted())
            QSKIP(qPrintable(espelho.why()));

        // A program on the machine that holds the folder, started before any use over the network.
        QProcess holder;
        holder.start(STORE_HELPER, {root.filePath("src"), "hold", "ABC", "2020"});
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readAllStandardOutput(), QByteArray("aberta\n"));
        const QString local_file = root.filePath("src/base/bases/ABC_2020.db");
        QCOMPARE(stored_mode(local_file), std::string("wal"));

        set_data_paths(root.filePath("mnt/Par"));
        try {
            open_entity_year_db("ABC", "2020");
            QFAIL("used the write-ahead log over the network");
        } catch (const FalhaArmazem &e) {
            QVERIFY2(e.tipo() == TipoFalha::EmUsoNoModoLocal, e.what());
        }
        QCOMPARE(stored_mode(local_file), std::string("wal"));

        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));
        QCOMPARE(holder.exitCode(), 0);
        open_entity_year_db("ABC", "2020")->insert_doc({abc_2020, 1}, "rede");
        QCOMPARE(stored_mode(local_file), std::string("delete"));
#endif
    }

    // A program on the machine that holds the folder writes a database in write-ahead mode, on one connection,
    // commit after commit, as a long import started before the folder's first use over the network would. A desk
    // that reaches the folder over the network neither reads nor writes that file: mapping its shared index
    // through the share would damage it and give torn reads.
    void network_desk_never_touches_a_file_a_local_program_writes_in_wal()
    {
#ifndef Q_OS_LINUX
        QSKIP("FUSE mounts are a Linux test");
#else
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath("src/Par")) && QDir().mkpath(root.filePath("mnt")));
        Espelho espelho(root.filePath("src"), root.filePath("mnt"));
        if (!espelho.mounted())
            QSKIP(qPrintable(espelho.why()));

        const int rows = 20000;
        QProcess writer;
        writer.start(STORE_HELPER, {root.filePath("src"), "file-on-one", "ABC", "2020", QString::number(rows)});
        QVERIFY(writer.waitForReadyRead(30000));
        QCOMPARE(writer.readAllStandardOutput(), QByteArray("aberta\n"));
        const QString local_file = root.filePath("src/base/bases/ABC_2020.db");
        QVERIFY(QFileInfo::exists(local_file + "-shm"));

        set_data_paths(root.filePath("mnt/Par"));
        // Every reader leaves the marker first, a desk that only searches included.
        const ResultadoProcura procura = procurar_documentos("ABC", {});
        QVERIFY(QFileInfo::exists(root.filePath("src/base/usada_em_rede")));
        QCOMPARE(procura.documentos.size(), 0);
        QCOMPARE(procura.falhas.size(), 1);
        QCOMPARE(procura.falhas.first().tipo(), TipoFalha::EmUsoNoModoLocal);
        try {
            documentos_do_ano("ABC", "2020");
            QFAIL("the year was read over the network in write-ahead mode");
        } catch (const FalhaArmazem &e) {
            QCOMPARE(e.tipo(), TipoFalha::EmUsoNoModoLocal);
        }
        try {
            open_entity_year_db("ABC", "2020");
            QFAIL("opened over the network in write-ahead mode");
        } catch (const FalhaArmazem &e) {
            QCOMPARE(e.tipo(), TipoFalha::EmUsoNoModoLocal);
        }

        writer.closeWriteChannel(); // it ends after its last commit
        QVERIFY(writer.waitForFinished(120000));
        QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer.exitCode(), 0);
        SQLite::Database check(local_file.toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(check.execAndGet("PRAGMA integrity_check").getString(), std::string("ok"));
        QCOMPARE(check.execAndGet("SELECT count(*) FROM documentos").getInt(), rows);
        QCOMPARE(check.execAndGet("SELECT count(DISTINCT numero_doc) FROM documentos").getInt(), rows);
#endif
    }

    // Years written on the machine that holds the folder, in write-ahead mode, by programs that have all ended:
    // over the network they are searched, read and checked, each switched to the rollback journal on the way,
    // with every row; none is refused.
    void years_left_in_wal_by_ended_programs_are_read_over_the_mount()
    {
#ifndef Q_OS_LINUX
        QSKIP("FUSE mounts are a Linux test");
#else
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath("src/Par")) && QDir().mkpath(root.filePath("mnt")));
        set_data_paths(root.filePath("src/Par"));
        create_data_dirs();
        for (const char *ano : {"2019", "2020", "2021"})
            open_entity_year_db("ABC", ano)->insert_doc({{"ABC", ano, "01", "01"}, 1}, QStringLiteral("local ") + ano);
        for (const char *ano : {"2019", "2020", "2021"})
            QCOMPARE(stored_mode(db_file_path("ABC", ano)), std::string("wal"));

        Espelho espelho(root.filePath("src"), root.filePath("mnt"));
        if (!espelho.mounted())
            QSKIP(qPrintable(espelho.why()));
        set_data_paths(root.filePath("mnt/Par"));
        const ResultadoProcura procura = procurar_documentos("ABC", {});
        QCOMPARE(procura.falhas.size(), 0);
        QCOMPARE(procura.documentos.size(), 3);
        QCOMPARE(documentos_do_ano("ABC", "2020").size(), 1);
        for (const char *ano : {"2019", "2020", "2021"}) {
            const QString local = root.filePath(QStringLiteral("src/base/bases/ABC_%1.db").arg(ano));
            QCOMPARE(stored_mode(local), std::string("delete"));
            for (const char *companion : {"-wal", "-shm", "-journal"})
                QVERIFY2(!QFileInfo::exists(local + companion), companion);
        }
#endif
    }

    // A program on the machine that holds the folder imports in rollback mode, commit after commit: a desk's read
    // over the network that meets a write under way waits for it, as writes do. A read gives up only once it has
    // waited the whole lock wait, as a write would: on a loaded machine an import that commits back to back can keep
    // the file locked that long, and the read then says so; it never fails sooner, nor for any other reason.
    void a_read_over_the_mount_waits_for_a_local_write()
    {
#ifndef Q_OS_LINUX
        QSKIP("FUSE mounts are a Linux test");
#else
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath("src/Par")) && QDir().mkpath(root.filePath("mnt")));
        Espelho espelho(root.filePath("src"), root.filePath("mnt"));
        if (!espelho.mounted())
            QSKIP(qPrintable(espelho.why()));
        set_data_paths(root.filePath("mnt/Par"));
        create_data_dirs();

        QProcess writer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CARTULO_TEST_JOURNAL", "rollback");
        writer.setProcessEnvironment(env);
        writer.start(STORE_HELPER, {root.filePath("src"), "file-on-one", "ABC", "2020", "20000"});
        QVERIFY(writer.waitForReadyRead(30000));
        QCOMPARE(writer.readAllStandardOutput(), QByteArray("aberta\n"));
        QStringList falhas;
        int leituras = 0, bem_sucedidas = 0;
        qsizetype vistos = 0;
        while (writer.state() == QProcess::Running && leituras < 100) {
            QElapsedTimer relogio;
            relogio.start();
            const ResultadoProcura procura = procurar_documentos("ABC", {});
            const qint64 esperou = relogio.elapsed();
            ++leituras;
            for (const FalhaArmazem &f : procura.falhas) {
                if (f.tipo() != TipoFalha::Bloqueado || esperou < espera_bloqueio_ms)
                    falhas << QStringLiteral("%1 after %2 ms").arg(QString::fromUtf8(f.what())).arg(esperou);
            }
            if (!procura.falhas.isEmpty())
                continue;
            ++bem_sucedidas;
            // Every commit seen stays seen.
            QVERIFY(procura.documentos.size() >= vistos);
            vistos = procura.documentos.size();
            if (vistos >= 20000)
                break;
        }
        writer.closeWriteChannel();
        QVERIFY(writer.waitForFinished(120000));
        QCOMPARE(writer.exitCode(), 0);
        QVERIFY2(
            falhas.isEmpty(),
            qPrintable(
                QStringLiteral("%1 of %2 reads failed early or for another reason: ").arg(falhas.size()).arg(leituras) +
                falhas.value(0)));
        QVERIFY(leituras > 5);
        QVERIFY(bem_sucedidas > 0);
#endif
    }

    // A folder reached over the network where the marker cannot be left (here a read-only share): nothing is read
    // or written, and the failure names the marker.
    void marker_that_cannot_be_left_is_a_failure()
    {
#ifndef Q_OS_LINUX
        QSKIP("FUSE mounts are a Linux test");
#else
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath("src/Par")) && QDir().mkpath(root.filePath("mnt")));
        set_data_paths(root.filePath("src/Par"));
        create_data_dirs();
        set_journal_mode_for_tests(ModoDiario::Rollback);
        open_entity_year_db("ABC", "2020")->insert_doc({abc_2020, 1}, "x");
        set_journal_mode_for_tests(std::nullopt);
        Espelho espelho(root.filePath("src"), root.filePath("mnt"), true);
        if (!espelho.mounted())
            QSKIP(qPrintable(espelho.why()));

        set_data_paths(root.filePath("mnt/Par"));
        const ResultadoProcura procura = procurar_documentos("ABC", {});
        QCOMPARE(procura.documentos.size(), 0);
        QCOMPARE(procura.falhas.size(), 1);
        QCOMPARE(procura.falhas.first().ficheiro(), marca_rede_file());
        try {
            open_entity_year_db("ABC", "2020");
            QFAIL("opened over the network without leaving the marker");
        } catch (const FalhaArmazem &e) {
            QCOMPARE(e.ficheiro(), marca_rede_file());
        }
        QVERIFY(!QFileInfo::exists(root.filePath("src/base/usada_em_rede")));
#endif
    }
};

QTEST_GUILESS_MAIN(TstPartilha)
#include "tst_partilha.moc"
