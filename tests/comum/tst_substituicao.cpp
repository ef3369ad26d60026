// SPDX-License-Identifier: GPL-3.0-or-later
// When documents move: the start of locations replaced, compared as each operating system compares paths, on real
// database files, with a file that puts the old locations back.
#include "arquivo_atual.h"
#include "base_documentos.h"
#include "caminhos.h"
#include "data_dir.h"
#include "registo_entidades.h"
#include "substituicao.h"

#include <QTest>

namespace {

// Checks the replacement of a location's start in two stages: first the string comparison alone,
// driven by a table of rows, then the whole path through databases in a data directory. The second
// test seeds documents through the helpers, builds a plan, renders its undo CSV, changes one row
// behind the plan's back, applies the plan and reads the locations back. The order matters,
// because the plan holds what it saw when it was built and applying it must respect what has
// changed since. Progress steps are collected as text, so both applying and planning can be
// checked for their fractions.
void store(const QString &codigo, const QString &exercicio, const QList<Documento> &docs)
{
    auto conn = open_entity_year_db(codigo, exercicio);
    for (const Documento &doc : docs)
        conn->insert_doc({{codigo, exercicio, "01", "02"}, doc.numero}, doc.loc_url);
}

// Rows come back in the order select_docs gives them, and the callers compare whole lists, so a
// change of order fails the test as surely as a wrong location.
QStringList locations(const QString &codigo, const QString &exercicio)
{
    QStringList locs;
    for (const Documento &doc : open_entity_year_db(codigo, exercicio)->select_docs({codigo, exercicio, "01", "02"}))
        locs << doc.loc_url;
    return locs;
}

} // namespace

// QTest columns and QFETCH carry values through the meta-type system, so the enum has to be
// declared to it, at global scope and before its first use as a column.
Q_DECLARE_METATYPE(ComparacaoCaminhos)

class TstSubstituicao : public QObject
{
    Q_OBJECT

private slots:
    void start_compared_as_the_system_compares_paths_data()
    {
        QTest::addColumn<ComparacaoCaminhos>("comparacao");
        QTest::addColumn<QString>("loc");
        QTest::addColumn<QString>("antigo");
        QTest::addColumn<QString>("novo");
        QTest::addColumn<QString>("result"); // null: unchanged
        const auto win = ComparacaoCaminhos::Windows;
        const auto exata = ComparacaoCaminhos::Exata;
        // clang-format off
        QTest::newRow("windows: other case")         << win   << "\\\\SRV\\Arquivo\\f1.pdf" << "\\\\srv\\arquivo" << "D:\\Arquivo" << "D:\\Arquivo\\f1.pdf";
        // Only the matched start is exchanged: the rest, "/f1.pdf", keeps its own slash, which is
        // why the result mixes both kinds.
        QTest::newRow("windows: slashes alike")      << win   << "//srv/arquivo/f1.pdf"     << "\\\\srv\\arquivo" << "D:\\Arquivo" << "D:\\Arquivo/f1.pdf";
        // Here the old start ends in a separator, so the new one needs its own: the rest is just
        // "a.pdf".
        QTest::newRow("windows: drive letter case")  << win   << "c:\\docs\\a.pdf"          << "C:\\Docs\\"       << "E:\\Docs\\"  << "E:\\Docs\\a.pdf";
        // The characters of "C:\Docs" do match, but the next one is "2" and not a separator, so
        // this is another folder and stays unchanged.
        QTest::newRow("windows: a longer folder")    << win   << "C:\\Docs2\\a.pdf"         << "C:\\Docs"         << "E:\\Docs"    << QString();
        QTest::newRow("windows: the whole location") << win   << "C:\\Docs"                 << "c:\\docs"         << "E:\\Docs"    << "E:\\Docs";
        QTest::newRow("exact: case counts")          << exata << "/srv/Arquivo/f1.pdf"      << "/srv/arquivo"     << "/mnt/a"      << QString();
        QTest::newRow("exact: backslash is a char")  << exata << "/srv/a\\b.pdf"            << "/srv/a/"          << "/mnt/a/"     << QString();
        // Exact comparison still accepts a backslash as the boundary after the old start, so
        // Windows locations can be replaced under it too.
        QTest::newRow("exact: a Windows path")       << exata << "\\\\srv\\arq\\1.pdf"     << "\\\\srv\\arq"     << "D:\\Arq"    << "D:\\Arq\\1.pdf";
        QTest::newRow("exact: same case")            << exata << "/srv/arquivo/f1.pdf"      << "/srv/arquivo"     << "/mnt/a"      << "/mnt/a/f1.pdf";
        QTest::newRow("a web address")               << exata << "http://velho.pt/d/1.pdf"  << "http://velho.pt/" << "https://novo.pt/" << "https://novo.pt/d/1.pdf";
        QTest::newRow("not at the start")            << win   << "X:\\C:\\Docs\\a.pdf"      << "C:\\Docs"         << "E:\\Docs"    << QString();
        // clang-format on
    }
    void start_compared_as_the_system_compares_paths()
    {
        QFETCH(ComparacaoCaminhos, comparacao);
        QFETCH(QString, loc);
        QFETCH(QString, antigo);
        QFETCH(QString, novo);
        QFETCH(QString, result);
        const auto replaced = substituir_inicio(loc, antigo, novo, comparacao);
        // A failed QCOMPARE returns from the test, so past this line the optional and the expected
        // result agree; rows expecting no change have nothing to dereference below.
        QCOMPARE(replaced.has_value(), !result.isNull());
        if (replaced)
            QCOMPARE(*replaced, result);
    }

    // One entity in all its years, or every entity; the rows changed, and the file that would put them back.
    void replacement_on_real_databases()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa, Lda"}, {"XYZ", "Outra"}});
        QDir().mkpath(dir.path("novo/faturas"));
        // The only new location with a file behind it, hence the single novos_existentes expected
        // of the plan.
        write_bytes(dir.path("novo/faturas/1.pdf"), "%PDF");
        store("ABC", "2020", {{1, "/velho/faturas/1.pdf"}, {2, "/velho/faturas/2.pdf"}, {3, "/outro/3.pdf"}});
        store("ABC", "2021", {{1, "/velho/x.pdf"}, {2, ""}});
        store("XYZ", "2020", {{1, "/velho/y.pdf"}});

        // The lower-case "abc" must find entity ABC. Three rows start with "/velho", two in 2020
        // and one in 2021; "/outro/3.pdf" and the empty location stay out.
        const PlanoSubstituicao plano =
            planear_substituicao(arquivo_atual(), "/velho", dir.path("novo"), QString("abc"), ComparacaoCaminhos::Exata);
        QCOMPARE(plano.alteracoes.size(), 3);
        QCOMPARE(plano.novos_existentes, 1);
        // The name holds a comma, so it must be quoted to remain one field. The last field is the
        // old location, the value needed to undo.
        QCOMPARE(csv_para_desfazer(plano), QByteArray("ABC,\"Empresa, Lda\",2020,01,02,1,/velho/faturas/1.pdf\r\n"
                                                     "ABC,\"Empresa, Lda\",2020,01,02,2,/velho/faturas/2.pdf\r\n"
                                                     "ABC,\"Empresa, Lda\",2021,01,02,1,/velho/x.pdf\r\n"));
        // Another program changes one of them meanwhile: that one is left as the other program left it.
        open_entity_year_db("ABC", "2020")->update_doc_location({{"ABC", "2020", "01", "02"}, 2}, "/mudado/2.pdf");
        QList<FalhaArmazem> falhas;
        QStringList passos;
        // Two fixed decimals turn each fraction into text that can be compared exactly.
        const auto contar = [&](const PassoAndamento &passo) {
            passos << QStringLiteral("%1 %2 %3").arg(passo.codigo, passo.exercicio).arg(passo.fracao, 0, 'f', 2);
        };
        // Three rows were planned but two are written: document 2 no longer holds the location the
        // plan recorded. It is skipped without counting as a failure, so falhas stays empty.
        QCOMPARE(aplicar_substituicao(arquivo_atual(), plano, Operacao::nova(), falhas, contar), 2);
        QCOMPARE(passos, (QStringList{"ABC 2020 0.00", "ABC 2021 0.50"}));
        QVERIFY(falhas.isEmpty());
        QCOMPARE(locations("ABC", "2020"),
                 (QStringList{dir.path("novo") + "/faturas/1.pdf", "/mudado/2.pdf", "/outro/3.pdf"}));
        QCOMPARE(locations("ABC", "2021"), (QStringList{dir.path("novo") + "/x.pdf", ""}));
        QCOMPARE(locations("XYZ", "2020"), QStringList{"/velho/y.pdf"});

        // Every entity an equal share of the whole, each of its years a share of the entity's.
        passos.clear();
        // With no entity given, both are visited: ABC has the first half, split over two years
        // (0.00 and 0.25), and XYZ starts at 0.50. ABC's years are still reported though they
        // yield no changes, its "/velho" locations being gone by now.
        const PlanoSubstituicao todas =
            planear_substituicao(arquivo_atual(), "/velho", "/n", std::nullopt, ComparacaoCaminhos::Exata, contar);
        QCOMPARE(passos, (QStringList{"ABC 2020 0.00", "ABC 2021 0.25", "XYZ 2020 0.50"}));
        QCOMPARE(todas.alteracoes.size(), 1);
        QCOMPARE(todas.alteracoes.first().codigo, QStringLiteral("XYZ"));
    }
};

QTEST_GUILESS_MAIN(TstSubstituicao)
#include "tst_substituicao.moc"
