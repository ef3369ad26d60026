// SPDX-License-Identifier: GPL-3.0-or-later
// The importer with the register on a PostgreSQL server of the test's own: the same outcomes, messages and exit
// statuses as on the files, the same rows and registry, and plain refusals that never fall back to the files.
#include "base_documentos.h"
#include "base_servidor.h"
#include "data_dir.h"
#include "processo.h"
#include "registo_servidor.h"
#include "servidor_pg.h"

#ifndef Q_OS_WIN
#include "intermediario.h"
#endif

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

const QByteArray csv_misto = QByteArray("ABC,Empresa A,2020,1,1,1,C:\\Arquivo\\a1.pdf\n"
                             "abc,Empresa A,2020,01,01,2,\n"
                             "ABC,Empresa A,2020,1,1,1,C:\\Arquivo\\a1-novo.pdf\n"
                             "ABC,Empresa A,2020,1,1,1,\n"
                             "XYZ,Ação \"Crédito\",2021,13,99,7,\"D:\\Pasta com espaços\\x.pdf\"\n"
                             "XYZ,Outra,2021,2,1,x,sem número\n"
                             "ABC,Empresa A,2020,1,1,3,fatura 12,5 euros.pdf\n"
                             "A/B,Barra,2020,1,1,1,y\n") +
                             // Refused alike on both stores: a code too long for a file name.
                             QByteArray(300, 'L') + ",Longa,2020,1,1,1,z\n";

// The groups the file above stores into.
const QList<GrupoDocumentos> grupos{
    {QStringLiteral("ABC"), QStringLiteral("2020"), QStringLiteral("01"), QStringLiteral("01")},
    {QStringLiteral("XYZ"), QStringLiteral("2021"), QStringLiteral("13"), QStringLiteral("99")},
};

// ROWS records of the code, one document each, numbered 1 to ROWS over the months.
QByteArray many_records(const QByteArray &code, int rows)
{
    QByteArray bytes;
    for (int i = 1; i <= rows; ++i)
        bytes += code + ",Empresa," + "2020," + QByteArray::number(1 + i % 12) + ",1," + QByteArray::number(i) +
                 ",C:\\Arquivo\\doc_" + QByteArray::number(i) + ".pdf\n";
    return bytes;
}

} // namespace

class TstServidorImportacao : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServidorPg> servidor;

    void need_server()
    {
        if (!servidor->ok())
            QSKIP(qPrintable(servidor->porque()));
    }

    // An installed importer whose data folder names the test's server.
    std::unique_ptr<Instalacao> no_servidor(const QString &ligacao)
    {
        auto silent = std::make_unique<Instalacao>(SILENT_BINARY, QStringLiteral("Silent"));
        QDir().mkpath(silent->path(QStringLiteral("base")));
        write_bytes(silent->path(QStringLiteral("base/servidor.json")),
                    QByteArray("{\"ligacao\": \"") + ligacao.toUtf8() + "\"}");
        return silent;
    }

private slots:
    void initTestCase() { servidor = std::make_unique<ServidorPg>(); }

    void init() { qputenv("PGPASSWORD", ServidorPg::senha); }

    void an_import_gives_what_it_gives_on_the_files()
    {
        need_server();
        Instalacao ficheiros(SILENT_BINARY, QStringLiteral("Silent"));
        write_bytes(ficheiros.path(QStringLiteral("misto.csv")), csv_misto);
        const Resultado nos_ficheiros = ficheiros.run({QStringLiteral("--batch"), QStringLiteral("misto.csv")});
        QCOMPARE(nos_ficheiros.code, 2);

        const auto silent = no_servidor(servidor->ligacao());
        write_bytes(silent->path(QStringLiteral("misto.csv")), csv_misto);
        const Resultado no_servidor = silent->run({QStringLiteral("--batch"), QStringLiteral("misto.csv")});
        QCOMPARE(no_servidor.code, nos_ficheiros.code);
        QCOMPARE(QString::fromUtf8(no_servidor.err), QString::fromUtf8(nos_ficheiros.err));
        QCOMPARE(no_servidor.out, nos_ficheiros.out);
        // Nothing went to the files beside it.
        QVERIFY(!QFileInfo::exists(silent->path(QStringLiteral("base/entidades.json"))));
        QVERIFY(QDir(silent->path(QStringLiteral("base/bases"))).isEmpty());

        LigacaoServidor ligacao(ConfiguracaoServidor{servidor->ligacao()}, QString::fromLatin1(ServidorPg::senha));
        QCOMPARE(entidades_to_json(carregar_entidades(ligacao)),
                 read_bytes(ficheiros.path(QStringLiteral("base/entidades.json"))));
        set_data_paths(ficheiros.path(QStringLiteral("Par")));
        for (const GrupoDocumentos &grupo : grupos) {
            BaseServidor base(ligacao, grupo.codigo, grupo.exercicio);
            const auto ficheiro = open_entity_year_db(grupo.codigo, grupo.exercicio);
            QVERIFY(!ficheiro->select_docs(grupo).isEmpty());
            QCOMPARE(base.select_docs(grupo), ficheiro->select_docs(grupo));
        }

        // Run again, it changes nothing and says so as the files do.
        const Resultado de_novo_ficheiros = ficheiros.run({QStringLiteral("--batch"), QStringLiteral("misto.csv")});
        const Resultado de_novo = silent->run({QStringLiteral("--batch"), QStringLiteral("misto.csv")});
        QCOMPARE(de_novo.code, de_novo_ficheiros.code);
        QCOMPARE(QString::fromUtf8(de_novo.err), QString::fromUtf8(de_novo_ficheiros.err));
    }

    // A server that cannot be used ends the run with its reason and exit 1, and nothing is written to the files.
    void a_server_that_cannot_be_used_is_said_plainly_data()
    {
        QTest::addColumn<QString>("ligacao");
        QTest::addColumn<QByteArray>("senha");
        QTest::addColumn<QString>("frase");
        QTest::newRow("wrong password") << QString() << QByteArray("errada")
                                        << QStringLiteral("O servidor da base de dados recusou a entrada");
        QTest::newRow("no password") << QString() << QByteArray()
                                     << QStringLiteral("O servidor da base de dados recusou a entrada");
        QTest::newRow("no such database") << QStringLiteral("nao_existe") << QByteArray(ServidorPg::senha)
                                          << QStringLiteral("O servidor da base de dados recusou a ligação");
        QTest::newRow("nobody listening") << QStringLiteral("port=1") << QByteArray(ServidorPg::senha)
                                          << QStringLiteral("O servidor da base de dados não responde");
        // A connection string libpq cannot use as it stands.
        QTest::newRow("unusable options") << QStringLiteral("sslmode=talvez") << QByteArray(ServidorPg::senha)
                                          << QStringLiteral("servidor.json não indica um servidor que se possa usar");
    }

    void a_server_that_cannot_be_used_is_said_plainly()
    {
        need_server();
        QFETCH(QString, ligacao);
        QFETCH(QByteArray, senha);
        QFETCH(QString, frase);
        QString texto = servidor->ligacao();
        if (ligacao == QLatin1String("nao_existe"))
            texto = servidor->ligacao(ligacao);
        else if (ligacao == QLatin1String("port=1"))
            texto = QStringLiteral("host=127.0.0.1 port=1 dbname=cartulo user=cartulo");
        else if (ligacao.startsWith(QLatin1String("sslmode=")))
            texto += QLatin1Char(' ') + ligacao;
        if (senha.isEmpty())
            qunsetenv("PGPASSWORD");
        else
            qputenv("PGPASSWORD", senha);
        qputenv("PGPASSFILE", "/nonexistent");
        const auto silent = no_servidor(texto);
        write_bytes(silent->path(QStringLiteral("um.csv")), "ABC,Empresa,2020,1,1,1,a.pdf\n");
        const Resultado r = silent->run({QStringLiteral("--batch"), QStringLiteral("um.csv")});
        qunsetenv("PGPASSFILE");
        QCOMPARE(r.code, 1);
        QVERIFY2(QString::fromUtf8(r.err).contains(frase), r.err.constData());
        QVERIFY2(!r.err.contains(ServidorPg::senha), "a password reached the message");
        QVERIFY(!QFileInfo::exists(silent->path(QStringLiteral("base/entidades.json"))));
        QVERIFY(QDir(silent->path(QStringLiteral("base/bases"))).isEmpty());
    }

    // Rows of the code on the server, and rows whose key is stored more than once.
    std::pair<qint64, qint64> rows_of(const QString &code)
    {
        LigacaoServidor ligacao(ConfiguracaoServidor{servidor->ligacao()}, QString::fromLatin1(ServidorPg::senha));
        ligacao.garantir_esquema();
        const auto total = ligacao.executar("SELECT count(*) FROM documentos WHERE base_codigo = $1", {code});
        const auto doubled =
            ligacao.executar("SELECT count(*) FROM (SELECT 1 FROM documentos WHERE base_codigo = $1 "
                             "GROUP BY base_exercicio, mes, diario, numero_doc HAVING count(*) > 1) AS d",
                             {code});
        return {total[0][0]->toLongLong(), doubled[0][0]->toLongLong()};
    }

    // Another desk's session holding the entity-year's lock, as a change under way does, until it commits.
    std::unique_ptr<LigacaoServidor> segurar(const QString &base)
    {
        auto outra_mesa = std::make_unique<LigacaoServidor>(ConfiguracaoServidor{servidor->ligacao()},
                                                            QString::fromLatin1(ServidorPg::senha));
        outra_mesa->garantir_esquema();
        outra_mesa->executar("BEGIN");
        outra_mesa->executar("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {base});
        return outra_mesa;
    }

    // Waits until the import under way has stored some rows of the code.
    bool wait_for_rows(const QString &code, QProcess &process)
    {
        if (!process.waitForStarted())
            return false;
        for (int i = 0; i < 600 && process.state() == QProcess::Running; ++i) {
            if (rows_of(code).first > 100)
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    // Killed mid-run, then run again: every row once, none lost, none doubled.
    void a_killed_import_run_again_stores_every_row_once()
    {
        need_server();
        const auto silent = no_servidor(servidor->ligacao());
        write_bytes(silent->path(QStringLiteral("muitos.csv")), many_records("KIL", 20000));
        QProcess process;
        silent->start(process, {QStringLiteral("--batch"), QStringLiteral("muitos.csv")});
        QVERIFY(wait_for_rows(QStringLiteral("KIL"), process));
        process.kill();
        process.waitForFinished();
        QVERIFY(rows_of(QStringLiteral("KIL")).first < 20000);
        const Resultado r = silent->run({QStringLiteral("--batch"), QStringLiteral("muitos.csv")}, {}, 240000);
        QCOMPARE(r.code, 0);
        QCOMPARE(rows_of(QStringLiteral("KIL")), std::make_pair(qint64(20000), qint64(0)));
    }

    // Two imports of one file at once: each key stored once, whoever got there first.
    void two_imports_at_once_double_nothing()
    {
        need_server();
        const auto silent = no_servidor(servidor->ligacao());
        write_bytes(silent->path(QStringLiteral("muitos.csv")), many_records("DUO", 5000));
        QProcess first, second;
        silent->start(first, {QStringLiteral("--batch"), QStringLiteral("muitos.csv")});
        silent->start(second, {QStringLiteral("--batch"), QStringLiteral("muitos.csv")});
        QCOMPARE(wait_for_result(first, 240000).code, 0);
        QCOMPARE(wait_for_result(second, 240000).code, 0);
        QCOMPARE(rows_of(QStringLiteral("DUO")), std::make_pair(qint64(5000), qint64(0)));
    }

    void a_restarted_server_costs_only_the_records_under_way_data()
    {
        QTest::addColumn<bool>("crash");
        QTest::newRow("restarted") << false;
        QTest::newRow("crashed") << true;
    }

    // The server restarted under an import: the import waits for it to come back, the records under way when it
    // went fail and are reported (exit 2), every other record is stored, and a run again completes the file. The
    // importer leaves its last commits for the server to write out, so a crash may also undo some of them: those it
    // had not yet seen on the server's disk are counted as maybe stored, never as stored, so every count is true
    // (no more new documents counted than the server holds), and the re-run of the same file stores them again.
    void a_restarted_server_costs_only_the_records_under_way()
    {
        QFETCH(bool, crash);
        need_server();
        if (!servidor->pode_reiniciar())
            QSKIP("the shared server is not the tests' to restart");
        const auto silent = no_servidor(servidor->ligacao());
        const QString code = crash ? QStringLiteral("CRS") : QStringLiteral("RST");
        write_bytes(silent->path(QStringLiteral("muitos.csv")), many_records(code.toLatin1(), 20000));
        QProcess process;
        silent->start(process, {QStringLiteral("--batch"), QStringLiteral("muitos.csv")});
        QVERIFY(wait_for_rows(code, process));
        QVERIFY(servidor->stop(crash));
        QVERIFY(servidor->start());
        const Resultado r = wait_for_result(process, 240000);
        QCOMPARE(r.code, 2);
        const QString err = QString::fromUtf8(r.err);
        QVERIFY2(err.startsWith(QStringLiteral("A importação terminou, mas nem tudo foi gravado.")), r.err.constData());
        QVERIFY2(err.contains(QStringLiteral("O servidor da base de dados não responde")), r.err.constData());
        const auto contagem = [&](const char *linha) {
            const QRegularExpressionMatch m =
                QRegularExpression(QString::fromLatin1(linha) + QStringLiteral("[^:]*: (\\d+)")).match(err);
            return m.hasMatch() ? m.captured(1).toLongLong() : qint64(-1);
        };
        const qint64 novos = contagem("Documentos novos");
        const qint64 falhados = contagem("Falhados");
        const qint64 talvez = std::max<qint64>(contagem("Talvez gravados"), 0);
        QVERIFY2(novos >= 0 && falhados >= 0, r.err.constData());
        QVERIFY2(falhados <= 2, r.err.constData());
        QVERIFY2(talvez <= 1001, r.err.constData());
        QCOMPARE(novos + falhados + talvez, qint64(20000));
        const qint64 guardados = rows_of(code).first;
        QVERIFY2(novos <= guardados && guardados <= novos + talvez,
                 qPrintable(QStringLiteral("%1 stored\n").arg(guardados) + err));

        const Resultado again = silent->run({QStringLiteral("--batch"), QStringLiteral("muitos.csv")}, {}, 240000);
        QCOMPARE(again.code, 0);
        QCOMPARE(rows_of(code), std::make_pair(qint64(20000), qint64(0)));
    }

    // An import that ends with exit 0 has every record it counted on the server's disk: a crash of the server at
    // once loses none of them.
    void an_import_that_says_done_survives_a_crash_at_once()
    {
        need_server();
        if (!servidor->pode_reiniciar())
            QSKIP("the shared server is not the tests' to restart");
        const auto silent = no_servidor(servidor->ligacao());
        // Several rounds: the loss this guards against came in some rounds only.
        for (const QByteArray code : {"DUA", "DUB", "DUC"}) {
            write_bytes(silent->path(QStringLiteral("dur.csv")), many_records(code, 300));
            const Resultado r = silent->run({QStringLiteral("--batch"), QStringLiteral("dur.csv")});
            QCOMPARE(r.code, 0);
            QVERIFY(servidor->stop(true));
            QVERIFY(servidor->start());
            QCOMPARE(rows_of(QString::fromLatin1(code)), std::make_pair(qint64(300), qint64(0)));
        }
    }

    // Another desk holds an entity-year for longer than one change's wait: the record under way waits on, within the
    // run's minute for that entity-year, as on the files, and nothing fails.
    void a_held_entity_year_costs_no_record_within_the_minute()
    {
        need_server();
        const auto silent = no_servidor(servidor->ligacao());
        const auto outra_mesa = segurar(QStringLiteral("LKA_2020"));
        write_bytes(silent->path(QStringLiteral("lk.csv")), many_records("LKA", 50) + many_records("LKB", 50));
        QProcess process;
        silent->start(process, {QStringLiteral("--batch"), QStringLiteral("lk.csv")});
        QVERIFY(process.waitForStarted());
        QTest::qWait(8000);
        QCOMPARE(process.state(), QProcess::Running); // the first record still waits
        outra_mesa->executar("COMMIT");
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(rows_of(QStringLiteral("LKA")), std::make_pair(qint64(50), qint64(0)));
        QCOMPARE(rows_of(QStringLiteral("LKB")), std::make_pair(qint64(50), qint64(0)));
    }

    // Held for the whole run: the first record waits the minute out, and the entity-year's other records then fail at
    // once, as on the files; another entity-year's records are stored.
    void a_held_entity_year_ends_in_about_a_minute()
    {
        need_server();
        const auto silent = no_servidor(servidor->ligacao());
        const auto outra_mesa = segurar(QStringLiteral("LKC_2020"));
        write_bytes(silent->path(QStringLiteral("lk.csv")), many_records("LKC", 2000) + many_records("LKD", 50));
        QElapsedTimer relogio;
        relogio.start();
        const Resultado r = silent->run({QStringLiteral("--batch"), QStringLiteral("lk.csv")}, {}, 180000);
        const qint64 durou = relogio.elapsed();
        outra_mesa->executar("COMMIT");
        QCOMPARE(r.code, 2);
        QVERIFY2(durou >= 60000 && durou < 100000, qPrintable(QString::number(durou)));
        const QString err = QString::fromUtf8(r.err);
        QVERIFY2(err.contains(QStringLiteral("\nFalhados: 2000\n")), r.err.constData());
        QVERIFY2(err.contains(QStringLiteral("Outro posto tem estes documentos bloqueados no servidor")),
                 r.err.constData());
        QCOMPARE(rows_of(QStringLiteral("LKC")), std::make_pair(qint64(0), qint64(0)));
        QCOMPARE(rows_of(QStringLiteral("LKD")), std::make_pair(qint64(50), qint64(0)));
    }

    // The network stops carrying anything in the middle of an import (nothing closes the connection): the import
    // gives the server up, tries to reach it again for the minute it allows, and ends with its summary and exit 2,
    // every count true.
    void a_server_that_stops_answering_ends_the_import()
    {
#ifdef Q_OS_WIN
        QSKIP("the relay that stops forwarding is written for POSIX sockets");
#else
        need_server();
        Intermediario rede(servidor->port());
        const auto silent = no_servidor(servidor->ligacao() + QStringLiteral(" port=%1").arg(rede.porta()));
        write_bytes(silent->path(QStringLiteral("muitos.csv")), many_records("FRZ", 20000));
        QProcess process;
        silent->start(process, {QStringLiteral("--batch"), QStringLiteral("muitos.csv")});
        QVERIFY(wait_for_rows(QStringLiteral("FRZ"), process));
        rede.congelar();
        QElapsedTimer relogio;
        relogio.start();
        const Resultado r = wait_for_result(process, 240000);
        const qint64 durou = relogio.elapsed();
        QCOMPARE(r.code, 2);
        QVERIFY2(durou < 120000, qPrintable(QString::number(durou)));
        const QString err = QString::fromUtf8(r.err);
        QVERIFY2(err.startsWith(QStringLiteral("A importação terminou, mas nem tudo foi gravado.")), r.err.constData());
        QVERIFY2(
            err.contains(QStringLiteral("O servidor da base de dados não responde (the server stopped answering)")),
            r.err.constData());
        const qint64 novos =
            QRegularExpression(QStringLiteral("Documentos novos: (\\d+)")).match(err).captured(1).toLongLong();
        const qint64 talvez =
            QRegularExpression(QStringLiteral("Talvez gravados[^:]*: (\\d+)")).match(err).captured(1).toLongLong();
        const qint64 guardados = rows_of(QStringLiteral("FRZ")).first;
        QVERIFY2(novos <= guardados && guardados <= novos + talvez,
                 qPrintable(QStringLiteral("%1 stored\n").arg(guardados) + err));
#endif
    }

    // A servidor.json that is there but cannot be read as a file (a link to a share that is offline, a pipe, a
    // folder) is a failure said to the person, never a folder without a server: nothing is written to the files,
    // and nothing waits. A byte-order mark at its start is no fault.
    void a_server_json_that_cannot_be_read_is_never_taken_for_none_data()
    {
        QTest::addColumn<QString>("forma");
        QTest::newRow("folder") << QStringLiteral("pasta");
#ifdef Q_OS_UNIX
        QTest::newRow("link to nothing") << QStringLiteral("ligacao");
        QTest::newRow("pipe") << QStringLiteral("fifo");
#endif
        QTest::newRow("byte-order mark") << QStringLiteral("bom");
    }

    void a_server_json_that_cannot_be_read_is_never_taken_for_none()
    {
        need_server();
        QFETCH(QString, forma);
        Instalacao silent(SILENT_BINARY, QStringLiteral("Silent"));
        QDir().mkpath(silent.path(QStringLiteral("base")));
        const QString json = silent.path(QStringLiteral("base/servidor.json"));
        if (forma == QLatin1String("pasta")) {
            QVERIFY(QDir().mkpath(json));
        } else if (forma == QLatin1String("bom")) {
            write_bytes(json, "\xEF\xBB\xBF{\"ligacao\": \"" + servidor->ligacao().toUtf8() + "\"}");
        } else {
#ifdef Q_OS_UNIX
            if (forma == QLatin1String("ligacao"))
                QVERIFY(QFile::link(silent.path(QStringLiteral("partilha_desligada/servidor.json")), json));
            else
                QVERIFY(mkfifo(QFile::encodeName(json).constData(), 0600) == 0);
#endif
        }
        write_bytes(silent.path(QStringLiteral("um.csv")), "BOM,Empresa,2020,1,1,1,a.pdf\n");
        const Resultado r = silent.run({QStringLiteral("--batch"), QStringLiteral("um.csv")});
        if (forma == QLatin1String("bom")) {
            QCOMPARE(r.code, 0);
            QCOMPARE(rows_of(QStringLiteral("BOM")), std::make_pair(qint64(1), qint64(0)));
        } else {
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains("servidor.json"), r.err.constData());
        }
        QVERIFY(!QFileInfo::exists(silent.path(QStringLiteral("base/entidades.json"))));
        QVERIFY(!QFileInfo::exists(silent.path(QStringLiteral("base/bases"))) ||
                QDir(silent.path(QStringLiteral("base/bases"))).isEmpty());
    }

    void a_password_in_the_file_is_refused()
    {
        need_server();
        const auto silent = no_servidor(servidor->ligacao() + QStringLiteral(" password=segredo"));
        write_bytes(silent->path(QStringLiteral("um.csv")), "ABC,Empresa,2020,1,1,1,a.pdf\n");
        const Resultado r = silent->run({QStringLiteral("--batch"), QStringLiteral("um.csv")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith("O ficheiro "), r.err.constData());
        QVERIFY2(r.err.contains("names a password"), r.err.constData());
        QVERIFY(QDir(silent->path(QStringLiteral("base/bases"))).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstServidorImportacao)
#include "tst_servidor_importacao.moc"
