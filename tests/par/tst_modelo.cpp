// SPDX-License-Identifier: GPL-3.0-or-later
// What the window does with the group, the start parameters and the last session, without a window.
#include "base_documentos.h"
#include "caminhos.h"
#include "data_dir.h"
#include "grupo_atual.h"
#include "parametros.h"
#include "seletores.h"
#include "ultima_sessao.h"

#include <QDir>

namespace {

// Each row becomes number|location, in the order given and without sorting, so one comparison
// checks the contents, the duplicates and the order that linhas() returned. Number 5 at "a" gives
// "5|a".
QStringList rows(const QList<LinhaDocumento> &docs)
{
    QStringList texts;
    for (const LinhaDocumento &doc : docs)
        texts << QString::number(doc.numero) + '|' + doc.loc_url;
    return texts;
}

// The order is fixed as code, year, month, journal, so two sessions compare field by field as
// plain lists.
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
        QTest::addColumn<QString>("file"); // the database its first document makes, or empty
        // Four characters as typed, but two once the blanks are cut: the length that counts is the
        // trimmed one.
        QTest::newRow("two characters") << " ab "
                                        << "";
        // This and the colon row have four characters, so it is the separator that refuses them
        // and not the length.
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
        // The year and month carry blanks on purpose: the file expected below is ABC_2021.db, so
        // the blank before 2021 must not reach its name.
        const GrupoAtual atual(typed, " 2021", "03 ", "05");
        const auto conn = atual.connect_db();
        // A refused code gives an empty connection and does not throw; the list read next is then
        // simply empty.
        QCOMPARE(bool(conn), !file.isEmpty());
        // Opening and reading make nothing; the first document does.
        QVERIFY(atual.linhas().isEmpty());
        QCOMPARE(QDir(BASES_DIR).entryList({"*.db"}, QDir::Files), QStringList{});
        if (conn) {
            QCOMPARE(atual.grupo().codigo, QStringLiteral("ABC"));
            conn->insert_doc({atual.grupo(), 1}, "/a/1.pdf");
            QCOMPARE(QDir(BASES_DIR).entryList({"*.db"}, QDir::Files), QStringList{file});
        }
    }

    // The year list: the usual years and those that hold documents; a file left empty (by an older version that
    // made one for every year looked at) adds none, an unreadable one does (opening it then says why).
    void years_listed_are_those_with_documents()
    {
        DataDir dir;
        open_entity_year_db("ABC", "1999")->insert_doc({{"ABC", "1999", "01", "01"}, 1}, "/a/1.pdf");
        open_entity_year_db("ABC", "1998");
        // A file that has bytes but is no database, unlike the one for 1998, which was opened and
        // got no document.
        write_bytes(BASES_DIR + "/ABC_1997.db", QByteArray(2048, 'j'));
        open_entity_year_db("XYZ", "1996")->insert_doc({{"XYZ", "1996", "01", "01"}, 1}, "/a/1.pdf");
        // The code is given in lower case and still finds the ABC files. 1996 belongs to XYZ and
        // stays out, 1998 holds nothing, and the found years are merged with the usual ones in
        // ascending order.
        QCOMPARE(anos_da_entidade("abc", {"2020", "2021"}), (QStringList{"1997", "1999", "2020", "2021"}));
    }

    void group_lists_finds_and_deletes()
    {
        DataDir dir;
        const GrupoAtual atual("ABC", "2021", "03", "05");
        {
            // The inner block drops this connection before the list is read, so linhas() has to
            // find the rows through its own access to the database.
            auto conn = atual.connect_db();
            // Number 7 goes in first, so getting 5, 5, 7 back shows that the list is ordered by
            // number. The two rows with 5 differ just in their location.
            for (const Documento &doc : QList<Documento>{{7, "c"}, {5, "a"}, {5, "b"}})
                conn->insert_doc({atual.grupo(), doc.numero}, doc.loc_url);
            // Same entity and year, another journal: it must stay out of the list for journal 05
            // and survive the deletion, which the last line of the test checks.
            conn->insert_doc({{"ABC", "2021", "03", "06"}, 5}, "other journal");
        }
        const QList<LinhaDocumento> linhas = atual.linhas();
        QCOMPARE(rows(linhas), (QStringList{"5|a", "5|b", "7|c"}));
        auto conn = atual.connect_db();
        QVERIFY(atual.numero_listado(*conn, 5));
        QVERIFY(!atual.numero_listado(*conn, 6));
        // One row of the two with number 5, and only that one.
        QCOMPARE(atual.apagar(*conn, linhas[1]).estado, ResultadoRemocao::Estado::Apagado);
        QCOMPARE(rows(atual.linhas()), (QStringList{"5|a", "7|c"}));
        // linhas[1] is the copy of "5|b" taken before the deletion. Deleting it again must answer
        // Desaparecido and leave "5|a" alone, though it has the same number.
        QCOMPARE(atual.apagar(*conn, linhas[1]).estado, ResultadoRemocao::Estado::Desaparecido);
        QCOMPARE(rows(GrupoAtual("ABC", "2021", "03", "06").linhas()), QStringList{"5|other journal"});
    }

    void damaged_database_is_reported_by_kind()
    {
        DataDir dir;
        write_bytes(BASES_DIR + "/ABC_2021.db", QByteArray(2048, 'j'));
        try {
            // Here the failure comes out of linhas() as an exception. QFAIL leaves the slot at
            // once, so a list that reads without failing cannot pass the test.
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
        // An empty name falls back to the code in upper case, both for what is registered and for
        // what is shown.
        QTest::newRow("new entity without a name") << QStringList{"NEW", ""} << "NEW|NEW"
                                                   << "NEW" << QStringList{"-", "-", "-", "-"};
        // A registered code yields nothing to register, yet the name given on the start line is
        // shown in place of the stored "Empresa".
        QTest::newRow("registered, another name shown") << QStringList{"abc", "Outro"} << ""
                                                        << "Outro" << QStringList{"-", "-", "-", "-"};
        // Month and journal are read as numbers and written with two digits, so " +3 " gives "03"
        // and "5" gives "05". The document stays text and keeps its leading zero.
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
        // The name is looked up in the list as it stands after registering, so a new entity is
        // found there too.
        QList<Entidade> depois = entidades;
        if (entidade)
            depois.append(*entidade);
        QCOMPARE(parametros.nome_mostrado(depois), shown);
        // An absent value turns into "-", which keeps it apart from a value that is present but
        // empty.
        const auto text = [](const std::optional<QString> &value) { return value.value_or("-"); };
        QCOMPARE((QStringList{text(parametros.exercicio()), text(parametros.mes()), text(parametros.diario()),
                              text(parametros.documento())}),
                 period);
    }

    void month_that_is_not_a_number_fails()
    {
        // Building the parameters and asking for the code must not fail on the bad month; the
        // conversion happens when mes() is called. This lets the entity be handled before the
        // error comes up.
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
        // With no file there is no session, which is an empty result and not an error.
        QVERIFY(!UltimaSessao::carregar());
        const UltimaSessao fechada{"xyz", "2023", "12", "40"};
        fechada.gravar();
        const auto lida = UltimaSessao::carregar();
        QVERIFY(lida);
        QCOMPARE(fields(*lida), fields(fechada));
        // The session keeps "xyz" as written and the lookup finds XYZ whatever the case. A code
        // that is not in the list gives an empty name.
        QCOMPARE(lida->nome_entidade({{"ABC", "Empresa"}, {"XYZ", "Outra"}}), QStringLiteral("Outra"));
        QCOMPARE(lida->nome_entidade({{"ABC", "Empresa"}}), QString());

        // Valid JSON, but the month is a number and not text: loading throws, so a damaged session
        // is told apart from none.
        write_bytes(ULTIMA_SESSAO_FILE, "{\"mes\": 3}");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, UltimaSessao::carregar());
    }
};

QTEST_GUILESS_MAIN(TstModelo)
#include "tst_modelo.moc"
