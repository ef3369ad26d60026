// What the window does with the group, the start parameters and the last session, without a window.
#include "base_documentos.h"
#include "caminhos.h"
#include "data_dir.h"
#include "grupo_atual.h"
#include "parametros.h"
#include "ultima_sessao.h"

#include <QDir>

namespace {

QStringList rows(const QList<LinhaDocumento> &docs)
{
    QStringList texts;
    for (const LinhaDocumento &doc : docs)
        texts << QString::number(doc.numero) + '|' + doc.loc_url;
    return texts;
}

QStringList fields(const UltimaSessao &s)
{
    return {s.codigo_entidade, s.exercicio, s.mes, s.diario};
}

} // namespace

class TstModelo : public QObject
{
    Q_OBJECT

private slots:
    void group_opens_only_a_complete_code_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("file"); // the database it opens, or empty
        QTest::newRow("two characters") << " ab "
                                        << "";
        QTest::newRow("slash") << "AB/C"
                               << "";
        QTest::newRow("colon") << "C:AB"
                               << "";
        QTest::newRow("three, typed in lower case with blanks") << " abc\t"
                                                                << "ABC_2021.db";
    }
    void group_opens_only_a_complete_code()
    {
        QFETCH(QString, typed);
        QFETCH(QString, file);
        DataDir dir;
        const GrupoAtual atual(typed, " 2021", "03 ", "05");
        const auto conn = atual.connect_db();
        QCOMPARE(bool(conn), !file.isEmpty());
        QCOMPARE(QDir(BASES_DIR).entryList({"*.db"}, QDir::Files), file.isEmpty() ? QStringList{} : QStringList{file});
        QVERIFY(atual.linhas().isEmpty());
        if (conn)
            QCOMPARE(atual.grupo().codigo, QStringLiteral("ABC"));
    }

    void group_lists_finds_and_deletes()
    {
        DataDir dir;
        const GrupoAtual atual("ABC", "2021", "03", "05");
        {
            auto conn = atual.connect_db();
            for (const Documento &doc : QList<Documento>{{7, "c"}, {5, "a"}, {5, "b"}})
                conn->insert_doc({atual.grupo(), doc.numero}, doc.loc_url);
            conn->insert_doc({{"ABC", "2021", "03", "06"}, 5}, "other journal");
        }
        const QList<LinhaDocumento> linhas = atual.linhas();
        QCOMPARE(rows(linhas), (QStringList{"5|a", "5|b", "7|c"}));
        auto conn = atual.connect_db();
        QVERIFY(atual.numero_listado(*conn, 5));
        QVERIFY(!atual.numero_listado(*conn, 6));
        // One row of the two with number 5, and only that one.
        QVERIFY(atual.apagar(*conn, linhas[1]));
        QCOMPARE(rows(atual.linhas()), (QStringList{"5|a", "7|c"}));
        QVERIFY(!atual.apagar(*conn, linhas[1]));
        QCOMPARE(rows(GrupoAtual("ABC", "2021", "03", "06").linhas()), QStringList{"5|other journal"});
    }

    void damaged_database_is_reported_by_kind()
    {
        DataDir dir;
        write_bytes(BASES_DIR + "/ABC_2021.db", QByteArray(2048, 'j'));
        try {
            GrupoAtual("ABC", "2021", "00", "00").linhas();
            QFAIL("no failure");
        } catch (const FalhaArmazem &e) {
            QCOMPARE(e.tipo(), TipoFalha::NaoEBaseDeDados);
        }
    }

    void start_parameters_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("nova");       // "code|name" to register, or empty
        QTest::addColumn<QString>("shown");      // the name shown
        QTest::addColumn<QStringList>("period"); // year, month, journal, document; "-" for none
        QTest::newRow("new entity with a name") << QStringList{"new", " Nova "} << "NEW|Nova"
                                                << "Nova" << QStringList{"-", "-", "-", "-"};
        QTest::newRow("new entity without a name") << QStringList{"NEW", ""} << "NEW|NEW"
                                                   << "NEW" << QStringList{"-", "-", "-", "-"};
        QTest::newRow("registered, another name shown") << QStringList{"abc", "Outro"} << ""
                                                        << "Outro" << QStringList{"-", "-", "-", "-"};
        QTest::newRow("registered, stored name") << QStringList{"ABC", "", "2021", " +3 ", "5", "0123"} << ""
                                                 << "Empresa" << QStringList{"2021", "03", "05", "0123"};
        QTest::newRow("year as given, empty ones absent") << QStringList{"ABC", "", " 24", "", "", ""} << ""
                                                          << "Empresa" << QStringList{" 24", "-", "-", "-"};
    }
    void start_parameters()
    {
        QFETCH(QStringList, params);
        QFETCH(QString, nova);
        QFETCH(QString, shown);
        QFETCH(QStringList, period);
        const QList<Entidade> entidades{{"ABC", "Empresa"}};
        const ParametrosInicio parametros(params);
        const auto entidade = parametros.entidade_nova(entidades);
        QCOMPARE(entidade ? entidade->codigo + '|' + entidade->nome : QString(), nova);
        QList<Entidade> depois = entidades;
        if (entidade)
            depois.append(*entidade);
        QCOMPARE(parametros.nome_mostrado(depois), shown);
        const auto text = [](const std::optional<QString> &value) { return value.value_or("-"); };
        QCOMPARE((QStringList{text(parametros.exercicio()), text(parametros.mes()), text(parametros.diario()),
                              text(parametros.documento())}),
                 period);
    }

    void month_that_is_not_a_number_fails()
    {
        const ParametrosInicio parametros({"ABC", "", "2021", "x"});
        QCOMPARE(parametros.codigo(), QStringLiteral("ABC"));
        try {
            parametros.mes();
            QFAIL("no failure");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("\"x\" não é um número inteiro."));
        }
    }

    void last_session_round_trip()
    {
        DataDir dir;
        QVERIFY(!UltimaSessao::carregar());
        const UltimaSessao fechada{"xyz", "2023", "12", "40"};
        fechada.gravar();
        const auto lida = UltimaSessao::carregar();
        QVERIFY(lida);
        QCOMPARE(fields(*lida), fields(fechada));
        QCOMPARE(lida->nome_entidade({{"ABC", "Empresa"}, {"XYZ", "Outra"}}), QStringLiteral("Outra"));
        QCOMPARE(lida->nome_entidade({{"ABC", "Empresa"}}), QString());

        write_bytes(ULTIMA_SESSAO_FILE, "{\"mes\": 3}");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, UltimaSessao::carregar());
    }
};

QTEST_GUILESS_MAIN(TstModelo)
#include "tst_modelo.moc"
