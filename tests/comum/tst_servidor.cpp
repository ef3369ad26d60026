// SPDX-License-Identifier: GPL-3.0-or-later
// The register on a PostgreSQL server: choosing it, reaching it, and its schema. Against a real server the test
// starts for itself.
#include "arquivo_pasta.h"
#include "arquivo_servidor.h"
#include "base_documentos.h"
#include "base_servidor.h"
#include "data_dir.h"
#include "desfazer_operacao.h"
#include "desistencia.h"
#include "dobragem.h"
#include "registo_servidor.h"
#include "servidor.h"
#include "servidor_pg.h"
#include "substituicao.h"

#include <SQLiteCpp/Database.h>

#ifndef Q_OS_WIN
#include "intermediario.h"
#endif

#include <QElapsedTimer>
#include <QMap>
#include <QRandomGenerator>
#include <QTest>

#include <functional>
#include <memory>

Q_DECLARE_METATYPE(TipoFalhaServidor)

namespace {

TipoFalhaServidor kind_of(const std::function<void()> &action, std::string *what = nullptr)
{
    try {
        action();
    } catch (const FalhaServidor &e) {
        if (what)
            *what = e.what();
        return e.tipo();
    }
    QTest::qFail("no failure", __FILE__, __LINE__);
    return TipoFalhaServidor::Outra;
}

ConfiguracaoServidor configuracao(const QString &ligacao)
{
    return ConfiguracaoServidor{ligacao};
}

// The same work on any store, told as text: what each call returned and the rows it left, with each row's identity
// given as the order in which the script first met it (the two stores number rows each their own way).
class Roteiro
{
public:
    QStringList correr(ArmazemDocumentos &armazem)
    {
        const GrupoDocumentos jan{QStringLiteral("ABC"), QStringLiteral("2020"), QStringLiteral("01"),
                                  QStringLiteral("01")};
        const GrupoDocumentos fev{QStringLiteral("ABC"), QStringLiteral("2020"), QStringLiteral("02"),
                                  QStringLiteral("01")};
        const GrupoDocumentos outra{QStringLiteral("XYZ"), QStringLiteral("2020"), QStringLiteral("01"),
                                    QStringLiteral("01")};
        // Two rows of one number, an empty location, numbers out of order, another group and another entity.
        armazem.insert_doc({jan, 7}, QStringLiteral("C:\\Arquivo\\b.pdf"));
        armazem.insert_doc({jan, 3}, QString());
        armazem.insert_doc({jan, 7}, QStringLiteral("C:\\Arquivo\\a.pdf"));
        armazem.insert_doc({fev, 1}, QStringLiteral("https://exemplo.pt/f?x=1&y='2'"));
        armazem.insert_doc({outra, 3}, QStringLiteral("outra.pdf"));
        listar(armazem, jan);
        log << QStringLiteral("find 7: ") + armazem.find_doc_location({jan, 7}).value_or(QStringLiteral("<none>"));
        log << QStringLiteral("find 9: ") + armazem.find_doc_location({jan, 9}).value_or(QStringLiteral("<none>"));

        // The importer's merge: new, changed, unchanged, and an empty location that changes nothing.
        log << fusao(armazem.merge_doc_location({jan, 9}, QStringLiteral("novo.pdf")));
        log << fusao(armazem.merge_doc_location({jan, 9}, QStringLiteral("outro.pdf")));
        log << fusao(armazem.merge_doc_location({jan, 9}, QStringLiteral("outro.pdf")));
        log << fusao(armazem.merge_doc_location({jan, 9}, QString()));

        // A typed number: taken, refused as repeated, accepted after the question; a row that no longer holds what
        // was seen is left alone and told as it is now.
        const QList<LinhaDocumento> linhas = armazem.select_linhas(jan);
        log << gravacao(armazem.gravar_documento(jan, std::nullopt, 3, QStringLiteral("tres.pdf"), 0));
        log << gravacao(armazem.gravar_documento(jan, std::nullopt, 12, QStringLiteral("doze.pdf"), 0));
        log << gravacao(armazem.gravar_documento(jan, linhas[0], 3, QStringLiteral("mesmo.pdf"), 0));
        const LinhaDocumento mesmo{linhas[0].id, 3, QStringLiteral("mesmo.pdf")};
        log << gravacao(armazem.gravar_documento(jan, linhas[0], 7, QStringLiteral("velho.pdf"), 2));
        log << gravacao(armazem.gravar_documento(jan, mesmo, 7, QStringLiteral("sete.pdf"), 1));
        log << gravacao(armazem.gravar_documento(jan, mesmo, 7, QStringLiteral("sete.pdf"), 2));
        listar(armazem, jan);

        // Renumbering moves every row of the number; deleting by key removes them all.
        armazem.update_doc(jan, 7, 70, QStringLiteral("setenta.pdf"));
        armazem.update_doc_location({jan, 12}, QStringLiteral("doze-b.pdf"));
        listar(armazem, jan);
        armazem.delete_doc({jan, 70});
        listar(armazem, jan);

        // A row deleted and put back as it was, one changed meanwhile left alone; a row put back over a number
        // filed again meanwhile only when that is accepted; a relink that skips a row changed meanwhile.
        const QList<LinhaDocumento> antes = armazem.select_linhas(jan);
        log << remocao(armazem.delete_row(antes[0])) + remocao(armazem.delete_row(antes[0])) +
                   remocao(armazem.delete_row({antes[1].id, antes[1].numero, QStringLiteral("not what it holds")}));
        log << QStringLiteral("restore: %1").arg(armazem.restore_rows(jan, {antes[0]}, false).size());
        log << QStringLiteral("restored same: %1").arg(armazem.select_linhas(jan) == antes);
        log << remocao(armazem.delete_row(antes[0]));
        armazem.insert_doc({jan, antes[0].numero}, QStringLiteral("de novo.pdf"));
        const QList<qint64> repetidos = armazem.restore_rows(jan, {antes[0]}, false);
        log << QStringLiteral("restore over a number filed again: %1").arg(repetidos.value(0));
        log << QStringLiteral("restore accepted: %1").arg(armazem.restore_rows(jan, {antes[0]}, true).size());
        listar(armazem, jan);
        log << QStringLiteral("replaced: %1")
                   .arg(armazem.replace_locations(
                       {{antes[1].id, antes[1].loc_url, QStringLiteral("D:/novo/") + antes[1].loc_url},
                        {antes[2].id, QStringLiteral("not what it holds"), QStringLiteral("D:/x")}}));
        listar(armazem, jan);
        listar(armazem, fev);
        listar(armazem, outra);
        return log;
    }

private:
    QString id_of(qint64 id)
    {
        if (!ids.contains(id))
            ids.insert(id, ids.size());
        return QStringLiteral("#%1").arg(ids.value(id));
    }

    void listar(ArmazemDocumentos &armazem, const GrupoDocumentos &grupo)
    {
        QStringList rows;
        for (const LinhaDocumento &linha : armazem.select_linhas(grupo))
            rows << QStringLiteral("%1 %2 %3").arg(id_of(linha.id)).arg(linha.numero).arg(linha.loc_url);
        QStringList docs;
        for (const Documento &doc : armazem.select_docs(grupo))
            docs << QStringLiteral("%1 %2").arg(doc.numero).arg(doc.loc_url);
        log << grupo.mes + QStringLiteral(": ") + rows.join(QStringLiteral(" | "));
        log << grupo.mes + QStringLiteral(" docs: ") + docs.join(QStringLiteral(" | "));
    }

    static QString fusao(ArmazemDocumentos::Fusao f) { return QStringLiteral("merge %1").arg(static_cast<int>(f)); }

    QString gravacao(const ResultadoGravacao &r)
    {
        return QStringLiteral("save %1 %2 %3 %4")
            .arg(static_cast<int>(r.estado))
            .arg(id_of(r.id))
            .arg(r.repetidas)
            .arg(r.agora ? QStringLiteral("now %1 %2").arg(r.agora->numero).arg(r.agora->loc_url) : QString());
    }

    static QString remocao(const ResultadoRemocao &r)
    {
        return QStringLiteral("delete %1 %2 ")
            .arg(static_cast<int>(r.estado))
            .arg(r.agora ? QStringLiteral("now %1 %2").arg(r.agora->numero).arg(r.agora->loc_url) : QString());
    }

    QMap<qint64, int> ids;
    QStringList log;
};

} // namespace

class TstServidor : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServidorPg> servidor;

    void need_server()
    {
        if (!servidor->ok())
            QSKIP(qPrintable(servidor->porque()));
    }

    // The desks' role as the README sets it up, with only its grants (password "mesa"), on the schema the owner
    // made; its name.
    QByteArray criar_mesa(LigacaoServidor &dono)
    {
        dono.garantir_esquema();
        const QByteArray papel = "mesa_" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        dono.executar("CREATE ROLE " + papel + " LOGIN PASSWORD 'mesa'");
        dono.executar("DO $$ BEGIN EXECUTE format('GRANT CONNECT ON DATABASE %I TO " + papel +
                      "', current_database()); END $$");
        for (const char *grant :
             {"GRANT USAGE ON SCHEMA public TO ", "GRANT SELECT, INSERT, UPDATE, DELETE ON entidades, documentos TO ",
              "GRANT SELECT ON cartulo_esquema, cartulo_envios, historico, historico_entidades, historico_operacoes "
              "TO ",
              "GRANT USAGE ON SEQUENCE entidades_posicao_seq, documentos_id_seq TO "})
            dono.executar(grant + papel);
        return papel;
    }

    static void apagar_mesa(LigacaoServidor &dono, const QByteArray &papel)
    {
        dono.executar("DROP OWNED BY " + papel);
        dono.executar("DROP ROLE " + papel);
    }

    // The register emptied, and one document and one entity filed by the owner: ABC 2020, 01, 01, number 1, id 1.
    static void um_documento(LigacaoServidor &dono)
    {
        dono.executar("TRUNCATE documentos, entidades, historico, historico_entidades, historico_operacoes");
        dono.executar("INSERT INTO entidades (codigo, nome) VALUES ('ABC', 'Empresa A')");
        dono.executar(
            "INSERT INTO documentos (id, base_codigo, base_exercicio, codigo_entidade, exercicio, mes, diario,"
            " numero_doc, loc_url) VALUES (1, 'ABC', '2020', 'ABC', 2020, '01', '01', 1, '/a/1.pdf')");
        // The rows a desk adds take other ids.
        dono.executar("SELECT setval('documentos_id_seq', 100)");
    }

    // The history as the console lists it, one line each: what changed, what the operation said of itself, what the
    // server saw.
    static QStringList linhas_do_historico(LigacaoServidor &ligacao)
    {
        QStringList linhas;
        for (const MudancaHistorico &m : historico_no_servidor(ligacao, {}).mudancas) {
            const QString mudanca =
                m.do_registo() ? QStringLiteral("%1 %2 %3>%4").arg(m.acao, m.entidade, m.nome_antes, m.nome_depois)
                               : QStringLiteral("%1 %2 %3 %4 %5>%6")
                                     .arg(m.acao, m.base_codigo, m.mes, m.diario,
                                          m.numero_antes ? QString::number(*m.numero_antes) : QString(),
                                          m.numero_depois ? QString::number(*m.numero_depois) : QString());
            linhas << QStringLiteral("%1 | %2 %3 %4 | %5 %6")
                          .arg(mudanca, m.utilizador, m.computador, m.programa, m.sessao_servidor, m.endereco);
        }
        return linhas;
    }

private slots:
    void initTestCase()
    {
        servidor = std::make_unique<ServidorPg>();
        qunsetenv("PGPASSWORD");
        qunsetenv("PGPASSFILE");
    }

    void without_the_file_the_register_stays_in_the_folder()
    {
        DataDir dir;
        QVERIFY(!ler_configuracao_servidor());
        write_bytes(servidor_json_path(), "{\"ligacao\": \"host=srv port=5432 dbname=cartulo user=escritorio\"}");
        const auto lida = ler_configuracao_servidor();
        QVERIFY(lida);
        QCOMPARE(lida->ligacao, QStringLiteral("host=srv port=5432 dbname=cartulo user=escritorio"));
    }

    void a_wrong_file_is_refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("ligacao=host=srv");
        QTest::newRow("an array") << QByteArray("[\"host=srv\"]");
        QTest::newRow("no ligacao") << QByteArray("{\"servidor\": \"host=srv\"}");
        QTest::newRow("empty ligacao") << QByteArray("{\"ligacao\": \"\"}");
        QTest::newRow("not text") << QByteArray("{\"ligacao\": 5432}");
        QTest::newRow("unreadable string") << QByteArray("{\"ligacao\": \"host='srv\"}");
        QTest::newRow("a password") << QByteArray("{\"ligacao\": \"host=srv user=escritorio password=segredo\"}");
        QTest::newRow("a password in a URI")
            << QByteArray("{\"ligacao\": \"postgresql://escritorio:segredo@srv/cartulo\"}");
    }

    void a_wrong_file_is_refused()
    {
        QFETCH(QByteArray, bytes);
        DataDir dir;
        write_bytes(servidor_json_path(), bytes);
        std::string what;
        QCOMPARE(kind_of([] { ler_configuracao_servidor(); }, &what), TipoFalhaServidor::Configuracao);
        QVERIFY2(QString::fromStdString(what).startsWith(servidor_json_path()), what.c_str());
        QVERIFY2(what.find("segredo") == std::string::npos, "the password must not reach a message");
    }

    // Every way a connection fails has its kind, whatever language libpq speaks, and the server's own reason.
    void failed_connections_by_kind()
    {
        need_server();
        std::string what;
        QCOMPARE(kind_of([&] { LigacaoServidor(configuracao(servidor->ligacao()), QStringLiteral("errada")); }, &what),
                 TipoFalhaServidor::LoginRecusado);
        QVERIFY2(!what.empty(), "no reason");
        QCOMPARE(kind_of([&] { LigacaoServidor{configuracao(servidor->ligacao())}; }),
                 TipoFalhaServidor::LoginRecusado);
        QCOMPARE(kind_of(
                     [&] {
                         LigacaoServidor(configuracao(servidor->ligacao(QStringLiteral("nao_existe"))),
                                         QString::fromLatin1(ServidorPg::senha));
                     },
                     &what),
                 TipoFalhaServidor::LigacaoRecusada);
        QVERIFY2(what.find("nao_existe") != std::string::npos, what.c_str());
        const QString nobody_listens = QStringLiteral("host=127.0.0.1 port=1 dbname=cartulo user=cartulo");
        QCOMPARE(kind_of([&] { LigacaoServidor(configuracao(nobody_listens), QStringLiteral("x")); }),
                 TipoFalhaServidor::Inalcancavel);
    }

    // Where the right to connect is withdrawn from everyone (template1's too, as hardened servers do), a role that
    // has no right to the register's database is told so, not that its password is wrong; a wrong password still
    // is one.
    void a_login_refused_for_want_of_permission_is_no_password_fault()
    {
        need_server();
        const QString senha = QString::fromLatin1(ServidorPg::senha);
        LigacaoServidor dono(configuracao(servidor->ligacao()), senha);
        const QByteArray papel = "sem_acesso_" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        dono.executar("CREATE ROLE " + papel + " LOGIN PASSWORD 'mesa'");
        const auto direito = [&](const char *acao) {
            dono.executar(QByteArray("DO $$ BEGIN EXECUTE format('") + acao + " CONNECT ON DATABASE %I " +
                          (acao[0] == 'R' ? "FROM" : "TO") + " PUBLIC', current_database()); END $$");
            dono.executar(QByteArray(acao) + " CONNECT ON DATABASE template1 " + (acao[0] == 'R' ? "FROM" : "TO") +
                          " PUBLIC");
        };
        direito("REVOKE");
        const ConfiguracaoServidor como_papel = configuracao(servidor->ligacao() + " user=" + papel);
        std::string what;
        const TipoFalhaServidor sem_direito =
            kind_of([&] { LigacaoServidor(como_papel, QStringLiteral("mesa")); }, &what);
        const TipoFalhaServidor senha_errada = kind_of([&] { LigacaoServidor(como_papel, QStringLiteral("outra")); });
        direito("GRANT");
        dono.executar("DROP ROLE " + papel);
        QCOMPARE(sem_direito, TipoFalhaServidor::LigacaoRecusada);
        QVERIFY2(what.find("42501") != std::string::npos && what.find("LOCATION") == std::string::npos, what.c_str());
        QCOMPARE(senha_errada, TipoFalhaServidor::LoginRecusado);
    }

    void the_schema_is_made_once_and_a_newer_one_is_refused()
    {
        need_server();
        const QString senha = QString::fromLatin1(ServidorPg::senha);
        {
            LigacaoServidor ligacao(configuracao(servidor->ligacao()), senha);
            ligacao.garantir_esquema();
            ligacao.garantir_esquema();
            const auto versoes = ligacao.executar("SELECT versao FROM cartulo_esquema");
            QCOMPARE(versoes.size(), size_t(1));
            QCOMPARE(versoes[0][0], std::optional<QString>(QString::number(versao_esquema)));
            const auto tabelas = ligacao.executar(
                "SELECT tablename FROM pg_tables WHERE schemaname = current_schema() ORDER BY tablename");
            QStringList nomes;
            for (const LinhaServidor &tabela : tabelas)
                nomes << tabela[0].value_or(QString());
            QCOMPARE(nomes, QStringList(
                                {QStringLiteral("cartulo_envios"), QStringLiteral("cartulo_esquema"),
                                 QStringLiteral("cartulo_registo_pendente"), QStringLiteral("cartulo_registo_visto"),
                                 QStringLiteral("documentos"), QStringLiteral("entidades"), QStringLiteral("historico"),
                                 QStringLiteral("historico_entidades"), QStringLiteral("historico_operacoes")}));
            ligacao.executar("UPDATE cartulo_esquema SET versao = $1", {QString::number(versao_esquema + 1)});
        }
        LigacaoServidor ligacao(configuracao(servidor->ligacao()), senha);
        std::string what;
        QCOMPARE(kind_of([&] { ligacao.garantir_esquema(); }, &what), TipoFalhaServidor::EsquemaMaisRecente);
        QCOMPARE(ligacao.executar("SELECT versao FROM cartulo_esquema")[0][0],
                 std::optional<QString>(QString::number(versao_esquema + 1)));
        // Put back for the tests after this one.
        ligacao.executar("UPDATE cartulo_esquema SET versao = $1", {QString::number(versao_esquema)});
    }

    // The server keeps documents exactly as the files do: the same script gives the same answers and rows.
    void documents_behave_as_in_the_files()
    {
        need_server();
        DataDir dir;
        const std::unique_ptr<BaseDocumentos> ficheiro =
            open_entity_year_db(QStringLiteral("ABC"), QStringLiteral("2020"));
        const QStringList nos_ficheiros = Roteiro().correr(*ficheiro);
        QVERIFY2(nos_ficheiros.contains("save 3 #0 0 now 3 mesmo.pdf"), qPrintable(nos_ficheiros.join('\n')));
        QVERIFY2(nos_ficheiros.contains("restore: 0"), qPrintable(nos_ficheiros.join('\n')));

        LigacaoServidor ligacao(configuracao(servidor->ligacao()), QString::fromLatin1(ServidorPg::senha));
        ligacao.garantir_esquema();
        // Rows of another entity-year before and after, which no call may touch.
        BaseServidor vizinha(ligacao, QStringLiteral("ABC"), QStringLiteral("2021"));
        const GrupoDocumentos grupo{QStringLiteral("ABC"), QStringLiteral("2020"), QStringLiteral("01"),
                                    QStringLiteral("01")};
        vizinha.insert_doc({grupo, 7}, QStringLiteral("vizinha.pdf"));
        BaseServidor base(ligacao, QStringLiteral("ABC"), QStringLiteral("2020"));
        const QStringList no_servidor = Roteiro().correr(base);
        QCOMPARE(no_servidor, nos_ficheiros);
        QCOMPARE(vizinha.select_docs(grupo), QList<Documento>({{7, QStringLiteral("vizinha.pdf")}}));
    }

    // A desk that holds an entity-year for a change makes another wait (its lock_timeout), then fail as Bloqueado,
    // with nothing written; other entity-years go on.
    // What the window reads (the years, the search, a year's documents and overview, the relink's candidates) comes
    // out of the server as it comes out of the files, in the same order, odd months and journals, a year of other
    // length, a code in other case and accents in the locations included.
    void the_register_reads_alike_on_files_and_server()
    {
        need_server();
        DataDir dir;
        ArquivoPasta pasta;
        ArquivoServidor no_servidor(configuracao(servidor->ligacao()), QString::fromLatin1(ServidorPg::senha));
        no_servidor.ligacao().executar("TRUNCATE documentos");
        const struct
        {
            const char *codigo, *ano, *mes, *diario;
            qint64 numero;
            const char *loc;
        } linhas[] = {
            {"ORD", "2021", "10", "01", 3, "C:\\Arquivo\\Ação\\3.pdf"},
            {"ORD", "2021", "2", "01", 1, ""},
            {"ORD", "2021", "02", "01", 2, "c:/arquivo/b.pdf"},
            {"ORD", "2021", "abc", "7", 9, "https://exemplo.pt/ACAO"},
            {"ORD", "2021", "", "00", 4, "D:\\Outro\\crédito.pdf"},
            {"ORD", "2021", "-1", "00", 10, ""},
            {"ORD", "2021", "sem mês", "00", 11, ""},
            {"ORD", "2021", "10", "01", 3, "C:\\Arquivo\\segunda.pdf"},
            {"ORD", "999", "01", "01", 5, "C:\\Arquivo2\\x.pdf"},
            {"ORD", "2020", "13", "99", 6, "C:\\ARQUIVO\\Ação.pdf"},
            {"ord", "2022", "01", "01", 8, "C:\\Arquivo\\minúsculas.pdf"},
            {"XYZ", "2021", "01", "01", 1, "C:\\Arquivo\\acao.pdf"},
        };
        for (const auto &linha : linhas) {
            const ChaveDocumento chave{{linha.codigo, linha.ano, linha.mes, linha.diario}, linha.numero};
            pasta.abrir_base(linha.codigo, linha.ano)->insert_doc(chave, QString::fromUtf8(linha.loc));
            no_servidor.abrir_base(linha.codigo, linha.ano)->insert_doc(chave, QString::fromUtf8(linha.loc));
        }
        // A month left empty by some other writer of the files comes before every other, as on files.
        SQLite::Database(db_file_path("ORD", "2021").toStdString(), SQLite::OPEN_READWRITE)
            .exec("UPDATE documentos SET mes = NULL WHERE mes = 'sem mês'");
        no_servidor.ligacao().executar("UPDATE documentos SET mes = NULL WHERE mes = 'sem mês'");
        for (Arquivo *arquivo : std::initializer_list<Arquivo *>{&pasta, &no_servidor}) {
            QCOMPARE(arquivo->anos_com_documentos("ord"), (QStringList{"999", "2020", "2021", "2022"}));
            QCOMPARE(arquivo->codigos_com_documentos(), (QStringList{"ORD", "XYZ"}));
        }
        const CriterioProcura criterios[] = {
            {},      {std::nullopt, "ACAO"},          {std::nullopt, "crÉdito"},
            {3, {}}, {std::nullopt, {}, false, true}, {std::nullopt, "arquivo", false, false},
        };
        for (const CriterioProcura &criterio : criterios) {
            const ResultadoProcura nos_ficheiros = pasta.procurar("ORD", criterio);
            QVERIFY(nos_ficheiros.falhas.isEmpty());
            QCOMPARE(no_servidor.procurar("ORD", criterio).documentos, nos_ficheiros.documentos);
        }
        QCOMPARE(pasta.procurar("ORD", {}).documentos.size(), 10);
        for (const char *ano : {"2021", "999", "2030"}) {
            QCOMPARE(no_servidor.documentos_do_ano("ORD", ano), pasta.documentos_do_ano("ORD", ano));
            QCOMPARE(no_servidor.resumo_do_ano("ORD", ano), pasta.resumo_do_ano("ORD", ano));
        }
        const auto plano = [](Arquivo &arquivo) {
            QStringList planeado;
            for (const auto &alteracao :
                 planear_substituicao(arquivo, "C:\\Arquivo", "E:\\Novo", std::nullopt, ComparacaoCaminhos::Windows)
                     .alteracoes)
                planeado << alteracao.codigo + '|' + alteracao.doc.exercicio + '|' + alteracao.doc.loc_url + '|' +
                                alteracao.nova;
            return planeado;
        };
        QCOMPARE(plano(no_servidor), plano(pasta));
        QCOMPARE(plano(pasta).size(), 5);
    }

    // A location folds on the server exactly as the desk folds it, in every script: each assigned character, alone
    // among plain ASCII, among Latin letters, and among others, precomposed or followed by combining marks.
    void the_server_folds_every_script_as_the_desk_does()
    {
        need_server();
        LigacaoServidor ligacao(configuracao(servidor->ligacao()), QString::fromLatin1(ServidorPg::senha));
        ligacao.garantir_esquema();
        QStringList textos{QStringLiteral("ＡＢＣ Ⅻ Ꞵ x\u1AB0y \u0041\u0301\u0323 Ação CRÉDITO"),
                           QStringLiteral("ÁRVORE"), QStringLiteral("e\u0301"), QStringLiteral("Ǆ µ ẞ İ")};
        QString todos;
        for (char32_t cp = 0x20; cp <= 0x10FFFF; ++cp) {
            if ((cp >= 0xD800 && cp <= 0xDFFF) || QChar::category(cp) == QChar::Other_NotAssigned ||
                QChar::category(cp) == QChar::Other_Control || QChar::category(cp) == QChar::Other_PrivateUse)
                continue;
            const QString letra = QString::fromUcs4(&cp, 1);
            // Alone, with ASCII around it (Latin letters alone take the short table, others the whole one).
            textos << QStringLiteral("C:\\A") + letra + QStringLiteral("b.pdf");
            todos += letra + u'|';
        }
        for (qsizetype i = 0; i < todos.size(); i += 3000)
            textos << todos.mid(i, 3000);
        // Many texts a statement, as one array.
        for (qsizetype i = 0; i < textos.size(); i += 2000) {
            const QStringList lote = textos.mid(i, 2000);
            QString array = QStringLiteral("{");
            for (const QString &t : lote) {
                QString escaped = t;
                escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
                array += u'"' + escaped + QStringLiteral("\",");
            }
            array.chop(1);
            array += u'}';
            const auto linhas = ligacao.executar(
                "SELECT cartulo_dobrar(t) FROM unnest($1::text[]) WITH ORDINALITY AS u(t, n) ORDER BY n", {array});
            QCOMPARE(linhas.size(), size_t(lote.size()));
            for (qsizetype j = 0; j < lote.size(); ++j) {
                const QString desk = QString::fromUtf8(dobrar(lote[j]));
                const QString server = texto_da_coluna(linhas[size_t(j)][0]);
                if (server != desk) {
                    qsizetype k = 0;
                    while (k < desk.size() && k < server.size() && desk[k] == server[k])
                        ++k;
                    QFAIL(qPrintable(
                        QStringLiteral("U+%1…: desk \"%2\", server \"%3\"")
                            .arg(lote[j].mid(std::max<qsizetype>(k - 1, 0)).toUcs4().value(0), 4, 16, QLatin1Char('0'))
                            .arg(desk.mid(k, 8), server.mid(k, 8))));
                }
            }
        }
    }

    // The desks' role as the README sets it up, with only its grants, does every change the programs make, and
    // cannot change the tables.
    void the_desks_role_needs_only_its_grants()
    {
        need_server();
        const QString senha = QString::fromLatin1(ServidorPg::senha);
        LigacaoServidor dono(configuracao(servidor->ligacao()), senha);
        const QByteArray papel = criar_mesa(dono);
        {
            ArquivoServidor mesa(configuracao(servidor->ligacao() + " user=" + papel), QStringLiteral("mesa"));
            mesa.alterar_entidades(
                [](QList<Entidade> &lista) {
                    return alteracao_registo::adicionar(lista, Entidade{"MES", "Mesa"});
                },
                Operacao::nova());
            const GrupoDocumentos grupo{"MES", "2024", "01", "01"};
            const auto base = mesa.abrir_base("MES", "2024");
            const ResultadoGravacao gravado = base->gravar_documento(grupo, std::nullopt, 1, "C:\\a\\1.pdf", 0);
            QCOMPARE(gravado.estado, ResultadoGravacao::Estado::Gravado);
            QCOMPARE(base->merge_doc_location({grupo, 2}, "C:\\a\\2.pdf"), ArmazemDocumentos::Fusao::Inserido);
            QCOMPARE(base->replace_locations({{gravado.id, "C:\\a\\1.pdf", "D:\\a\\1.pdf"}}), 1);
            const QList<LinhaDocumento> linhas = base->select_linhas(grupo);
            QCOMPARE(base->delete_row(linhas.first()).estado, ResultadoRemocao::Estado::Apagado);
            QVERIFY(base->restore_rows(grupo, {linhas.first()}, false).isEmpty());
            QCOMPARE(base->select_linhas(grupo), linhas);
            QCOMPARE(mesa.procurar("MES", {std::nullopt, "d:\\A"}).documentos.size(), 1);
            QCOMPARE(mesa.resumo_do_ano("MES", "2024"), (QList<LinhaResumo>{{"01", "01", 2, 0}}));
            // Every change is in the history, the registry's too, with the desk's own login.
            FiltroHistorico filtro;
            filtro.entidade = QStringLiteral("MES");
            const QList<MudancaHistorico> historico = mesa.historico(filtro).mudancas;
            QStringList acoes;
            for (const MudancaHistorico &m : historico) {
                acoes << m.acao;
                QCOMPARE(m.sessao_servidor, QString::fromUtf8(papel));
            }
            QCOMPARE(acoes, QStringList({"entidade_adicionada", "novo", "novo", "alterado", "apagado", "novo"}));
            // An undo of it all, recorded as undoing what it undid; a second one finds it done.
            const ResultadoDesfazer desfeito = desfazer_operacao(mesa, base->operacao().id, Operacao::nova(), {});
            QCOMPARE(desfeito.deixadas(), 0);
            QCOMPARE(desfeito.desfeitas(), desfeito.reversoes.size());
            QVERIFY(base->select_linhas(grupo).isEmpty());
            FiltroHistorico do_desfazer;
            do_desfazer.desfaz = base->operacao().id;
            QCOMPARE(mesa.historico(do_desfazer).mudancas.size(), desfeito.reversoes.size());
            QVERIFY(desfazer_operacao(mesa, base->operacao().id, Operacao::nova(), {}).ja_desfeita());
            QCOMPARE(kind_of([&] { mesa.ligacao().executar("CREATE TABLE outra (a integer)"); }),
                     TipoFalhaServidor::SemPermissao);
            QCOMPARE(kind_of([&] { mesa.ligacao().executar("ALTER TABLE documentos ADD COLUMN outra integer"); }),
                     TipoFalhaServidor::SemPermissao);
        }
        apagar_mesa(dono, papel);
    }

    // Connected as the desks' role, whatever a session sets or says of itself, every change of any column of a
    // document row, and of the registry, is in the history: under the login and address the server saw, beside
    // what the session claimed.
    void changes_made_by_hand_are_recorded_as_the_server_saw_them_data()
    {
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<QStringList>("linhas");
        const QString sql = QStringLiteral(" | {mesa} 127.0.0.1 sql | {mesa} 127.0.0.1");
        const QString inserir = QStringLiteral(
            "INSERT INTO documentos (base_codigo, base_exercicio, codigo_entidade, exercicio, mes, diario, numero_doc,"
            " loc_url) VALUES ('ABC', '2020', 'ABC', 2020, '01', '01', 2, '/a/2.pdf')");
        QTest::newRow("the history turned off for a transaction")
            << QStringList{"BEGIN", "SET LOCAL cartulo.sem_historico = 'on'",
                           "UPDATE documentos SET loc_url = '/a/x.pdf' WHERE id = 1", "DELETE FROM documentos",
                           "COMMIT"}
            << QStringList{"alterado ABC 01 01 1>1" + sql, "apagado ABC 01 01 1>" + sql};
        QTest::newRow("the history turned off for the session")
            << QStringList{"SET cartulo.sem_historico = 'on'", "DELETE FROM documentos"}
            << QStringList{"apagado ABC 01 01 1>" + sql};
        QTest::newRow("a row moved to another month and journal")
            << QStringList{"UPDATE documentos SET mes = '12', diario = '99' WHERE id = 1"}
            << QStringList{"apagado ABC 01 01 1>" + sql, "novo ABC 12 99 >1" + sql};
        QTest::newRow("a row moved to another entity")
            << QStringList{"UPDATE documentos SET base_codigo = 'XYZ', codigo_entidade = 'XYZ' WHERE id = 1"}
            << QStringList{"apagado ABC 01 01 1>" + sql, "novo XYZ 01 01 >1" + sql};
        QTest::newRow("a row given another id") << QStringList{"UPDATE documentos SET id = 5 WHERE id = 1"}
                                                << QStringList{"apagado ABC 01 01 1>" + sql, "novo ABC 01 01 >1" + sql};
        QTest::newRow("another's name claimed")
            << QStringList{"SELECT set_config('cartulo.operacao_n', cartulo_operacao('forged-op', 'maria', "
                           "'PC-CONTABILIDADE', 'Cartulo3_PAR')::text, false)",
                           inserir}
            << QStringList{"novo ABC 01 01 >2 | maria PC-CONTABILIDADE Cartulo3_PAR | {mesa} 127.0.0.1"};
        QTest::newRow("an operation that is not there")
            << QStringList{"SET cartulo.operacao_n = '999999'", inserir} << QStringList{"novo ABC 01 01 >2" + sql};
        QTest::newRow("an operation that is no number")
            << QStringList{"SET cartulo.operacao_n = 'x'", inserir} << QStringList{"novo ABC 01 01 >2" + sql};
        QTest::newRow("a program's name as the connection's")
            << QStringList{"SET application_name = 'Cartulo3_PAR'", inserir}
            << QStringList{"novo ABC 01 01 >2 | {mesa} 127.0.0.1 sql: Cartulo3_PAR | {mesa} 127.0.0.1"};
        QTest::newRow("the registry") << QStringList{"INSERT INTO entidades (codigo, nome) VALUES ('NOV', 'Nova')",
                                                     "BEGIN",
                                                     "SET LOCAL cartulo.sem_historico = 'on'",
                                                     "UPDATE entidades SET nome = 'Outra' WHERE codigo = 'ABC'",
                                                     "COMMIT",
                                                     "DELETE FROM entidades WHERE codigo = 'NOV'"}
                                      << QStringList{"entidade_adicionada NOV >Nova" + sql,
                                                     "entidade_renomeada ABC Empresa A>Outra" + sql,
                                                     "entidade_removida NOV Nova>" + sql};
    }

    void changes_made_by_hand_are_recorded_as_the_server_saw_them()
    {
        QFETCH(QStringList, sql);
        QFETCH(QStringList, linhas);
        need_server();
        LigacaoServidor dono(configuracao(servidor->ligacao()), QString::fromLatin1(ServidorPg::senha));
        const QByteArray papel = criar_mesa(dono);
        um_documento(dono);
        const QStringList antes = linhas_do_historico(dono);
        {
            LigacaoServidor mesa(configuracao(servidor->ligacao() + " user=" + papel), QStringLiteral("mesa"));
            for (const QString &comando : std::as_const(sql))
                mesa.executar(comando.toUtf8().constData());
        }
        QStringList depois = linhas_do_historico(dono);
        apagar_mesa(dono, papel);
        // The lines of before are all still there; the listing gives the registry's first, so the new ones need
        // not come last.
        for (const QString &linha : antes)
            QVERIFY2(depois.removeOne(linha), qPrintable(linha));
        depois.replaceInStrings(QString::fromUtf8(papel), QStringLiteral("{mesa}"));
        QCOMPARE(depois, linhas);
    }

    // A row moved by hand to another entity, month and journal is two lines, and undoing their operation puts it
    // back where it was, with its id and location.
    void a_row_moved_by_hand_is_put_back_by_an_undo()
    {
        need_server();
        ArquivoServidor arquivo(configuracao(servidor->ligacao()), QString::fromLatin1(ServidorPg::senha));
        um_documento(arquivo.ligacao());
        arquivo.ligacao().executar("UPDATE documentos SET base_codigo = 'XYZ', codigo_entidade = 'XYZ', mes = '12',"
                                   " diario = '99', loc_url = '/b.pdf' WHERE id = 1");
        const QString operacao = arquivo.historico({}).mudancas.last().operacao;
        const ResultadoDesfazer desfeito = desfazer_operacao(arquivo, operacao, Operacao::nova(), {});
        QCOMPARE(desfeito.reversoes.size(), 2);
        QCOMPARE(desfeito.deixadas(), 0);
        QStringList linhas;
        for (const LinhaServidor &linha :
             arquivo.ligacao().executar("SELECT concat_ws(' ', id, base_codigo, codigo_entidade, mes, diario,"
                                        " numero_doc, loc_url) FROM documentos ORDER BY id"))
            linhas << *linha[0];
        QCOMPARE(linhas, QStringList{"1 ABC ABC 01 01 1 /a/1.pdf"});
    }

    // The desks' role cannot add, change or remove a line or an operation of the history, nor stop the server from
    // writing it; the history stays as it was.
    void the_desks_role_cannot_write_the_history_data()
    {
        QTest::addColumn<QString>("sql");
        // Rights the owner gave on the history's tables anyway, as an office that followed older instructions did.
        QTest::addColumn<QString>("direito");
        QTest::newRow("a line added with the right to")
            << QStringLiteral("INSERT INTO historico (operacao, acao, base_codigo, base_exercicio, id)"
                              " SELECT n, 'apagado', 'ABC', '2020', 77 FROM historico_operacoes LIMIT 1")
            << QStringLiteral("GRANT INSERT, UPDATE, DELETE, TRUNCATE ON historico, historico_operacoes TO {mesa};"
                              " GRANT USAGE ON SEQUENCE historico_seq_seq TO {mesa}");
        QTest::newRow("an operation changed with the right to")
            << QStringLiteral("UPDATE historico_operacoes SET utilizador = 'joao'")
            << QStringLiteral("GRANT UPDATE ON historico_operacoes TO {mesa}");
        QTest::newRow("the history emptied with the right to")
            << QStringLiteral("TRUNCATE historico") << QStringLiteral("GRANT TRUNCATE ON historico TO {mesa}");
        QTest::newRow("an operation added")
            << QStringLiteral("INSERT INTO historico_operacoes (operacao, utilizador, computador, programa, primeira)"
                              " VALUES ('forged-2', 'joao', 'PC-CHEFE', 'Cartulo3_PAR', 0)")
            << QString();
        QTest::newRow("a line added")
            << QStringLiteral("INSERT INTO historico (operacao, quando, acao, base_codigo, base_exercicio,"
                              " codigo_entidade, exercicio, mes, diario, id, numero_antes, local_antes)"
                              " SELECT n, '2020-01-01', 'apagado', 'ABC', '2020', 'ABC', 2020, '01', '01', 77, 5,"
                              " '/forjado.pdf' FROM historico_operacoes LIMIT 1")
            << QString();
        QTest::newRow("a registry line added")
            << QStringLiteral("INSERT INTO historico_entidades (operacao, acao, codigo, nome_depois)"
                              " SELECT n, 'entidade_adicionada', 'ZZZ', 'Z' FROM historico_operacoes LIMIT 1")
            << QString();
        QTest::newRow("a line changed") << QStringLiteral("UPDATE historico SET local_depois = '/outro.pdf'")
                                        << QString();
        QTest::newRow("an operation changed")
            << QStringLiteral("UPDATE historico_operacoes SET utilizador = 'joao'") << QString();
        QTest::newRow("lines removed") << QStringLiteral("DELETE FROM historico") << QString();
        QTest::newRow("registry lines removed") << QStringLiteral("DELETE FROM historico_entidades") << QString();
        QTest::newRow("the history emptied") << QStringLiteral("TRUNCATE historico") << QString();
        QTest::newRow("the registry as last seen") << QStringLiteral("DELETE FROM cartulo_registo_visto") << QString();
        QTest::newRow("the trigger turned off")
            << QStringLiteral("ALTER TABLE documentos DISABLE TRIGGER cartulo_historico") << QString();
        QTest::newRow("every trigger turned off")
            << QStringLiteral("SET session_replication_role = replica") << QString();
        QTest::newRow("the history's numbers drawn")
            << QStringLiteral("SELECT nextval('historico_seq_seq')") << QString();
    }

    void the_desks_role_cannot_write_the_history()
    {
        QFETCH(QString, sql);
        QFETCH(QString, direito);
        need_server();
        LigacaoServidor dono(configuracao(servidor->ligacao()), QString::fromLatin1(ServidorPg::senha));
        const QByteArray papel = criar_mesa(dono);
        um_documento(dono);
        for (const QString &grant : direito.split(u';', Qt::SkipEmptyParts))
            dono.executar(QString(grant).replace(QStringLiteral("{mesa}"), QString::fromUtf8(papel)).toUtf8());
        const QStringList antes = linhas_do_historico(dono);
        TipoFalhaServidor tipo;
        std::string what;
        {
            LigacaoServidor mesa(configuracao(servidor->ligacao() + " user=" + papel), QStringLiteral("mesa"));
            tipo = kind_of([&] { mesa.executar(sql.toUtf8().constData()); }, &what);
        }
        const QStringList depois = linhas_do_historico(dono);
        apagar_mesa(dono, papel);
        QVERIFY2(tipo == TipoFalhaServidor::SemPermissao, what.c_str());
        QCOMPARE(depois, antes);
    }

    void a_held_entity_year_waits_then_fails_as_locked()
    {
        need_server();
        const QString senha = QString::fromLatin1(ServidorPg::senha);
        LigacaoServidor outra_mesa(configuracao(servidor->ligacao()), senha);
        outra_mesa.garantir_esquema();
        outra_mesa.executar("BEGIN");
        outra_mesa.executar("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {QStringLiteral("LCK_2020")});

        LigacaoServidor ligacao(configuracao(servidor->ligacao()), senha);
        BaseServidor base(ligacao, QStringLiteral("LCK"), QStringLiteral("2020"));
        const GrupoDocumentos grupo{QStringLiteral("LCK"), QStringLiteral("2020"), QStringLiteral("01"),
                                    QStringLiteral("01")};
        QCOMPARE(kind_of([&] {
                     base.merge_doc_location({grupo, 1}, QStringLiteral("a.pdf"));
                 }),
                 TipoFalhaServidor::Bloqueado);
        BaseServidor livre(ligacao, QStringLiteral("LCK"), QStringLiteral("2021"));
        QCOMPARE(livre.merge_doc_location({grupo, 1}, QStringLiteral("a.pdf")), ArmazemDocumentos::Fusao::Inserido);

        outra_mesa.executar("COMMIT");
        QCOMPARE(base.select_docs(grupo), QList<Documento>());
        QCOMPARE(base.merge_doc_location({grupo, 1}, QStringLiteral("a.pdf")), ArmazemDocumentos::Fusao::Inserido);
    }

    // A person who stops waiting for another desk's lock has the server cancel the wait: the change fails as
    // cancelled, none of it is stored, and the connection stays in use; the other desk is not disturbed.
    void a_wait_the_person_stops_is_cancelled_by_the_server()
    {
        need_server();
        const QString senha = QString::fromLatin1(ServidorPg::senha);
        LigacaoServidor outra_mesa(configuracao(servidor->ligacao()), senha);
        outra_mesa.garantir_esquema();
        outra_mesa.executar("BEGIN");
        outra_mesa.executar("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {QStringLiteral("CNC_2020")});

        LigacaoServidor ligacao(configuracao(servidor->ligacao()), senha);
        BaseServidor base(ligacao, QStringLiteral("CNC"), QStringLiteral("2020"));
        const GrupoDocumentos grupo{QStringLiteral("CNC"), QStringLiteral("2020"), QStringLiteral("01"),
                                    QStringLiteral("01")};
        QElapsedTimer relogio;
        relogio.start();
        std::string what;
        {
            const Desistencia pessoa([&] { return relogio.elapsed() > 500; });
            QCOMPARE(kind_of(
                         [&] {
                             base.merge_doc_location({grupo, 1}, QStringLiteral("a.pdf"));
                         },
                         &what),
                     TipoFalhaServidor::Cancelada);
        }
        QVERIFY(ligacao.ligada());
        QCOMPARE(outra_mesa.executar("SELECT count(*) FROM documentos WHERE base_codigo = 'CNC'")[0][0],
                 std::optional<QString>("0"));
        outra_mesa.executar("COMMIT");
        QCOMPARE(base.merge_doc_location({grupo, 1}, QStringLiteral("a.pdf")), ArmazemDocumentos::Fusao::Inserido);
        QCOMPARE(base.select_docs(grupo), (QList<Documento>{{1, QStringLiteral("a.pdf")}}));
    }

    // The registry changes on the server as on the file: the same changes give the same list, in the same order,
    // and so the same bytes when written out.
    void the_registry_changes_as_the_file_does()
    {
        need_server();
        DataDir dir;
        ensure_structure();
        LigacaoServidor ligacao(configuracao(servidor->ligacao()), QString::fromLatin1(ServidorPg::senha));
        ligacao.garantir_esquema();
        ligacao.executar("DELETE FROM entidades");
        const QList<std::function<bool(QList<Entidade> &)>> changes{
            [](QList<Entidade> &l) {
                return alteracao_registo::adicionar(l, {QStringLiteral("ZED"), QStringLiteral("Última, Lda.")});
            },
            [](QList<Entidade> &l) {
                return alteracao_registo::adicionar(l, {QStringLiteral("abc"), QStringLiteral("Empresa \"A\"")});
            },
            [](QList<Entidade> &l) {
                return alteracao_registo::adicionar(l, {QStringLiteral("ABC"), QStringLiteral("Repetida")});
            },
            [](QList<Entidade> &l) {
                return alteracao_registo::adicionar(l, QList<Entidade>{{QStringLiteral("MID"), QString()},
                                                                       {QStringLiteral("ZED"), QStringLiteral("x")}});
            },
            [](QList<Entidade> &l) {
                return alteracao_registo::renomear(l, QStringLiteral("abc"), QStringLiteral("Ação"));
            },
            [](QList<Entidade> &l) { return alteracao_registo::remover(l, QStringLiteral("mid")); },
        };
        for (const auto &change : changes) {
            const QList<Entidade> no_ficheiro = update_entidades(change);
            QCOMPARE(atualizar_entidades(ligacao, change), no_ficheiro);
        }
        QCOMPARE(entidades_to_json(carregar_entidades(ligacao)), read_bytes(ENTIDADES_FILE));
    }

    // Two desks adding at once lose nothing: the second waits for the first's transaction.
    void concurrent_registry_changes_lose_nothing()
    {
        need_server();
        const QString senha = QString::fromLatin1(ServidorPg::senha);
        LigacaoServidor primeira(configuracao(servidor->ligacao()), senha);
        LigacaoServidor segunda(configuracao(servidor->ligacao()), senha);
        primeira.garantir_esquema();
        primeira.executar("DELETE FROM entidades");
        // The first holds the table mid-change; the second's change then fails as Bloqueado after its wait and
        // leaves nothing half-done; once the first commits, the second's change goes through on the fresh list.
        primeira.executar("BEGIN");
        primeira.executar("LOCK TABLE entidades IN EXCLUSIVE MODE");
        primeira.executar("INSERT INTO entidades (codigo, nome) VALUES ('AAA', 'Primeira')");
        const auto add_bbb = [](QList<Entidade> &l) {
            return alteracao_registo::adicionar(l, {QStringLiteral("BBB"), QStringLiteral("Segunda")});
        };
        QCOMPARE(kind_of([&] { atualizar_entidades(segunda, add_bbb); }), TipoFalhaServidor::Bloqueado);
        QCOMPARE(carregar_entidades(segunda), QList<Entidade>());
        primeira.executar("COMMIT");
        QCOMPARE(atualizar_entidades(segunda, add_bbb),
                 QList<Entidade>({{QStringLiteral("AAA"), QStringLiteral("Primeira")},
                                  {QStringLiteral("BBB"), QStringLiteral("Segunda")}}));
    }

    // Values travel as parameters: quotes, semicolons, accents and NULL come back as they went.
    void values_are_parameters()
    {
        need_server();
        LigacaoServidor ligacao(configuracao(servidor->ligacao()), QString::fromLatin1(ServidorPg::senha));
        ligacao.garantir_esquema();
        const QString nome = QStringLiteral("O'Neil; DROP TABLE entidades; -- Ação \"Crédito\"");
        ligacao.executar("INSERT INTO entidades (codigo, nome) VALUES ($1, $2)", {QStringLiteral("ABC"), nome});
        const auto linhas =
            ligacao.executar("SELECT nome, NULL FROM entidades WHERE codigo = $1", {QStringLiteral("ABC")});
        QCOMPARE(linhas.size(), size_t(1));
        QCOMPARE(linhas[0][0], std::optional<QString>(nome));
        QVERIFY(!linhas[0][1]);
        QCOMPARE(kind_of([&] {
                     ligacao.executar("INSERT INTO documentos (base_codigo, base_exercicio, numero_doc) "
                                      "VALUES ($1, $2, $3)",
                                      {QStringLiteral("ABC"), QStringLiteral("2020"), QStringLiteral("0")});
                 }),
                 TipoFalhaServidor::Outra);
        // A text with a NUL is refused whole, never stored cut at the NUL.
        std::string what;
        QCOMPARE(
            kind_of([&] { ligacao.executar("SELECT $1", {QStringLiteral("C:\\antes") + QChar(0) + "depois.pdf"}); },
                    &what),
            TipoFalhaServidor::Outra);
        QVERIFY2(what.find("NUL") != std::string::npos, what.c_str());
    }

    // The server going away is told as such, on a connection that was working.
    void a_stopped_server_is_unreachable()
    {
        need_server();
        if (!servidor->pode_reiniciar())
            QSKIP("the shared server is not the tests' to stop");
        LigacaoServidor ligacao(configuracao(servidor->ligacao()), QString::fromLatin1(ServidorPg::senha));
        QVERIFY(servidor->stop());
        const TipoFalhaServidor tipo = kind_of([&] { ligacao.executar("SELECT 1"); });
        QVERIFY(servidor->start());
        QCOMPARE(tipo, TipoFalhaServidor::Inalcancavel);
        QCOMPARE(kind_of([&] {
                     QVERIFY(servidor->stop());
                     LigacaoServidor(configuracao(servidor->ligacao()), QString::fromLatin1(ServidorPg::senha));
                 }),
                 TipoFalhaServidor::Inalcancavel);
        QVERIFY(servidor->start());
    }

    // A server that stops answering on a connection that was working (the network stops carrying anything, and
    // nothing closes) is given up once a second connection gets no answer either: the statement fails as for a
    // lost connection, within the stated time, and the connection is no longer taken as standing. A person who
    // stops waiting ends the wait at once. A server that is only slow to answer is waited for.
    void a_server_that_stops_answering_is_given_up()
    {
#ifdef Q_OS_WIN
        QSKIP("the relay that stops forwarding is written for POSIX sockets");
#else
        need_server();
        const QString senha = QString::fromLatin1(ServidorPg::senha);
        Intermediario rede(servidor->port());
        const ConfiguracaoServidor pela_rede =
            configuracao(servidor->ligacao() + QStringLiteral(" port=%1").arg(rede.porta()));
        LigacaoServidor lenta(pela_rede, senha);
        QElapsedTimer relogio;
        relogio.start();
        QCOMPARE(lenta.executar("SELECT pg_sleep(17), 'respondeu'")[0][1], std::optional<QString>("respondeu"));
        QVERIFY(relogio.elapsed() >= 17000);

        LigacaoServidor deixada(pela_rede, senha);
        LigacaoServidor esperada(pela_rede, senha);
        rede.congelar();
        relogio.restart();
        std::string what;
        {
            const Desistencia pessoa([&] { return relogio.elapsed() > 1000; });
            QCOMPARE(kind_of([&] { deixada.executar("SELECT 1"); }, &what), TipoFalhaServidor::Inalcancavel);
        }
        QVERIFY2(relogio.elapsed() < 3000, qPrintable(QString::number(relogio.elapsed())));
        QVERIFY(!deixada.ligada());

        relogio.restart();
        QCOMPARE(kind_of([&] { esperada.executar("SELECT 1"); }, &what), TipoFalhaServidor::Inalcancavel);
        QVERIFY2(what == "the server stopped answering", what.c_str());
        const qint64 esperou = relogio.elapsed();
        QVERIFY2(esperou >= LigacaoServidor::sonda_apos_ms && esperou < LigacaoServidor::sonda_apos_ms + 15000,
                 qPrintable(QString::number(esperou)));
        QVERIFY(!esperada.ligada());
#endif
    }
};

QTEST_GUILESS_MAIN(TstServidor)
#include "tst_servidor.moc"
