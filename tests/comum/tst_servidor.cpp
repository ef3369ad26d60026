// The register on a PostgreSQL server: choosing it, reaching it, and its schema. Against a real server the test
// starts for itself.
#include "data_dir.h"
#include "servidor.h"
#include "servidor_pg.h"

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
        QTest::newRow("a password in a URI") << QByteArray("{\"ligacao\": \"postgresql://escritorio:segredo@srv/cartulo\"}");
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
        QCOMPARE(kind_of([&] {
                     LigacaoServidor(configuracao(servidor->ligacao(QStringLiteral("nao_existe"))),
                                     QString::fromLatin1(ServidorPg::senha));
                 }, &what),
                 TipoFalhaServidor::LigacaoRecusada);
        QVERIFY2(what.find("nao_existe") != std::string::npos, what.c_str());
        const QString nobody_listens = QStringLiteral("host=127.0.0.1 port=1 dbname=cartulo user=cartulo");
        QCOMPARE(kind_of([&] { LigacaoServidor(configuracao(nobody_listens), QStringLiteral("x")); }),
                 TipoFalhaServidor::Inalcancavel);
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
            QCOMPARE(tabelas.size(), size_t(3));
            QCOMPARE(tabelas[1][0], std::optional<QString>(QStringLiteral("documentos")));
            QCOMPARE(tabelas[2][0], std::optional<QString>(QStringLiteral("entidades")));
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

    // Values travel as parameters: quotes, semicolons, accents and NULL come back as they went.
    void values_are_parameters()
    {
        need_server();
        LigacaoServidor ligacao(configuracao(servidor->ligacao()), QString::fromLatin1(ServidorPg::senha));
        ligacao.garantir_esquema();
        const QString nome = QStringLiteral("O'Neil; DROP TABLE entidades; -- Ação \"Crédito\"");
        ligacao.executar("INSERT INTO entidades (codigo, nome) VALUES ($1, $2)", {QStringLiteral("ABC"), nome});
        const auto linhas = ligacao.executar("SELECT nome, NULL FROM entidades WHERE codigo = $1", {QStringLiteral("ABC")});
        QCOMPARE(linhas.size(), size_t(1));
        QCOMPARE(linhas[0][0], std::optional<QString>(nome));
        QVERIFY(!linhas[0][1]);
        QCOMPARE(kind_of([&] {
                     ligacao.executar("INSERT INTO documentos (base_codigo, base_exercicio, numero_doc) "
                                      "VALUES ($1, $2, $3)",
                                      {QStringLiteral("ABC"), QStringLiteral("2020"), QStringLiteral("0")});
                 }),
                 TipoFalhaServidor::Outra);
    }

    // The server going away is told as such, on a connection that was working.
    void a_stopped_server_is_unreachable()
    {
        need_server();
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
};

QTEST_GUILESS_MAIN(TstServidor)
#include "tst_servidor.moc"
