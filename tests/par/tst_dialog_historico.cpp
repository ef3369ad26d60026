// SPDX-License-Identifier: GPL-3.0-or-later
// What the history dialog shows of a journal's lines: operations, their rows, the programs' names, and the
// choice of lines.
#include "dialog_historico.h"

#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

namespace {

const GrupoDocumentos grupo{QStringLiteral("ABC"), QStringLiteral("2024"), QStringLiteral("03"), QStringLiteral("01")};

// A line of the group's history, made by `operacao` at minute `minuto` of one morning (UTC).
MudancaHistorico linha(const QString &operacao, int minuto, const QString &acao, qint64 id, std::optional<qint64> antes,
                       std::optional<qint64> depois, const QString &programa = QStringLiteral("Cartulo3_PAR"))
{
    MudancaHistorico m;
    m.operacao = operacao;
    m.quando = QStringLiteral("2024-03-05T09:%1:00.000Z").arg(minuto, 2, 10, QLatin1Char('0'));
    m.utilizador = QStringLiteral("ana");
    m.computador = QStringLiteral("POSTO1");
    m.programa = programa;
    m.acao = acao;
    m.base_codigo = grupo.codigo;
    m.base_exercicio = grupo.exercicio;
    m.entidade = grupo.codigo;
    m.exercicio = grupo.exercicio;
    m.mes = grupo.mes;
    m.diario = grupo.diario;
    m.id = id;
    m.numero_antes = antes;
    m.numero_depois = depois;
    if (antes)
        m.local_antes = QStringLiteral("/a/%1.pdf").arg(*antes);
    if (depois)
        m.local_depois = QStringLiteral("/a/%1.pdf").arg(*depois);
    return m;
}

// The dialog's top lines as "program|action|before>after" (and "+N" for an operation's N rows inside it).
QStringList topo(const DialogHistorico &dialog)
{
    QStringList linhas;
    for (int i = 0; i < dialog.arvore->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = dialog.arvore->topLevelItem(i);
        linhas << item->text(3) + '|' + item->text(4) + '|' + item->text(5) + '>' + item->text(6) +
                      (item->childCount() ? QStringLiteral(" +%1").arg(item->childCount()) : QString());
    }
    return linhas;
}

QStringList filhos(const QTreeWidgetItem *item)
{
    QStringList linhas;
    for (int i = 0; i < item->childCount(); ++i)
        linhas << item->child(i)->text(4) + '|' + item->child(i)->text(5) + '>' + item->child(i)->text(6);
    return linhas;
}

} // namespace

class TstDialogHistorico : public QObject
{
    Q_OBJECT

private slots:
    // The programs are shown as the office names them; any other name as it was stored.
    void programs_are_named_as_the_office_names_them_data()
    {
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<QString>("mostrado");
        QTest::newRow("window") << "Cartulo3_PAR"
                                << "Gestão Documental";
        QTest::newRow("importer") << "Cartulo3_Silent"
                                  << "Importação";
        QTest::newRow("console") << "Cartulo3_Admin"
                                 << "Administração";
        QTest::newRow("by hand on the server") << "psql"
                                               << "psql";
    }
    void programs_are_named_as_the_office_names_them()
    {
        QFETCH(QString, guardado);
        QFETCH(QString, mostrado);
        // One line alone, and an operation of two: both say who made them.
        const QList<MudancaHistorico> mudancas{linha("a", 1, acao_novo, 1, {}, 1, guardado),
                                               linha("b", 2, acao_novo, 2, {}, 2, guardado),
                                               linha("b", 2, acao_novo, 3, {}, 3, guardado)};
        const DialogHistorico dialog(grupo, mudancas, std::nullopt);
        QCOMPARE(topo(dialog),
                 (QStringList{mostrado + "|2 documentos: 2 novos|> +2", mostrado + "|Novo|>1: /a/1.pdf"}));
    }

    // An import of many rows is one line, saying what it did in all, that opens to its rows in the order they were
    // made; the save after it stays a line of its own, above it.
    void an_operation_of_many_rows_is_one_line_that_opens_to_them()
    {
        QList<MudancaHistorico> mudancas;
        for (qint64 n = 1; n <= 500; ++n) {
            mudancas << (n <= 480 ? linha("importacao", 1, acao_novo, n, {}, n, "Cartulo3_Silent")
                                  : linha("importacao", 1, acao_alterado, n, n, n, "Cartulo3_Silent"));
        }
        mudancas << linha("gravar", 5, acao_apagado, 7, 7, {});
        const DialogHistorico dialog(grupo, mudancas, std::nullopt);
        QVERIFY(dialog.rad_diario->isChecked());
        QVERIFY(!dialog.rad_registo->isEnabled());
        QCOMPARE(topo(dialog), (QStringList{"Gestão Documental|Apagado|7: /a/7.pdf>",
                                            "Importação|500 documentos: 480 novos, 20 alterados|> +500"}));
        const QTreeWidgetItem *importacao = dialog.arvore->topLevelItem(1);
        QCOMPARE(importacao->text(1), QStringLiteral("ana"));
        QCOMPARE(importacao->text(2), QStringLiteral("POSTO1"));
        const QStringList linhas = filhos(importacao);
        QCOMPARE(linhas.first(), QStringLiteral("Novo|>1: /a/1.pdf"));
        QCOMPARE(linhas.last(), QStringLiteral("Alterado|500: /a/500.pdf>500: /a/500.pdf"));
        QCOMPARE(dialog.lbl_total->text(), QStringLiteral("501 alterações."));
    }

    // What an operation did in all, each action counted, singular or plural.
    void an_operation_says_what_it_did_data()
    {
        QTest::addColumn<QStringList>("acoes");
        QTest::addColumn<QString>("resumo");
        QTest::newRow("new ones") << QStringList{acao_novo, acao_novo, acao_novo} << "3 documentos: 3 novos";
        QTest::newRow("one of each") << QStringList{acao_apagado, acao_novo, acao_alterado}
                                     << "3 documentos: 1 novo, 1 alterado, 1 apagado";
        QTest::newRow("a deletion of two") << QStringList{acao_apagado, acao_apagado} << "2 documentos: 2 apagados";
    }
    void an_operation_says_what_it_did()
    {
        QFETCH(QStringList, acoes);
        QFETCH(QString, resumo);
        QList<MudancaHistorico> mudancas;
        for (qsizetype i = 0; i < acoes.size(); ++i) {
            const qint64 n = i + 1;
            mudancas << linha("op", 1, acoes[i], n, acoes[i] == acao_novo ? std::nullopt : std::optional(n),
                              acoes[i] == acao_apagado ? std::nullopt : std::optional(n));
        }
        const DialogHistorico dialog(grupo, mudancas, std::nullopt);
        QCOMPARE(dialog.arvore->topLevelItemCount(), 1);
        QCOMPARE(dialog.arvore->topLevelItem(0)->text(4), resumo);
    }

    // Number 27 was filed, deleted and filed again (another row), then changed: "este registo" is the row the list
    // shows, the number's story is every line of 27 in the journal, and lines of other journals never show.
    void a_row_and_the_whole_story_of_its_number()
    {
        MudancaHistorico outro_diario = linha("outro", 3, acao_novo, 30, {}, 27);
        outro_diario.diario = QStringLiteral("02");
        const QList<MudancaHistorico> mudancas{linha("primeira", 1, acao_novo, 10, {}, 27),
                                               linha("apagar", 2, acao_apagado, 10, 27, {}),
                                               outro_diario,
                                               linha("de novo", 4, acao_novo, 11, {}, 27),
                                               linha("outro numero", 5, acao_novo, 12, {}, 5),
                                               linha("alterar", 6, acao_alterado, 11, 27, 27),
                                               linha("renumerar", 7, acao_alterado, 12, 5, 27)};
        DialogHistorico dialog(grupo, mudancas, LinhaDocumento{11, 27, QStringLiteral("/a/27.pdf")});
        QCOMPARE(dialog.rad_registo->text(), QStringLiteral("Só este &registo (documento 27)"));
        QCOMPARE(dialog.rad_numero->text(), QStringLiteral("Toda a história do &número 27"));
        QVERIFY(dialog.rad_registo->isChecked());
        QCOMPARE(topo(dialog), (QStringList{"Gestão Documental|Alterado|27: /a/27.pdf>27: /a/27.pdf",
                                            "Gestão Documental|Novo|>27: /a/27.pdf"}));

        dialog.rad_numero->click();
        QCOMPARE(topo(dialog),
                 (QStringList{"Gestão Documental|Alterado|5: /a/5.pdf>27: /a/27.pdf",
                              "Gestão Documental|Alterado|27: /a/27.pdf>27: /a/27.pdf",
                              "Gestão Documental|Novo|>27: /a/27.pdf", "Gestão Documental|Apagado|27: /a/27.pdf>",
                              "Gestão Documental|Novo|>27: /a/27.pdf"}));
        QCOMPARE(dialog.lbl_total->text(), QStringLiteral("5 alterações."));

        dialog.rad_diario->click();
        QCOMPARE(dialog.arvore->topLevelItemCount(), 6);
    }
};

QTEST_MAIN(TstDialogHistorico)
#include "tst_dialog_historico.moc"
