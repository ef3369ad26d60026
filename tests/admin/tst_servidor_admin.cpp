// SPDX-License-Identifier: GPL-3.0-or-later
// Moving an office's register onto its server and back with Cartulo3_Admin, against a PostgreSQL server of the
// test's own.
#include "data_dir.h"
#include "processo.h"
#include "servidor_pg.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QRandomGenerator>
#include <QTest>

#include <memory>
#include <tuple>

namespace {

// Every row of every database file under a data folder, as text with its id, in a fixed order.
QStringList all_rows(const QString &base)
{
    QStringList rows;
    for (const QString &name : QDir(base + "/bases").entryList({"*.db"}, QDir::Files, QDir::Name)) {
        SQLite::Database db((base + "/bases/" + name).toStdString());
        SQLite::Statement query(db, "SELECT id, codigo_entidade, exercicio, mes, diario, numero_doc, loc_url"
                                    " FROM documentos ORDER BY id");
        while (query.executeStep())
            rows << name + ": " + QString::number(query.getColumn(0).getInt64()) + '|' +
                        QString::fromStdString(query.getColumn(1).getString()) + '|' +
                        QString::number(query.getColumn(2).getInt64()) + '|' +
                        QString::fromStdString(query.getColumn(3).getString()) + '|' +
                        QString::fromStdString(query.getColumn(4).getString()) + '|' +
                        QString::number(query.getColumn(5).getInt64()) + '|' +
                        QString::fromStdString(query.getColumn(6).getString());
    }
    return rows;
}

// The lines of `Cartulo3_Admin historico`'s output after its header, sorted (the stores list them in their own orders),
// without their order numbers.
QStringList history_lines(const QByteArray &out)
{
    QStringList lines = QString::fromUtf8(out).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst();
    // Without the last column, `ordem`: each store numbers its own commits (per file, or across the server).
    for (QString &line : lines)
        line.truncate(line.lastIndexOf(u','));
    lines.sort();
    return lines;
}

// The console installed beside the importer, as the installer lays them out; its path.
QString instalar_admin(const Instalacao &silent)
{
    const QString admin = silent.path(QStringLiteral("Admin/") + QFileInfo(ADMIN_BINARY).fileName());
    QDir().mkpath(silent.path(QStringLiteral("Admin")));
    QFile::copy(ADMIN_BINARY, admin);
    return admin;
}

} // namespace

class TstServidorAdmin : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServidorPg> servidor;

private slots:
    void initTestCase()
    {
        servidor = std::make_unique<ServidorPg>();
        qputenv("PGPASSWORD", ServidorPg::senha);
    }

    void an_office_moves_onto_its_server_and_back()
    {
        if (!servidor->ok())
            QSKIP(qPrintable(servidor->porque()));
        Instalacao silent(SILENT_BINARY, QStringLiteral("Silent"));
        const QString admin = instalar_admin(silent);
        QVERIFY(QFileInfo::exists(admin));
        const auto run_admin = [&](const QStringList &args) {
            QProcess process;
            process.setProcessEnvironment(Instalacao::no_display());
            process.setWorkingDirectory(silent.root.path());
            process.start(admin, args);
            return wait_for_result(process, 120000);
        };

        // The office's files: two entities over two years, two rows of one number, an empty location.
        write_bytes(silent.path(QStringLiteral("dados.csv")), "ABC,Empresa A,2020,1,1,1,C:\\Arquivo\\a.pdf\n"
                                                              "ABC,Empresa A,2021,2,3,1,\n"
                                                              "XYZ,Ação \"Crédito\",2020,12,99,7,D:\\x.pdf\n");
        QCOMPARE(silent.run({QStringLiteral("--batch"), QStringLiteral("dados.csv")}).code, 0);
        {
            SQLite::Database db(silent.path(QStringLiteral("base/bases/ABC_2020.db")).toStdString(),
                                SQLite::OPEN_READWRITE);
            db.exec("INSERT INTO documentos (codigo_entidade, exercicio, mes, diario, numero_doc, loc_url)"
                    " VALUES ('ABC', 2020, '01', '01', 1, 'C:\\Arquivo\\a-copia.pdf')");
        }

        // A second run changes a location: the history holds both runs, and the registry's line.
        write_bytes(silent.path(QStringLiteral("dados.csv")), "ABC,Empresa A,2021,2,3,1,C:\\Arquivo\\b.pdf\n");
        QCOMPARE(silent.run({QStringLiteral("--batch"), QStringLiteral("dados.csv")}).code, 0);
        // And is undone: the undo's line names the run it undid.
        Resultado r = run_admin({QStringLiteral("historico"), QStringLiteral("--exercicio"), QStringLiteral("2021")});
        const QString segunda =
            QString::fromUtf8(r.out).trimmed().split(QStringLiteral("\r\n")).last().section(u',', 0, 0);
        QCOMPARE(run_admin({QStringLiteral("desfazer"), segunda}).code, 0);
        const QStringList nos_ficheiros = all_rows(silent.path(QStringLiteral("base")));
        QCOMPARE(nos_ficheiros.size(), 4);
        r = run_admin({QStringLiteral("historico")});
        QCOMPARE(r.code, 0);
        const QStringList historico = history_lines(r.out);
        QCOMPARE(historico.size(), 7); // 3 new rows, 1 changed and undone, 2 entities added
        QCOMPARE(historico.filter(QStringLiteral(",,") + segunda).size(), 1);

        // Without servidor.json there is no server to move to.
        r = run_admin({QStringLiteral("servidor"), QStringLiteral("enviar")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("servidor.json"), r.err.constData());

        write_bytes(silent.path(QStringLiteral("base/servidor.json")),
                    "{\"ligacao\": \"" + servidor->ligacao().toUtf8() + "\"}");
        r = run_admin({QStringLiteral("servidor"), QStringLiteral("enviar")});
        QCOMPARE(r.code, 0);
        QCOMPARE(QString::fromUtf8(r.out),
                 QStringLiteral("Enviadas para o servidor 3 bases de dados com 4 documentos; 0 já lá estavam.\n"
                                "Cada base de dados tem no servidor os documentos que tem no ficheiro.\n"));
        // Every row keeps its id, and the history came along: read on the server, it is the files' own.
        {
            LigacaoServidor ligacao(ConfiguracaoServidor{servidor->ligacao()}, QString::fromLatin1(ServidorPg::senha));
            QStringList ids;
            for (const LinhaServidor &linha : ligacao.executar(
                     "SELECT base_codigo || '_' || base_exercicio || '.db: ' || id || '|' || numero_doc || '|' ||"
                     " coalesce(loc_url, '') FROM documentos ORDER BY base_codigo, base_exercicio, id"))
                ids << *linha[0];
            QStringList esperados;
            for (const QString &row : nos_ficheiros) {
                const QStringList campos = row.split('|');
                esperados << campos[0] + '|' + campos[5] + '|' + campos[6];
            }
            QCOMPARE(ids, esperados);
        }
        r = run_admin({QStringLiteral("historico")});
        QCOMPARE(r.code, 0);
        QCOMPARE(history_lines(r.out), historico);
        // Run again, it adds nothing.
        r = run_admin({QStringLiteral("servidor"), QStringLiteral("enviar")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith("Enviadas para o servidor 0 bases de dados com 0 documentos; 3 já lá estavam.\n"),
                 r.out.constData());

        // Back out into a fresh folder: the same rows and the same registry bytes.
        const QString fora = silent.path(QStringLiteral("fora"));
        r = run_admin({QStringLiteral("servidor"), QStringLiteral("trazer"), fora});
        QCOMPARE(r.code, 0);
        QCOMPARE(all_rows(fora), nos_ficheiros);
        QCOMPARE(read_bytes(fora + QStringLiteral("/entidades.json")),
                 read_bytes(silent.path(QStringLiteral("base/entidades.json"))));
        // Never over a folder that holds data.
        r = run_admin({QStringLiteral("servidor"), QStringLiteral("trazer"), fora});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("já tem dados"), r.err.constData());
        // An entity-year stored on the server under a name no file can have (written there by hand, or before the
        // programs refused such codes) stops the copy before anything is written, and says which.
        for (const auto &[codigo, exercicio, dito] :
             {std::tuple{QString(300, u'L'), QStringLiteral("2020"), QByteArray("A entidade \"LLLLLLLL")},
              std::tuple{QStringLiteral("ABC"), QStringLiteral("20/20"), QByteArray("O exercício \"20/20\"")}}) {
            LigacaoServidor ligacao(ConfiguracaoServidor{servidor->ligacao()}, QString::fromLatin1(ServidorPg::senha));
            ligacao.executar("INSERT INTO documentos (base_codigo, base_exercicio, codigo_entidade, exercicio, mes, "
                             "diario, numero_doc, loc_url) VALUES ($1, $2, $1, 2020, '01', '01', 1, 'x')",
                             {codigo, exercicio});
            const QString vazia = silent.path(QStringLiteral("vazia"));
            r = run_admin({QStringLiteral("servidor"), QStringLiteral("trazer"), vazia});
            ligacao.executar("DELETE FROM documentos WHERE base_codigo = $1 AND base_exercicio = $2",
                             {codigo, exercicio});
            ligacao.executar("DELETE FROM historico WHERE base_codigo = $1 AND base_exercicio = $2",
                             {codigo, exercicio});
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(dito) && r.err.contains("Nada foi escrito."), r.err.constData());
            QCOMPARE(QDir(vazia).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
        }
        // The folder brought back holds the same history: read there, as the office's data folder, it is the same.
        QVERIFY(QDir(silent.path(QStringLiteral("base"))).removeRecursively());
        QVERIFY(QDir().rename(fora, silent.path(QStringLiteral("base"))));
        r = run_admin({QStringLiteral("historico")});
        QCOMPARE(r.code, 0);
        QCOMPARE(history_lines(r.out), historico);
    }

    // A row whose id its entity-year already holds on the server (filed there before the file was sent) takes a
    // new one, and the file's history follows it there.
    void a_row_whose_id_is_taken_on_the_server_keeps_its_history()
    {
        const ServidorPg proprio;
        if (!proprio.ok())
            QSKIP(qPrintable(proprio.porque()));
        qputenv("PGPASSWORD", ServidorPg::senha);
        Instalacao silent(SILENT_BINARY, QStringLiteral("Silent"));
        const QString admin = instalar_admin(silent);
        QVERIFY(QFileInfo::exists(admin));
        write_bytes(silent.path(QStringLiteral("dados.csv")), "ABC,Empresa A,2020,1,1,1,/a/1.pdf\n");
        QCOMPARE(silent.run({QStringLiteral("--batch"), QStringLiteral("dados.csv")}).code, 0);

        LigacaoServidor ligacao(ConfiguracaoServidor{proprio.ligacao()}, QString::fromLatin1(ServidorPg::senha));
        ligacao.garantir_esquema();
        ligacao.executar("INSERT INTO documentos (id, base_codigo, base_exercicio, codigo_entidade, exercicio, mes,"
                         " diario, numero_doc, loc_url) VALUES (1, 'ABC', '2020', 'ABC', 2020, '01', '01', 9,"
                         " '/servidor/9.pdf')");
        write_bytes(silent.path(QStringLiteral("base/servidor.json")),
                    "{\"ligacao\": \"" + proprio.ligacao().toUtf8() + "\"}");
        QProcess process;
        process.setProcessEnvironment(Instalacao::no_display());
        process.setWorkingDirectory(silent.root.path());
        process.start(admin, {QStringLiteral("servidor"), QStringLiteral("enviar")});
        const Resultado r = wait_for_result(process, 120000);
        // The entity-year now holds one row more on the server than in the file, and says so.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("1 documentos no ficheiro, 2 no servidor"), r.err.constData());

        const auto ids = [&](const char *sql) {
            QStringList out;
            for (const LinhaServidor &linha : ligacao.executar(sql))
                out << *linha[0];
            return out;
        };
        QCOMPARE(ids("SELECT id || ' ' || loc_url FROM documentos ORDER BY id"),
                 QStringList({QStringLiteral("1 /servidor/9.pdf"), QStringLiteral("2 /a/1.pdf")}));
        QCOMPARE(ids("SELECT h.id || ' ' || h.acao || ' ' || o.programa FROM historico h"
                     " JOIN historico_operacoes o ON o.n = h.operacao WHERE h.local_depois = '/a/1.pdf'"),
                 QStringList({QStringLiteral("2 novo Cartulo3_Silent")}));
    }

    // A register of the schema before the server kept the history alone, whose desks' role had the rights the
    // README gave it then and used them to forge an operation of another person's, dated years back. The desks are
    // told they lack the right to upgrade it; the owner's `servidor enviar` does, keeping every line as it was.
    // From then on the desks cannot write the history, the lines kept are listed with no session the server saw,
    // and `desfazer` refuses them, while it undoes a change the server recorded itself.
    void an_upgrade_keeps_the_history_and_undoes_only_what_the_server_wrote()
    {
        const ServidorPg proprio;
        if (!proprio.ok())
            QSKIP(qPrintable(proprio.porque()));
        qputenv("PGPASSWORD", ServidorPg::senha);
        Instalacao silent(SILENT_BINARY, QStringLiteral("Silent"));
        const QString admin = instalar_admin(silent);
        QVERIFY(QFileInfo::exists(admin));
        QDir().mkpath(silent.path(QStringLiteral("base")));
        // As the README sets an office up: an owner that is no superuser, with a database of its own.
        const QString senha = QString::fromLatin1(ServidorPg::senha);
        const QString sufixo = QString::number(QRandomGenerator::global()->generate(), 16);
        const QString dono_papel = QStringLiteral("dono_") + sufixo;
        const QString mesa_papel = QStringLiteral("mesa_") + sufixo;
        const QString registo = QStringLiteral("registo_") + sufixo;
        LigacaoServidor super(ConfiguracaoServidor{proprio.ligacao()}, senha);
        for (const QString &sql : {"CREATE ROLE " + dono_papel + " LOGIN PASSWORD 'segredo'",
                                   "CREATE ROLE " + mesa_papel + " LOGIN PASSWORD 'segredo'",
                                   "CREATE DATABASE " + registo + " OWNER " + dono_papel,
                                   "REVOKE ALL ON DATABASE " + registo + " FROM PUBLIC",
                                   "GRANT CONNECT ON DATABASE " + registo + " TO " + dono_papel + ", " + mesa_papel})
            super.executar(sql.toUtf8().constData());
        const QString ligacao = proprio.ligacao(registo);
        const auto run_admin = [&](const QString &papel, const QStringList &args) {
            write_bytes(silent.path(QStringLiteral("base/servidor.json")),
                        "{\"ligacao\": \"" + (ligacao + " user=" + papel).toUtf8() + "\"}");
            QProcess process;
            process.setProcessEnvironment(Instalacao::no_display());
            process.setWorkingDirectory(silent.root.path());
            process.start(admin, args);
            return wait_for_result(process, 120000);
        };
        const ConfiguracaoServidor mesa{ligacao + " user=" + mesa_papel};
        LigacaoServidor dono(ConfiguracaoServidor{ligacao + " user=" + dono_papel}, senha);
        dono.garantir_esquema(3);
        for (const char *grant :
             {"GRANT USAGE ON SCHEMA public TO ", "GRANT SELECT, INSERT, UPDATE, DELETE ON entidades, documentos TO ",
              "GRANT SELECT ON cartulo_esquema, cartulo_envios TO ",
              "GRANT SELECT, INSERT ON historico, historico_entidades, historico_operacoes TO ",
              "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO "})
            dono.executar((grant + mesa_papel).toUtf8().constData());
        const char *forjar = "INSERT INTO historico (operacao, quando, acao, base_codigo, base_exercicio,"
                             " codigo_entidade, exercicio, mes, diario, id, numero_antes, local_antes)"
                             " SELECT n, '2020-01-01', 'apagado', 'ABC', '2020', 'ABC', 2020, '01', '01', 77, 5,"
                             " '/forjado.pdf' FROM historico_operacoes WHERE operacao = 'forged-2'";
        {
            LigacaoServidor escritorio(mesa, senha);
            escritorio.executar("INSERT INTO documentos (base_codigo, base_exercicio, codigo_entidade, exercicio, mes,"
                                " diario, numero_doc, loc_url) VALUES ('ABC', '2020', 'ABC', 2020, '01', '01', 1,"
                                " '/a/1.pdf')");
            escritorio.executar("INSERT INTO historico_operacoes (operacao, utilizador, computador, programa, primeira)"
                                " VALUES ('forged-2', 'joao', 'PC-CHEFE', 'Cartulo3_PAR', 0)");
            escritorio.executar(forjar);
        }

        Resultado r = run_admin(mesa_papel, {QStringLiteral("historico")});
        QCOMPARE(r.code, 1);
        QVERIFY2(QString::fromUtf8(r.err).contains(QStringLiteral("não tem permissão")), r.err.constData());
        r = run_admin(dono_papel, {QStringLiteral("servidor"), QStringLiteral("enviar")});
        QVERIFY2(r.code == 0, r.out + r.err);
        QCOMPARE(dono.executar("SELECT versao FROM cartulo_esquema")[0][0], std::optional<QString>("4"));

        // The desks' rights to write the history are gone, and so is any way around them.
        {
            LigacaoServidor escritorio(mesa, senha);
            QCOMPARE(escritorio.executar("SELECT has_table_privilege('historico', 'INSERT')")[0][0],
                     std::optional<QString>("f"));
            for (const char *sql :
                 {forjar, "DELETE FROM historico", "UPDATE historico_operacoes SET utilizador = 'x'"}) {
                try {
                    escritorio.executar(sql);
                    QFAIL(sql);
                } catch (const FalhaServidor &e) {
                    QVERIFY2(e.tipo() == TipoFalhaServidor::SemPermissao, e.what());
                }
            }
            escritorio.executar("UPDATE documentos SET loc_url = '/a/2.pdf' WHERE numero_doc = 1");
        }

        r = run_admin(mesa_papel, {QStringLiteral("historico")});
        QCOMPARE(r.code, 0);
        QStringList linhas = QString::fromUtf8(r.out).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QVERIFY(linhas.takeFirst().endsWith(
            QLatin1String(",nome_antes,nome_depois,sessao_servidor,endereco,desfaz,ordem")));
        QCOMPARE(linhas.size(), 3);
        // The forged line, dated as it was written, and the desk's row before the upgrade, neither with a session
        // the server saw; then the change after it, with its own. Listed in the order the server wrote them.
        const auto linha = [&](const QString &com) {
            const QStringList achadas = linhas.filter(com);
            return achadas.size() == 1 ? achadas.first().split(u',') : QStringList();
        };
        const QStringList forjada = linha(QStringLiteral("forged-2,"));
        const QStringList antiga = linha(QStringLiteral(",novo,"));
        const QStringList nova = linha(QStringLiteral(",alterado,"));
        QCOMPARE(forjada.size(), 21);
        QCOMPARE(antiga.size(), 21);
        QCOMPARE(nova.size(), 21);
        QVERIFY(linhas.indexOf(nova.join(u',')) == 2);
        QCOMPARE(forjada.mid(0, 1) + forjada.mid(2, 4) + forjada.mid(10, 3),
                 QStringList({"forged-2", "joao", "PC-CHEFE", "Cartulo3_PAR", "apagado", "77", "5", "/forjado.pdf"}));
        QVERIFY2(forjada[1].startsWith(QLatin1String("2020-01-01")) ||
                     forjada[1].startsWith(QLatin1String("2019-12-31")),
                 qPrintable(forjada[1]));
        QCOMPARE(forjada.mid(17, 2), QStringList({"", ""}));
        QCOMPARE(antiga[5], QStringLiteral("novo"));
        QCOMPARE(antiga.mid(17, 2), QStringList({"", ""}));
        QCOMPARE(nova.mid(5, 1) + nova.mid(11, 4) + nova.mid(17, 2),
                 QStringList({"alterado", "1", "/a/1.pdf", "1", "/a/2.pdf", mesa_papel, "127.0.0.1"}));
        QCOMPARE(nova.mid(2, 3), QStringList({mesa_papel, "127.0.0.1", "sql"}));

        const auto documentos = [&] {
            QStringList rows;
            for (const LinhaServidor &linha :
                 dono.executar("SELECT id || ' ' || numero_doc || ' ' || loc_url FROM documentos ORDER BY id"))
                rows << *linha[0];
            return rows;
        };
        const QStringList antes = documentos();
        QCOMPARE(antes.size(), 1);
        for (const QString &operacao : {forjada[0], antiga[0]}) {
            for (const QStringList &args :
                 {QStringList{QStringLiteral("desfazer"), operacao, QStringLiteral("--simular")},
                  QStringList{QStringLiteral("desfazer"), operacao}}) {
                r = run_admin(mesa_papel, args);
                QCOMPARE(r.code, 1);
                QVERIFY2(QString::fromUtf8(r.err).contains(QStringLiteral("não foi escrito pelo próprio servidor")) &&
                             QString::fromUtf8(r.err).contains(QStringLiteral("nada foi desfeito")),
                         r.err.constData());
            }
        }
        QCOMPARE(documentos(), antes);
        r = run_admin(mesa_papel, {QStringLiteral("desfazer"), nova[0]});
        QVERIFY2(r.code == 0, r.out + r.err);
        QCOMPARE(documentos(), QStringList{antes[0].section(u' ', 0, 1) + QStringLiteral(" /a/1.pdf")});
        super.executar(("DROP DATABASE " + registo + " WITH (FORCE)").toUtf8().constData());
        super.executar(("DROP ROLE " + dono_papel + ", " + mesa_papel).toUtf8().constData());
    }

    // An office whose server takes connections over TLS only: the programs use it once its certificate is checked
    // against the office's root; a stranger's root, or a name the certificate does not carry, is refused in
    // Portuguese, with exit 1, before anything is written.
    void a_server_that_requires_tls_is_used_only_once_its_identity_is_confirmed()
    {
        const ServidorPg tls(ServidorPg::Commits::Rapidos, ServidorPg::Tls::SoTls);
        if (!tls.ok())
            QSKIP(qPrintable(tls.porque()));
        qputenv("PGPASSWORD", ServidorPg::senha);
        Instalacao silent(SILENT_BINARY, QStringLiteral("Silent"));
        const QString admin = instalar_admin(silent);
        QVERIFY(QFileInfo::exists(admin));
        QDir().mkpath(silent.path(QStringLiteral("base")));
        const auto usar = [&](const QString &ligacao) {
            write_bytes(silent.path(QStringLiteral("base/servidor.json")),
                        "{\"ligacao\": \"" + ligacao.toUtf8() + "\"}");
        };
        const auto stored = [&] {
            LigacaoServidor ligacao(ConfiguracaoServidor{tls.ligacao_tls(QStringLiteral("raiz.crt"))},
                                    QString::fromLatin1(ServidorPg::senha));
            QStringList rows;
            for (const LinhaServidor &linha : ligacao.executar("SELECT numero_doc, loc_url FROM documentos ORDER BY 1"))
                rows << *linha[0] + '|' + *linha[1];
            return rows;
        };

        usar(tls.ligacao_tls(QStringLiteral("raiz.crt")));
        write_bytes(silent.path(QStringLiteral("dados.csv")), "ABC,Empresa A,2020,1,1,1,/a/1.pdf\n");
        Resultado r = silent.run({QStringLiteral("--batch"), QStringLiteral("dados.csv")});
        QVERIFY2(r.code == 0, r.out + r.err);
        QCOMPARE(stored(), QStringList{"1|/a/1.pdf"});

        const QString recusa = QStringLiteral("Não foi possível confirmar a identidade do servidor da base de dados: o "
                                              "seu certificado não foi reconhecido (");
        write_bytes(silent.path(QStringLiteral("dados.csv")), "ABC,Empresa A,2020,1,1,2,/a/2.pdf\n");
        for (const QString &ligacao : {tls.ligacao_tls(QStringLiteral("estranha.crt")),
                                       tls.ligacao_tls(QStringLiteral("raiz.crt"), QStringLiteral("127.0.0.1"))}) {
            usar(ligacao);
            r = silent.run({QStringLiteral("--batch"), QStringLiteral("dados.csv")});
            QCOMPARE(r.code, 1);
            QVERIFY2(QString::fromUtf8(r.out + r.err).contains(recusa), (r.out + r.err).constData());

            QProcess process;
            process.setProcessEnvironment(Instalacao::no_display());
            process.setWorkingDirectory(silent.root.path());
            process.start(admin, {QStringLiteral("servidor"), QStringLiteral("trazer"), silent.path("fora")});
            r = wait_for_result(process, 120000);
            QCOMPARE(r.code, 1);
            QVERIFY2(QString::fromUtf8(r.err).contains(recusa), r.err.constData());
            QVERIFY(!QFileInfo::exists(silent.path("fora")));
        }
        QCOMPARE(stored(), QStringList{"1|/a/1.pdf"});
    }
};

QTEST_GUILESS_MAIN(TstServidorAdmin)
#include "tst_servidor_admin.moc"
