// SPDX-License-Identifier: GPL-3.0-or-later
#include "arquivo_atual.h"
#include "dialog_documento.h"
#include "dialog_espera.h"
#include "dialog_historico.h"
#include "folhario_fixture.h"
#include "ligacao.h"
#include "lote_documentos.h"
#include "modo_diario.h"
#include "noutra_thread.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// Counts the events of one type a widget receives.
class EventCounter : public QObject
{
public:
    // Installs itself as a filter on the widget without taking a parent, so it counts for as long
    // as it lives. `count` is a plain pointer and must outlive the counter.
    EventCounter(QWidget *widget, QEvent::Type type, int *count) : type(type), count(count)
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == type)
            ++*count;
        // False lets the event go on to the widget: a counted paint is still painted.
        return false;
    }

private:
    QEvent::Type type;
    int *count;
};

// The group the tests file into: entity ABC, year 2020, month 00, diary 00. Code here that opens
// the database itself names the same entity and year, so its file is ABC_2020.db; changing one
// without the other makes the checks look at another file.
const GrupoDocumentos abc{"ABC", "2020", "00", "00"};

// What the dialog did with one submission: the warning it showed, if any, and whether it closed.
struct Submission
{
    // Holds whichever message box came during the save, a question as well as a warning; `shown`
    // stays false when none came.
    BoxSeen warning;
    bool closed = false;
    // The code given by QDialog::finished. The start value -1 is neither Rejected (0) nor Accepted
    // (1), so it marks a dialog that has not finished.
    int result = -1;
    QString fields;
};

// Fills the next document dialog, presses Gravar, answers a box if one comes (a warning with Ok, a question with
// `answer`), then cancels a dialog that stayed open, recording what happened and what the fields held then.
void submit_next_dialog(Submission *out, const QString &num, const QString &loc,
                        QMessageBox::StandardButton answer = QMessageBox::Ok)
{
    // Captures by copy because the handler runs after this function has returned, once the caller
    // presses the button that opens the dialog. `out` is copied as a pointer, so the caller's
    // Submission must live until that dialog has closed.
    on_next_modal<DialogDocumento>([=](DialogDocumento *dialog) {
        dialog->txt_num->setText(num);
        dialog->txt_loc->setText(loc);
        // Armed before Gravar is pressed: the box runs its own event loop inside click(), so
        // nothing after the click could answer it.
        answer_next_box(&out->warning, answer);
        QObject::connect(dialog, &QDialog::finished, dialog, [out](int result) { out->result = result; });
        dialog->btn_gravar->click();
        // click() returns when the attempt to save is over, any box included. A hidden dialog
        // accepted the document; a visible one refused it.
        out->closed = !dialog->isVisible();
        out->fields = dialog->txt_num->text() + '|' + dialog->txt_loc->text();
        // Without this the dialog's modal loop would go on, and the caller's click() on the
        // window's button would not return.
        if (!out->closed)
            dialog->btn_cancelar->click();
    });
}

// Opens the URL handed to the desktop's web browser or file opener in a list instead.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Registers the `open` slot for each listed scheme. Qt calls it by name with the URL, so it
    // has to stay a slot that takes a QUrl, and the name in the string has to match.
    UrlCatcher()
    {
        for (const char *scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // URL handlers belong to the whole process and refer to this object. They are removed here so
    // that a later test does not send a URL to a destroyed catcher.
    ~UrlCatcher() override
    {
        for (const char *scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // In the order the URLs arrived, so a test can check both that one came and that no second one
    // did.
    QList<QUrl> opened;

private:
    // A scheme missing from this list would still reach the real desktop during a test.
    static constexpr const char *schemes[] = {"http", "https", "file", "mailto", "ftp"};

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// Stores the entity and then the rows before the window opens, so that the window finds them when
// it first loads. Callers create their DataDir beforehand and declare it above the window, which
// is therefore destroyed before the folder is.
std::unique_ptr<Folhario> window_with(const QList<Documento> &docs)
{
    save_entidades({{"ABC", "Empresa"}});
    store_rows(abc, docs);
    return open_window();
}

// The history's last `n` changes as "program action number:location>number:location", oldest first.
QStringList ultimas_mudancas(qsizetype n)
{
    const QList<MudancaHistorico> todas = noutra_thread([] { return arquivo_atual().historico({}).mudancas; });
    QStringList linhas;
    // The lower bound of 0 makes a request for more changes than exist give the whole list: with 2
    // changes and n = 3 it starts at 0, not at -1.
    for (const MudancaHistorico &m : todas.mid(std::max<qsizetype>(0, todas.size() - n))) {
        // One side of a change. A side without a number becomes an empty text, so a new row reads
        // ">8:d" and a deleted one "8:d>".
        const auto lado = [](const std::optional<qint64> &numero, const QString &loc) {
            return numero ? QStringLiteral("%1:%2").arg(*numero).arg(loc) : QString();
        };
        linhas << QStringLiteral("%1 %2 %3>%4")
                      .arg(m.programa, m.acao, lado(m.numero_antes, m.local_antes),
                           lado(m.numero_depois, m.local_depois));
        // Closes the gap an empty part would leave between two spaces. It works on the whole line,
        // so two spaces inside a location would be narrowed to one as well.
        linhas.last().replace(QStringLiteral("  "), QStringLiteral(" "));
    }
    return linhas;
}

// How many operations the history's last `n` changes belong to.
qsizetype ultima_operacao(qsizetype n)
{
    const QList<MudancaHistorico> todas = noutra_thread([] { return arquivo_atual().historico({}).mudancas; });
    // Changes made together carry the same operation value and fall together in the set, so a
    // result of 1 means that the `n` changes were stored as one operation.
    QSet<QString> operacoes;
    for (const MudancaHistorico &m : todas.mid(todas.size() - n))
        operacoes.insert(m.operacao);
    return operacoes.size();
}

} // namespace

// Qt Test runs the private slots in turn; a slot ending in _data supplies the rows for the slot of
// the same name. The usual shape of a test is to arm a handler for the next modal dialog, press
// the button that opens it, and then compare the stored rows and the listed rows. The handler has
// to come first because the press returns only after the dialog has closed.
class TstDocumentos : public QObject
{
    Q_OBJECT

    QTemporaryDir pasta_inicial;

private slots:
    void initTestCase()
    {
        // With Qt's own dialogs the file picker is made of widgets, so the handlers can find it
        // and type into its "fileNameEdit" box. A native picker would offer neither.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // The user's settings (the folder last used) go to a place of the tests' own.
        QStandardPaths::setTestModeEnabled(true);
        // The organization and application names select the store a default QSettings opens, so
        // they are set before the first one is created below.
        QCoreApplication::setOrganizationName("Cartulo");
        QCoreApplication::setApplicationName("tst_documentos");
        // Test settings stay on disk between runs; a folder remembered by an earlier run would
        // otherwise still be there.
        QSettings().clear();
        // Pickers start in a folder of the tests' own, not in the user's documents.
        lembrar_pasta_de_documentos(pasta_inicial.filePath("x.pdf"));
    }
    // Runs after each test function, and after each data row of one that has rows.
    void cleanup()
    {
        // A handler whose dialog did not come would otherwise seize the first matching dialog of
        // the next test.
        drop_pending_modal_helpers();
        // A dialog left open would block the input of the next test's window, so it is reported
        // against the test that left it.
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Builds the dialog directly, with no window behind it. The row passed last supplies the
    // starting texts; the tests of a new document pass std::nullopt there.
    void dialog_layout()
    {
        DataDir dir;
        auto conn = open_entity_year_db("ABC", "2020");
        DialogDocumento dialog(*conn, "ABC", "2020", "00", "00", LinhaDocumento{0, 12, "C:/x.pdf"});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Documento"));
        QCOMPARE(dialog.size(), QSize(500, 200));
        QCOMPARE(dialog.txt_num->text(), QStringLiteral("12"));
        QCOMPARE(dialog.txt_loc->text(), QStringLiteral("C:/x.pdf"));
        QCOMPARE(dialog.txt_loc->placeholderText(), QStringLiteral("Caminho local ou URL"));
        QCOMPARE(dialog.btn_escolher->width(), 35);
        const QList<QAbstractButton *> buttons{dialog.btn_escolher, dialog.btn_gravar, dialog.btn_cancelar};
        QCOMPARE(shown_texts(buttons), (QStringList{"...", "Gravar", "Cancelar"}));
        // When two buttons share a letter, Qt treats Alt with that letter as ambiguous and moves
        // the focus instead of pressing a button.
        QVERIFY(distinct_mnemonics(buttons));
    }

    // Covers the trimming of both fields: the number loses its blanks and leading zeros, " 000123
    // " becoming 123, and the location loses its outer blanks but keeps the one inside "fatura
    // 1.pdf".
    void new_document_is_stored_and_listed()
    {
        DataDir dir;
        auto w = window_with({{5, "five"}});
        Submission s;
        submit_next_dialog(&s, " 000123 ", "  C:/Docs/fatura 1.pdf ");
        w->btn_novo()->click();
        QVERIFY(s.closed);
        QVERIFY(!s.warning.shown);
        // The stored rows are checked apart from the listed ones, so a save that does not reload
        // the list fails on the second line and not on this one.
        QCOMPARE(stored_rows(abc), (QStringList{"5|five", "123|C:/Docs/fatura 1.pdf"}));
        QCOMPARE(table_rows(w->tabela()), (QStringList{"5|five", "123|C:/Docs/fatura 1.pdf"}));
    }

    // Rows with an empty `warning` are numbers that must be accepted; the others must be refused
    // with exactly that text. The three texts separate nothing typed, something other than digits,
    // and digits outside the range.
    void number_is_checked_before_storing_data()
    {
        QTest::addColumn<QString>("num");
        QTest::addColumn<QString>("warning"); // empty: stored as `stored`
        QTest::addColumn<QString>("stored");
        const QString required = "O número do documento é obrigatório.";
        const QString digits = "O número do documento tem de ser numérico (apenas dígitos).";
        const QString range = "O número do documento tem de estar entre 1 e 999999.";
        QTest::newRow("leading zeros") << "000123"
                                       << ""
                                       << "123";
        // The character after 42 is a no-break space, which has to be trimmed like an ordinary
        // blank.
        QTest::newRow("blanks around") << "  42\u00A0"
                                       << ""
                                       << "42";
        // Digits from another part of Unicode count by their value, so these two are stored as the
        // plain number 12.
        QTest::newRow("full-width digits") << "１２"
                                           << ""
                                           << "12";
        QTest::newRow("largest") << "999999"
                                 << ""
                                 << "999999";
        QTest::newRow("empty") << "" << required << "";
        // Blanks are trimmed before the check, so this is a missing number and not one with wrong
        // characters.
        QTest::newRow("only blanks") << "   " << required << "";
        QTest::newRow("letter") << "12a" << digits << "";
        QTest::newRow("sign") << "-5" << digits << "";
        // Only outer blanks are forgiven: "1 2" is refused and not joined into 12.
        QTest::newRow("inner blank") << "1 2" << digits << "";
        // Zero is made of digits, so it passes the check on characters and fails on the range,
        // whose limits 1 and 999999 are both allowed.
        QTest::newRow("zero") << "0" << range << "";
        QTest::newRow("1000000") << "1000000" << range << "";
        // Too long for a 64-bit integer. It must still get the range message, so a failed
        // conversion may be taken neither for a wrong character nor for some wrapped value.
        QTest::newRow("beyond any integer") << "99999999999999999999999" << range << "";
    }
    // Each data row gets its own folder and an empty group, so no question about a repeated number
    // can come up and the box seen can only be about the number's form.
    void number_is_checked_before_storing()
    {
        QFETCH(QString, num);
        QFETCH(QString, warning);
        QFETCH(QString, stored);
        DataDir dir;
        auto w = window_with({});
        Submission s;
        submit_next_dialog(&s, num, "loc");
        w->btn_novo()->click();
        if (warning.isEmpty()) {
            QVERIFY(s.closed);
            QCOMPARE(stored_rows(abc), QStringList{stored + "|loc"});
        } else {
            QVERIFY(s.warning.shown);
            QCOMPARE(s.warning.title, QStringLiteral("Aviso"));
            QCOMPARE(s.warning.text, warning);
            QVERIFY(!s.closed); // the dialog stayed open with what was typed
            // A refusal must leave the database as it was, not just keep the dialog open.
            QVERIFY(stored_rows(abc).isEmpty());
        }
    }

    // A NUL in a location (pasted from somewhere) is refused as the server would refuse it, on the files too.
    void location_with_a_nul_is_refused()
    {
        DataDir dir;
        auto w = window_with({});
        Submission s;
        // The NUL stands between two readable halves. Read as a C string the location would end at
        // "C:\antes", so it has to be refused whole and not stored cut short.
        submit_next_dialog(&s, "7", QStringLiteral("C:\\antes") + QChar(0) + QStringLiteral("depois.pdf"));
        w->btn_novo()->click();
        QVERIFY(s.warning.shown);
        QCOMPARE(s.warning.text,
                 QStringLiteral("A localização contém um carácter nulo, que nenhum caminho nem endereço pode ter."));
        QVERIFY(!s.closed);
        QVERIFY(stored_rows(abc).isEmpty());
    }

    // A location of blanks is allowed. It is trimmed to nothing and stored as text of length zero,
    // not as NULL.
    void empty_location_is_stored_as_empty_text()
    {
        DataDir dir;
        auto w = window_with({});
        Submission s;
        submit_next_dialog(&s, "7", "   ");
        w->btn_novo()->click();
        SQLite::Database db((BASES_DIR + "/ABC_2020.db").toStdString());
        // SQL quote() tells the two cases apart: it gives '' for an empty text and NULL for a
        // missing value, which could look alike in a listing.
        QCOMPARE(db.execAndGet("SELECT quote(loc_url) FROM documentos").getString(), std::string("''"));
    }

    // Numbers may repeat once the person agrees: both submissions answer the question with Yes.
    void duplicate_numbers_give_two_rows()
    {
        DataDir dir;
        auto w = window_with({{5, "first"}, {8, "eight"}});
        Submission add;
        submit_next_dialog(&add, "5", "second", QMessageBox::Yes);
        w->btn_novo()->click();
        QCOMPARE(table_rows(w->tabela()), (QStringList{"5|first", "5|second", "8|eight"}));

        // Renumbering 8 to 5 leaves three rows numbered 5.
        w->tabela()->setCurrentCell(2, 0);
        Submission change;
        submit_next_dialog(&change, "5", "eight moved", QMessageBox::Yes);
        w->btn_alterar()->click();
        QVERIFY(change.closed);
        // Rows with the same number follow the order in which they were first stored, not the
        // order of the last change: "eight moved" was stored before "second", so it comes before
        // it although it became a 5 later.
        QCOMPARE(stored_rows(abc), (QStringList{"5|first", "5|eight moved", "5|second"}));
    }

    // Each row gives a number to type and whether it must raise the question. `after_yes` is the
    // content expected once the save goes through, whether or not it was asked.
    void number_already_listed_asks_first_data()
    {
        QTest::addColumn<int>("row"); // the row changed, or -1 for a new document
        QTest::addColumn<QString>("num");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QStringList>("after_yes");
        QTest::newRow("new") << -1 << "5" << true << QStringList{"5|five", "5|typed", "8|eight"};
        // The comparison is by value, so "005" meets the stored 5.
        QTest::newRow("new with leading zeros") << -1 << "005" << true << QStringList{"5|five", "5|typed", "8|eight"};
        QTest::newRow("change to another listed number") << 1 << "5" << true << QStringList{"5|five", "5|typed"};
        // The row being changed does not count as a duplicate of itself; otherwise each change of
        // a location would raise the question.
        QTest::newRow("change keeping its number") << 1 << "8" << false << QStringList{"5|five", "8|typed"};
        QTest::newRow("new with a free number") << -1 << "6" << false << QStringList{"5|five", "6|typed", "8|eight"};
    }
    void number_already_listed_asks_first()
    {
        QFETCH(int, row);
        QFETCH(QString, num);
        QFETCH(bool, asked);
        QFETCH(QStringList, after_yes);
        DataDir dir;
        auto w = window_with({{5, "five"}, {8, "eight"}});
        // Row -1 stands for a new document. The current cell is then set to row 0 by the max
        // below, which has no bearing on Novo.
        QPushButton *button = row < 0 ? w->btn_novo() : w->btn_alterar();
        w->tabela()->setCurrentCell(std::max(row, 0), 0);

        Submission no;
        // First pass, answered with No: the dialog must stay open with the typed text, and nothing
        // may be stored.
        submit_next_dialog(&no, num, "typed", QMessageBox::No);
        button->click();
        QCOMPARE(no.warning.shown, asked);
        if (asked) {
            QCOMPARE(no.warning.title, QStringLiteral("Confirmação"));
            QCOMPARE(no.warning.text, QStringLiteral("Já existe o documento 5 neste diário. "
                                                     "Gravar outro com o mesmo número?"));
            // With No as the default, an Enter pressed by habit does not file a second document
            // under the number.
            QCOMPARE(no.warning.default_button, QMessageBox::No);
            QVERIFY(!no.closed);
            // The field keeps what was typed, "005" included; it is not rewritten as the number it
            // stands for.
            QCOMPARE(no.fields, num + "|typed");
            QCOMPARE(stored_rows(abc), (QStringList{"5|five", "8|eight"}));
        } else {
            // With no question to answer, the first submission has already stored the document. A
            // second pass would file it again, so the test ends here.
            QVERIFY(no.closed);
            QCOMPARE(stored_rows(abc), after_yes);
            return;
        }

        // Second pass, on rows the refused save left untouched, so the result can be compared with
        // the same starting point.
        Submission yes;
        submit_next_dialog(&yes, num, "typed", QMessageBox::Yes);
        button->click();
        QVERIFY(yes.closed);
        QCOMPARE(stored_rows(abc), after_yes);
    }

    void change_dialog_starts_with_the_row_and_updates_it()
    {
        DataDir dir;
        auto w = window_with({{5, "five"}, {6, " spaced "}});
        // The current cell is in the location column: the command goes by the row, whichever
        // column is current.
        w->tabela()->setCurrentCell(1, 1);
        QString shown_num, shown_loc;
        on_next_modal<DialogDocumento>([&](DialogDocumento *dialog) {
            shown_num = dialog->txt_num->text();
            shown_loc = dialog->txt_loc->text();
            // Only the number is edited, so what happens to the location comes from the save
            // alone.
            dialog->txt_num->setText("60");
            dialog->btn_gravar->click();
        });
        w->btn_alterar()->click();
        QCOMPARE(shown_num, QStringLiteral("6"));
        QCOMPARE(shown_loc, QStringLiteral(" spaced "));
        // The field shows the stored text as it is, blanks included, and saving trims it: " spaced
        // " comes back as "spaced" although nobody touched it.
        QCOMPARE(stored_rows(abc), (QStringList{"5|five", "60|spaced"}));
        // The save is one change in the history, with what the row held before.
        QCOMPARE(ultimas_mudancas(1), QStringList{"tst_documentos alterado 6: spaced >60:spaced"});
        QCOMPARE(table_rows(w->tabela()), (QStringList{"5|five", "60|spaced"}));
    }

    // "Histórico" shows the changes of the current row, and of the whole group, newest first, one line per
    // operation.
    void the_history_of_the_row_and_of_the_group()
    {
        DataDir dir;
        auto w = window_with({{5, "five"}, {6, "six"}});
        // Row 1 is document 6. Changing it gives that row two entries, its creation and this
        // change, while document 5 has its creation alone.
        w->tabela()->setCurrentCell(1, 0);
        on_next_modal<DialogDocumento>([&](DialogDocumento *dialog) {
            dialog->txt_loc->setText("seis");
            dialog->btn_gravar->click();
        });
        w->btn_alterar()->click();
        QCOMPARE(w->btn_historico()->text(), QStringLiteral("&Histórico"));
        QStringList do_documento, do_grupo;
        QString titulo, escolha, total;
        // Flattens the tree into one text per top-level line: the action (column 4), the state
        // before (5), the state after (6) and the program (3). A line with children ends in their
        // count, so an operation on two rows ends in " +2".
        const auto linhas = [](QTreeWidget *arvore) {
            QStringList linhas;
            for (int row = 0; row < arvore->topLevelItemCount(); ++row) {
                const QTreeWidgetItem *item = arvore->topLevelItem(row);
                linhas << item->text(4) + ' ' + item->text(5) + '>' + item->text(6) + ' ' + item->text(3) +
                              (item->childCount() ? QStringLiteral(" +%1").arg(item->childCount()) : QString());
            }
            return linhas;
        };
        on_next_modal<DialogHistorico>([&](DialogHistorico *dialog) {
            titulo = dialog->windowTitle();
            // Left empty unless the choice for the current row is the one checked at the start, so
            // the comparison below also proves which choice the dialog opens on.
            escolha = dialog->rad_registo->isChecked() ? dialog->rad_registo->text() : QString();
            do_documento = linhas(dialog->arvore);
            total = dialog->lbl_total->text();
            // The tree is read straight after this click, so the switch to the whole group has to
            // have refilled it by the time click() returns.
            dialog->rad_diario->click();
            do_grupo = linhas(dialog->arvore);
            dialog->btn_fechar->click();
        });
        w->btn_historico()->click();
        QCOMPARE(titulo, QStringLiteral("Histórico"));
        QCOMPARE(escolha, QStringLiteral("Só este &registo (documento 6)"));
        QCOMPARE(do_documento, (QStringList{"Alterado 6: six>6: seis tst_documentos", "Novo >6: six tst_documentos"}));
        // Read before the switch to the group, so it counts the two changes of document 6 alone.
        QCOMPARE(total, QStringLiteral("2 alterações."));
        // The two rows the list was filled with were stored together, and read as one operation.
        QCOMPARE(do_grupo,
                 (QStringList{"Alterado 6: six>6: seis tst_documentos", "2 documentos: 2 novos > tst_documentos +2"}));
    }

    void cancelling_leaves_the_table_unreloaded()
    {
        DataDir dir;
        auto w = window_with({{5, "five"}});
        // Another program adds a row meanwhile; a cancelled dialog does not reload, so it is not listed yet.
        store_rows(abc, {{6, "six"}});
        for (QPushButton *button : {w->btn_novo(), w->btn_alterar()}) {
            w->tabela()->setCurrentCell(0, 0);
            bool cancelled = false;
            on_next_modal<DialogDocumento>([&](DialogDocumento *dialog) {
                dialog->txt_num->setText("99");
                dialog->btn_cancelar->click();
                // Proves that the dialog did open. Without the flag, a button that did nothing
                // would pass the check on the unchanged list.
                cancelled = true;
            });
            button->click();
            QVERIFY(cancelled);
            QCOMPARE(table_rows(w->tabela()), QStringList{"5|five"});
        }
        // The stored rows hold the 6 added from outside and no 99: cancelling stored nothing in
        // either round.
        QCOMPARE(stored_rows(abc), (QStringList{"5|five", "6|six"}));
    }

    void commands_need_a_current_row()
    {
        DataDir dir;
        auto w = window_with({{5, "five"}});
        // Takes away the current row, which the window might have set when it opened.
        w->tabela()->setCurrentCell(-1, -1);
        // Novo is left out because it needs no row to act on.
        for (QPushButton *button : {w->btn_alterar(), w->btn_apagar(), w->btn_ver()}) {
            BoxSeen box;
            answer_next_box(&box);
            button->click();
            QVERIFY(box.shown);
            QCOMPARE(box.title, QStringLiteral("Aviso"));
            QCOMPARE(box.text, QStringLiteral("Selecione um documento."));
        }
    }

    void commands_act_on_the_row_the_keys_moved_to()
    {
        // A row clicked, then Ctrl+End: the last row is the one marked, and every command acts on it alone.
        DataDir dir;
        auto w = window_with({{5, "five"}, {7, "seven"}, {9, "nine"}});
        reactivate(w.get());
        QTest::mouseClick(w->tabela()->viewport(), Qt::LeftButton, {},
                          w->tabela()->visualRect(w->tabela()->model()->index(0, 1)).center());
        QTest::keyClick(w->tabela(), Qt::Key_End, Qt::ControlModifier);
        // In an extended selection Qt by default moves the current row with Ctrl held and leaves
        // the selection behind. That would give row 0 selected and row 2 current, and a deletion
        // could then take a row other than the one the keys reached.
        QCOMPARE(w->tabela()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(w->tabela()->selectionModel()->selectedRows().first().row(), 2);

        BoxSeen box;
        // Answered with No so that the three rows are still there for the steps that follow.
        answer_next_box(&box, QMessageBox::No);
        QTest::keyClick(w->tabela(), Qt::Key_Delete);
        QCOMPARE(box.text, QStringLiteral("Apagar documento 9?"));

        QString shown;
        on_next_modal<DialogDocumento>([&](DialogDocumento *d) {
            shown = d->txt_num->text();
            d->reject();
        });
        // A modal dialog has just closed, so the window is made active again before it gets more
        // keys.
        reactivate(w.get());
        QTest::keyClick(w->tabela(), Qt::Key_Return);
        QCOMPARE(shown, QStringLiteral("9"));

        // Ctrl+Home back up: the first row alone.
        reactivate(w.get());
        QTest::keyClick(w->tabela(), Qt::Key_Home, Qt::ControlModifier);
        // The same BoxSeen is used again; its text is replaced by that of the new question, which
        // must now name document 5.
        answer_next_box(&box, QMessageBox::No);
        QTest::keyClick(w->tabela(), Qt::Key_Delete);
        QCOMPARE(box.text, QStringLiteral("Apagar documento 5?"));
        QCOMPARE(stored_rows(abc), (QStringList{"5|five", "7|seven", "9|nine"}));
    }

    void deleting_asks_first()
    {
        DataDir dir;
        // Two rows share the number 5, so a deletion made by number and not by row would show in
        // the last check.
        auto w = window_with({{5, "a"}, {5, "b"}, {7, "c"}});
        w->tabela()->setCurrentCell(0, 0);
        BoxSeen no;
        answer_next_box(&no, QMessageBox::No);
        w->btn_apagar()->click();
        QCOMPARE(no.title, QStringLiteral("Confirmação"));
        QCOMPARE(no.text, QStringLiteral("Apagar documento 5?"));
        QCOMPARE(no.default_button, QMessageBox::No);
        QCOMPARE(stored_rows(abc).size(), 3);

        BoxSeen escaped;
        on_next_modal<QMessageBox>([&](QMessageBox *box) {
            escaped.shown = true;
            // Escape must count as No: the box closes and the three rows stay.
            QTest::keyClick(box, Qt::Key_Escape);
        });
        w->btn_apagar()->click();
        QVERIFY(escaped.shown);
        QCOMPARE(stored_rows(abc).size(), 3);

        // Only the row chosen goes, not the other row with its number.
        BoxSeen yes;
        answer_next_box(&yes, QMessageBox::Yes);
        w->btn_apagar()->click();
        QCOMPARE(stored_rows(abc), (QStringList{"5|b", "7|c"}));
        QCOMPARE(table_rows(w->tabela()), (QStringList{"5|b", "7|c"}));
    }

    // Another program holds the database while rows are deleted, or a deletion is undone: Cancelar in the wait
    // changes nothing, and the window's note says so (and still offers the undo).
    void a_cancelled_wait_to_delete_or_undo_says_so()
    {
        DataDir dir;
        auto w = window_with({{5, "five"}, {6, "six"}});
        // Two rows are selected so that the question, and what is put back later, concern more
        // than the current row.
        w->tabela()->selectAll();
        SQLite::Database other((BASES_DIR + "/ABC_2020.db").toStdString(), SQLite::OPEN_READWRITE);
        // BEGIN IMMEDIATE takes the write lock at once: other connections cannot write until the
        // transaction ends, so the deletion has to wait.
        other.exec("BEGIN IMMEDIATE");
        BoxSeen question;
        on_next_modal<QMessageBox>([&](QMessageBox *box) {
            question.text = box->text();
            // Armed inside the question's handler and before Yes is pressed, because the deletion,
            // and with it the wait, starts from that press.
            on_next_modal<DialogEspera>([](DialogEspera *espera) { espera->btn_cancelar->click(); });
            box->button(QMessageBox::Yes)->click();
        });
        w->btn_apagar()->click();
        // Frees the lock before the checks, and before the real deletion further down.
        other.exec("ROLLBACK");
        QCOMPARE(question.text, QStringLiteral("Apagar 2 documentos?"));
        QCOMPARE(w->lbl_aviso()->text(), QStringLiteral("A espera foi cancelada: nada foi apagado."));
        QCOMPARE(stored_rows(abc), (QStringList{"5|five", "6|six"}));
        QCOMPARE(table_rows(w->tabela()), (QStringList{"5|five", "6|six"}));

        w->tabela()->setCurrentCell(0, 0);
        // With the lock gone this deletion goes through, which gives the undo below something to
        // put back.
        answer_next_box(&question, QMessageBox::Yes);
        w->btn_apagar()->click();
        QCOMPARE(table_rows(w->tabela()), QStringList{"6|six"});
        // Holds the database again, now against the undo.
        other.exec("BEGIN IMMEDIATE");
        on_next_modal<DialogEspera>([](DialogEspera *espera) { espera->btn_cancelar->click(); });
        w->btn_desfazer()->click();
        other.exec("ROLLBACK");
        QCOMPARE(w->lbl_aviso()->text(), QStringLiteral("A espera foi cancelada: nada foi desfeito."));
        QVERIFY(w->btn_desfazer()->isVisible());
        QCOMPARE(stored_rows(abc), QStringList{"6|six"});
        // The same button, pressed with the database free, completes the undo that the cancelled
        // wait had kept.
        w->btn_desfazer()->click();
        QCOMPARE(stored_rows(abc), (QStringList{"5|five", "6|six"}));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Several rows chosen: one question naming how many; then a short note with "Desfazer", and Ctrl+Z or that
    // button puts back what was deleted, as it was (its rows' identities included).
    void deleting_several_rows_and_undoing_it()
    {
        DataDir dir;
        auto w = window_with({{5, "a"}, {6, "b"}, {7, "c"}, {8, "d"}});
        // Lists each row with its id, read from the file through a new connection. stored_rows
        // gives just number and location, so it could not show that a row came back under another
        // id.
        const auto ids = [] {
            SQLite::Database db((BASES_DIR + "/ABC_2020.db").toStdString());
            SQLite::Statement query(db, "SELECT id || ':' || numero_doc || ':' || loc_url FROM documentos ORDER BY id");
            QStringList rows;
            while (query.executeStep())
                rows << QString::fromUtf8(query.getColumn(0).getText());
            return rows;
        };
        const QStringList before = ids();
        w->tabela()->setCurrentCell(1, 0);
        // Adds row 3 to the current row 1 and leaves row 2 out: the deletion must follow the
        // selection and not the span between its ends.
        w->tabela()->selectionModel()->select(w->tabela()->model()->index(3, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        BoxSeen question;
        answer_next_box(&question, QMessageBox::Yes);
        w->btn_apagar()->click();
        QCOMPARE(question.text, QStringLiteral("Apagar 2 documentos?"));
        QCOMPARE(question.default_button, QMessageBox::No);
        QCOMPARE(table_rows(w->tabela()), (QStringList{"5|a", "7|c"}));
        QVERIFY(w->lbl_aviso()->isVisible());
        QCOMPARE(w->lbl_aviso()->text(), QStringLiteral("Apagados 2 documentos."));
        QVERIFY(w->btn_desfazer()->isVisible());
        // One operation deleted both rows.
        QCOMPARE(ultimas_mudancas(3), (QStringList{"tst_documentos novo >8:d", "tst_documentos apagado 6:b>",
                                                   "tst_documentos apagado 8:d>"}));
        QCOMPARE(ultima_operacao(2), 1);

        // Undone from another group too: shown where they were put back.
        w->cmb_mes()->setCurrentText("05");
        reactivate(w.get());
        // The window shows month 05 at this point. The undo has to write to the group the rows
        // came from and then bring the window back to it, as the checks on the month and the list
        // require.
        QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(ids(), before);
        QCOMPARE(w->cmb_mes()->currentText(), QStringLiteral("00"));
        QCOMPARE(table_rows(w->tabela()), (QStringList{"5|a", "6|b", "7|c", "8|d"}));
        QCOMPARE(w->lbl_aviso()->text(), QStringLiteral("Repostos 2 documentos."));
        QVERIFY(!w->btn_desfazer()->isVisible());
        // The undo is an operation of its own, putting both rows back.
        QCOMPARE(ultimas_mudancas(2), (QStringList{"tst_documentos novo >8:d", "tst_documentos novo >6:b"}));
        QCOMPARE(ultima_operacao(2), 1);

        // One row, put back with the button.
        w->tabela()->setCurrentCell(0, 0);
        BoxSeen one;
        answer_next_box(&one, QMessageBox::Yes);
        w->btn_apagar()->click();
        QCOMPARE(one.text, QStringLiteral("Apagar documento 5?"));
        QCOMPARE(w->lbl_aviso()->text(), QStringLiteral("Apagado o documento 5."));
        w->btn_desfazer()->click();
        QCOMPARE(ids(), before);
        // Nothing left to undo: Ctrl+Z does nothing more.
        reactivate(w.get());
        // An undo is spent once used. A second one would store document 5 twice or fail on its id.
        QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(ids(), before);
    }

    // Two rows with one number: changing one leaves the other's location as it was.
    void changing_one_of_two_rows_with_one_number_leaves_the_other()
    {
        DataDir dir;
        auto w = window_with({{5, "a"}, {5, "b"}, {7, "c"}});
        // Row 1 is the second of the two documents numbered 5, the one at "b".
        w->tabela()->setCurrentCell(1, 0);
        Submission change;
        submit_next_dialog(&change, "5", "b changed");
        w->btn_alterar()->click();
        QVERIFY(change.closed);
        // The number typed is the one the row already has. The other row with number 5 must not
        // raise the question.
        QVERIFY(!change.warning.shown);
        QCOMPARE(stored_rows(abc), (QStringList{"5|a", "5|b changed", "7|c"}));
        QCOMPARE(w->tabela()->currentRow(), 1);

        w->tabela()->setCurrentCell(0, 0);
        Submission renumber;
        // The other way round: renumbering the first row to 6 must leave the second at 5, so the
        // update has to go by the row and not by its number.
        submit_next_dialog(&renumber, "6", "a");
        w->btn_alterar()->click();
        QCOMPARE(stored_rows(abc), (QStringList{"5|b changed", "6|a", "7|c"}));
    }

    // The number is checked and stored in one transaction: a second row of the number filed by another program
    // while the person answers the question is asked about again, not stored alongside unasked.
    void number_filed_meanwhile_by_another_program_is_asked_again()
    {
        DataDir dir;
        auto w = window_with({{5, "five"}});
        QStringList questions;
        bool closed = false;
        on_next_modal<DialogDocumento>([&](DialogDocumento *dialog) {
            dialog->txt_num->setText("5");
            dialog->txt_loc->setText("typed");
            // The handlers are nested in the order the boxes appear. The first stores the rival
            // row while its question is still open, arms the answer to the second question, and
            // only then presses Yes, which starts the attempt to store.
            on_next_modal<QMessageBox>([&](QMessageBox *box) {
                questions << box->text();
                store_rows(abc, {{5, "imported meanwhile"}});
                on_next_modal<QMessageBox>([&](QMessageBox *again) {
                    questions << again->text();
                    again->button(QMessageBox::No)->click();
                });
                box->button(QMessageBox::Yes)->click();
            });
            dialog->btn_gravar->click();
            closed = !dialog->isVisible();
            if (!closed)
                dialog->btn_cancelar->click();
        });
        w->btn_novo()->click();
        // The Yes given to the first question covers the one row that was there then; the row that
        // came later needs an answer of its own.
        QCOMPARE(questions.size(), 2);
        QVERIFY(!closed);
        // The second answer was No, so the text typed in the dialog is not among the rows.
        QCOMPARE(stored_rows(abc), (QStringList{"5|five", "5|imported meanwhile"}));
    }

    // The row being changed was deleted by another program while its dialog was open: nothing is lost, and the
    // person is told and may file it again as new.
    void row_deleted_meanwhile_is_said_and_can_be_filed_again()
    {
        DataDir dir;
        auto w = window_with({{5, "five"}});
        w->tabela()->setCurrentCell(0, 0);
        BoxSeen told;
        bool closed = false;
        on_next_modal<DialogDocumento>([&](DialogDocumento *dialog) {
            // Deletes the row through a connection of its own, as another program would, after the
            // dialog has taken over the row's content.
            open_entity_year_db("ABC", "2020")->delete_doc({abc, 5});
            dialog->txt_loc->setText("changed");
            answer_next_box(&told);
            // The first press finds no row to change, says so and leaves the dialog open. The
            // second press then stores the text as a new document, with no question, since number
            // 5 is free by now.
            dialog->btn_gravar->click();
            QVERIFY(dialog->isVisible());
            dialog->btn_gravar->click();
            closed = !dialog->isVisible();
        });
        w->btn_alterar()->click();
        QVERIFY(told.shown);
        QCOMPARE(told.text, QStringLiteral("O documento 5 já não existe neste diário: outro programa apagou-o "
                                           "entretanto.\nGrave de novo para o arquivar como novo documento, ou "
                                           "cancele."));
        QVERIFY(closed);
        QCOMPARE(stored_rows(abc), QStringList{"5|changed"});
        // The list must show the document filed anew and not the row it had loaded before.
        QCOMPARE(table_rows(w->tabela()), QStringList{"5|changed"});
    }

    void cells_cannot_be_typed_over()
    {
        DataDir dir;
        auto w = window_with({{5, "five"}});
        QCOMPARE(w->tabela()->editTriggers(), QAbstractItemView::NoEditTriggers);
        w->tabela()->setFocus();
        w->tabela()->setCurrentCell(0, 1);
        // F2, a letter and Backspace are keys that could open a cell editor or write into one; the
        // listed text must survive all three.
        QTest::keyClick(w->tabela(), Qt::Key_F2);
        QTest::keyClicks(w->tabela(), "x");
        QTest::keyClick(w->tabela(), Qt::Key_Backspace);
        QCOMPARE(table_rows(w->tabela()), QStringList{"5|five"});
        QCOMPARE(QApplication::focusWidget(), w->tabela()); // no cell editor took the keys
    }

    void enter_or_double_click_changes_the_row_and_delete_deletes_it()
    {
        DataDir dir;
        auto w = window_with({{5, "five"}, {8, "eight"}});
        w->tabela()->setFocus();
        w->tabela()->setCurrentCell(1, 0);
        // Qt has separate codes for the main Enter key (Key_Return) and the one on the number pad
        // (Key_Enter), so both are tried.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QString shown;
            on_next_modal<DialogDocumento>([&](DialogDocumento *d) {
                shown = d->txt_num->text();
                d->reject();
            });
            reactivate(w.get());
            QTest::keyClick(w->tabela(), key);
            QCOMPARE(shown, QStringLiteral("8"));
        }

        const QRect first = w->tabela()->visualRect(w->tabela()->model()->index(0, 1));
        QString shown;
        on_next_modal<DialogDocumento>([&](DialogDocumento *d) {
            shown = d->txt_num->text();
            d->reject();
        });
        reactivate(w.get());
        QTest::mouseClick(w->tabela()->viewport(), Qt::LeftButton, {}, first.center());
        // The double click lands on row 0 while row 1 was current: the dialog must show document
        // 5, the row under the mouse, and not 8.
        QTest::mouseDClick(w->tabela()->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(shown, QStringLiteral("5"));

        reactivate(w.get());
        BoxSeen box;
        answer_next_box(&box, QMessageBox::Yes);
        // No row is chosen again here: Delete acts on the row the double click left current.
        QTest::keyClick(w->tabela(), Qt::Key_Delete);
        QCOMPARE(box.text, QStringLiteral("Apagar documento 5?"));
        QCOMPARE(stored_rows(abc), QStringList{"8|eight"});
    }

    // A Qt table by default uses Tab to step through its cells, which would hold a person working
    // by keyboard inside the list. Here Tab has to move on to Novo, and Shift+Tab back to the
    // diary box.
    void tab_leaves_the_table()
    {
        DataDir dir;
        auto w = window_with({{5, "five"}, {8, "eight"}});
        w->tabela()->setFocus();
        w->tabela()->setCurrentCell(0, 0);
        QTest::keyClick(w->tabela(), Qt::Key_Tab);
        QVERIFY(w->btn_novo()->hasFocus());
        w->tabela()->setFocus();
        QTest::keyClick(w->tabela(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(w->cmb_diario()->hasFocus());
    }

    void commands_from_the_keyboard_leave_the_focus_on_the_list()
    {
        DataDir dir;
        auto w = window_with({{5, "five"}, {8, "eight"}, {9, "nine"}});

        // Alt+N: a new document; the list shows it current, with the focus. (A mnemonic presses its button a
        // moment later, as a click would look.)
        bool saved = false;
        on_next_modal<DialogDocumento>([&](DialogDocumento *d) {
            d->txt_num->setText("7");
            d->txt_loc->setText("seven");
            d->btn_gravar->click();
            saved = !d->isVisible();
        });
        QTest::keyClick(w.get(), Qt::Key_N, Qt::AltModifier);
        // QTRY keeps the event loop turning until the delayed press has opened the dialog and the
        // handler has run; a plain check would come too early.
        QTRY_VERIFY(saved);
        QTRY_COMPARE(stored_rows(abc), (QStringList{"5|five", "7|seven", "8|eight", "9|nine"}));
        reactivate(w.get());
        QVERIFY(w->tabela()->hasFocus());
        // The new 7 sorts between 5 and 8, so it has to be current at row 1 and not at the end of
        // the list.
        QCOMPARE(w->tabela()->currentRow(), 1);

        // Alt+A on it, renumbered to 10: the row follows.
        on_next_modal<DialogDocumento>([&](DialogDocumento *d) {
            d->txt_num->setText("10");
            d->btn_gravar->click();
        });
        QTest::keyClick(w.get(), Qt::Key_A, Qt::AltModifier);
        // The order is by number: 10 comes after 9, at row 3. Ordered as text it would come first.
        QTRY_COMPARE(table_rows(w->tabela()), (QStringList{"5|five", "8|eight", "9|nine", "10|seven"}));
        reactivate(w.get());
        QVERIFY(w->tabela()->hasFocus());
        QCOMPARE(w->tabela()->currentRow(), 3);

        // Deleting a row in the middle leaves the next one current.
        w->tabela()->setCurrentCell(1, 0);
        BoxSeen box;
        answer_next_box(&box, QMessageBox::Yes);
        // Alt+P presses the delete button.
        QTest::keyClick(w.get(), Qt::Key_P, Qt::AltModifier);
        QTRY_VERIFY(box.shown);
        QCOMPARE(box.text, QStringLiteral("Apagar documento 8?"));
        QTRY_COMPARE(table_rows(w->tabela()), (QStringList{"5|five", "9|nine", "10|seven"}));
        reactivate(w.get());
        QVERIFY(w->tabela()->hasFocus());
        // Row 1 held document 8 and now holds 9, the one that followed it.
        QCOMPARE(w->tabela()->currentRow(), 1);
    }

    // `opened` and `failure` exclude each other: a location either reaches the desktop as one URL
    // or gives a message with the reason. The rows with EXISTING or FILE_URL are placeholders,
    // filled in by the test because the folder's path is not known until it runs.
    void opening_routes_by_location_data()
    {
        QTest::addColumn<QString>("loc");
        QTest::addColumn<QString>("opened");  // the URL the desktop got, or empty
        QTest::addColumn<QString>("failure"); // the reason shown, or empty
        QTest::newRow("http") << "http://example.com/a.pdf"
                              << "http://example.com/a.pdf"
                              << "";
        // The blank is stored as typed and must be encoded as %20 in the URL handed over.
        QTest::newRow("https") << "https://example.com/b c.pdf"
                               << "https://example.com/b%20c.pdf"
                               << "";
        QTest::newRow("upper-case HTTP goes to the opener as a URL") << "HTTP://example.com/a.pdf"
                                                                     << "http://example.com/a.pdf"
                                                                     << "";
        // The scheme and the host are brought to lower case; the stored text itself may have any
        // mix.
        QTest::newRow("mixed-case HTTPS") << "HtTpS://Example.com/x"
                                          << "https://example.com/x"
                                          << "";
        QTest::newRow("mailto") << "mailto:contabilidade@example.pt"
                                << "mailto:contabilidade@example.pt"
                                << "";
        QTest::newRow("ftp") << "FTP://ftp.example.com/f.pdf"
                             << "ftp://ftp.example.com/f.pdf"
                             << "";
        // Read as a URL, "C:" would look like a scheme of one letter. The location has to be taken
        // as a file path, and the message must repeat it with its backslashes.
        QTest::newRow("drive letter stays a path") << "C:\\Docs\\fatura.pdf"
                                                   << ""
                                                   << "O ficheiro não existe: C:\\Docs\\fatura.pdf";
        QTest::newRow("missing file URL") << "file:///no/such/file.pdf"
                                          << ""
                                          << "O ficheiro não existe: file:///no/such/file.pdf";
        QTest::newRow("missing file") << "/no/such/file.pdf"
                                      << ""
                                      << "O ficheiro não existe: /no/such/file.pdf";
        QTest::newRow("existing file") << "EXISTING"
                                       << "EXISTING"
                                       << "";
        QTest::newRow("file URL") << "FILE_URL"
                                  << "EXISTING"
                                  << "";
        QTest::newRow("upper-case file URL") << "UPPER_FILE_URL"
                                             << "EXISTING"
                                             << "";
    }
    void opening_routes_by_location()
    {
        QFETCH(QString, loc);
        QFETCH(QString, opened);
        QFETCH(QString, failure);
        DataDir dir;
        // The blank and the non-ASCII sign in the name make a mistake in encoding visible.
        const QString existing = dir.path("fatura Nº1.pdf");
        write_bytes(existing, "%PDF");
        const QString existing_url = QString::fromUtf8(QUrl::fromLocalFile(existing).toEncoded());
        const QString file_url = QUrl::fromLocalFile(existing).toString();
        loc.replace("UPPER_FILE_URL", "FILE" + file_url.mid(4))
            .replace("FILE_URL", file_url)
            .replace("EXISTING", existing);
        opened.replace("EXISTING", existing_url);

        auto w = window_with({{1, loc}});
        // Has to exist before the button is pressed, or the URL would go to the real desktop.
        UrlCatcher catcher;
        w->tabela()->setCurrentCell(0, 0);
        BoxSeen box;
        answer_next_box(&box);
        w->btn_ver()->click();
        // Gives an opening or a message that comes through the event loop time to arrive, so that
        // the checks for nothing opened or nothing shown mean something.
        QTest::qWait(20);
        if (failure.isEmpty()) {
            QVERIFY(!box.shown);
            // Exactly one: the document must not be opened twice.
            QCOMPARE(catcher.opened.size(), 1);
            QCOMPARE(QString::fromUtf8(catcher.opened.first().toEncoded()), opened);
        } else {
            QVERIFY(catcher.opened.isEmpty());
            QVERIFY(box.shown);
            QCOMPARE(box.title, QStringLiteral("Erro"));
            QCOMPARE(box.text, "Não foi possível abrir o documento.\n" + failure);
        }
    }

    void choosing_a_file_fills_the_location()
    {
        DataDir dir;
        const QString chosen = dir.path("digitalizacao.pdf");
        write_bytes(chosen, "%PDF");
        auto conn = open_entity_year_db("ABC", "2020");
        DialogDocumento dialog(*conn, "ABC", "2020", "00", "00", std::nullopt);
        dialog.txt_loc->setText("before");

        QString title, filter;
        on_next_modal<QFileDialog>([&](QFileDialog *files) {
            title = files->windowTitle();
            filter = files->nameFilters().join(';');
            // The first picker is cancelled, and the location typed before has to stay as it was.
            files->reject();
        });
        dialog.escolher_ficheiro();
        QCOMPARE(title, QStringLiteral("Selecionar Documento"));
        QCOMPARE(filter, QStringLiteral("Todos (*.*)"));
        QCOMPARE(dialog.txt_loc->text(), QStringLiteral("before"));

        on_next_modal<QFileDialog>([&](QFileDialog *files) {
            // Typed into the name box, as a user does.
            files->findChild<QLineEdit *>("fileNameEdit")->setText(chosen);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(files, "accept");
        });
        dialog.escolher_ficheiro();
        // As the system writes paths: C:\\Pasta\\f.pdf on Windows.
        QCOMPARE(dialog.txt_loc->text(), QDir::toNativeSeparators(chosen));
    }

    // Enter stores, from the number field and from the location field alike; the file button is never pressed by it.
    void enter_stores_from_either_field()
    {
        for (const bool in_location : {false, true}) {
            DataDir dir;
            auto conn = open_entity_year_db("ABC", "2020");
            DialogDocumento dialog(*conn, "ABC", "2020", "00", "00", std::nullopt);
            dialog.propor_numero("1");
            dialog.show();
            // The focus set below takes effect only in an active window.
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            QCOMPARE(dialog.txt_num->text(), QStringLiteral("1"));
            dialog.txt_loc->setText("/a/1.pdf");
            QLineEdit *field = in_location ? dialog.txt_loc : dialog.txt_num;
            field->setFocus();
            bool file_dialog = false;
            // A trap: it runs only if Enter opens the file picker, and it then closes the picker
            // so that the test fails instead of hanging.
            on_next_modal<QFileDialog>([&](QFileDialog *files) {
                file_dialog = true;
                files->reject();
            });
            QTest::keyClick(field, Qt::Key_Return);
            // The picker should not have come, so its handler is still waiting; it is dropped
            // here, or the second round would start with two of them.
            drop_pending_modal_helpers();
            QVERIFY(!file_dialog);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(stored_rows(abc), QStringList{"1|/a/1.pdf"});
        }
    }

    // A new document starts on the group's next number, selected so that typing replaces it, and says where it
    // files.
    void a_new_document_starts_on_the_next_number()
    {
        DataDir dir;
        // The next number is the highest plus one, here 9. The gap at 6 and 7 is not filled, and
        // the repeated 8 counts once.
        auto w = window_with({{5, "a"}, {8, "b"}, {8, "c"}});
        QString shown, where;
        bool selected = false;
        on_next_modal<DialogDocumento>([&](DialogDocumento *dialog) {
            shown = dialog->txt_num->text();
            selected = dialog->txt_num->selectedText() == shown;
            where = dialog->lbl_grupo->text();
            // Typed without clearing the field first: "12" replaces the 9 because the 9 is
            // selected. Without the selection the field would hold 9 as well as 12.
            QTest::keyClicks(dialog->txt_num, "12");
            dialog->txt_loc->setText("/a/12.pdf");
            dialog->btn_gravar->click();
        });
        w->btn_novo()->click();
        QCOMPARE(shown, QStringLiteral("9"));
        QVERIFY(selected);
        QCOMPARE(where, QStringLiteral("Entidade ABC  ·  Exercício 2020  ·  Mês 00  ·  Diário 00"));
        QCOMPARE(stored_rows(abc), (QStringList{"5|a", "8|b", "8|c", "12|/a/12.pdf"}));
    }

    // "Gravar e novo" (and Ctrl+Enter) stores and opens a fresh dialog on the next number, with the stored row in
    // the list behind it.
    // "Novo" on a shared folder (the rollback journal) while another program holds the year: the window shows what
    // it waits for instead of freezing, then proposes the group's next number as stored.
    void new_waits_for_a_held_year_then_proposes_the_next_number()
    {
        DataDir dir;
        // In the rollback journal an exclusive transaction also shuts out readers, so even looking
        // up the next number has to wait. In WAL mode reading would go on.
        set_journal_mode_for_tests(ModoDiario::Rollback);
        // Puts the journal mode back on leaving the test, also when a failed check returns early;
        // otherwise the tests after this one would run in rollback mode.
        const auto normal = qScopeGuard([] { set_journal_mode_for_tests(std::nullopt); });
        auto w = window_with({{3, "three"}, {8, "eight"}});
        SQLite::Database outro(db_file_path("ABC", "2020").toStdString(), SQLite::OPEN_READWRITE);
        outro.exec("BEGIN EXCLUSIVE");

        QString espera, proposto;
        QElapsedTimer relogio;
        relogio.start();
        qint64 proposto_aos = 0;
        on_next_modal<DialogEspera>([&](DialogEspera *dialogo) {
            espera = dialogo->lbl_texto->text();
            // Fires from the event loop that runs while the wait is shown, so a window that froze
            // would not release the lock.
            QTimer::singleShot(1500, [&] { outro.exec("COMMIT"); });
            // Armed while the wait is still shown, since the document dialog follows as soon as
            // the lock is gone.
            on_next_modal<DialogDocumento>([&](DialogDocumento *dialog) {
                proposto = dialog->txt_num->text();
                proposto_aos = relogio.elapsed();
                dialog->btn_cancelar->click();
            });
        });
        w->btn_novo()->click();
        QCOMPARE(espera, QStringLiteral("A aguardar pela base de dados ABC_2020.db …"));
        QCOMPARE(proposto, QStringLiteral("9"));
        // The clock started before the press and the lock was held for 1500 ms from the moment the
        // wait appeared, so an earlier time would mean that the number was proposed without
        // reading the held database.
        QVERIFY(proposto_aos >= 1500);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A save while another program holds the year past the store's own wait: the window shows what it waits for,
    // then stores the document within a moment of the hold's end, lists it, and says nothing more.
    void a_save_during_another_programs_hold_is_stored_when_it_ends()
    {
        DataDir dir;
        auto w = window_with({{3, "three"}});
        SQLite::Database outro(db_file_path("ABC", "2020").toStdString(), SQLite::OPEN_READWRITE);
        // Collects the message boxes shown during the test; the last check requires that there
        // were none.
        AllBoxes caixas;
        QElapsedTimer relogio;
        qint64 libertado_aos = 0;
        QString espera;
        on_next_modal<DialogDocumento>([&](DialogDocumento *dialog) {
            dialog->txt_loc->setText("/a/4.pdf");
            // The lock is taken only once the dialog is open, so the number 4 was proposed before
            // it and the save alone has to wait.
            outro.exec("BEGIN EXCLUSIVE");
            relogio.start();
            on_next_modal<DialogEspera>([&](DialogEspera *dialogo) {
                espera = dialogo->lbl_texto->text();
                // The hold goes a second past the store's own wait, so the save cannot succeed on
                // its first attempt and has to be carried on by the window.
                QTimer::singleShot(espera_bloqueio_ms + 1000, [&] {
                    outro.exec("COMMIT");
                    libertado_aos = relogio.elapsed();
                });
            });
            dialog->btn_gravar->click();
        });
        w->btn_novo()->click();
        // The press on Novo returns after the save has ended, so this is, closely enough, the time
        // at which the document was stored.
        const qint64 gravado_aos = relogio.elapsed();
        QCOMPARE(espera, QStringLiteral("A aguardar pela base de dados ABC_2020.db …"));
        QVERIFY(libertado_aos > espera_bloqueio_ms);
        // Measures the time between the release of the lock and the end of the save. The limit of
        // 3 s shows that the save is tried again soon after the release.
        QVERIFY2(gravado_aos - libertado_aos < 3000, qPrintable(QString::number(gravado_aos - libertado_aos)));
        QCOMPARE(stored_rows(abc), (QStringList{"3|three", "4|/a/4.pdf"}));
        QCOMPARE(table_rows(w->tabela()), (QStringList{"3|three", "4|/a/4.pdf"}));
        QCOMPARE(caixas.seen, QStringList{});
    }

    void save_and_new_files_one_document_after_another()
    {
        DataDir dir;
        auto w = window_with({{3, "three"}});
        QStringList numbers, behind;
        int dialogs = 0;
        // A std::function with a name, so that the handler can arm itself for the dialog after the
        // present one. It captures itself by reference and must outlive the three dialogs.
        std::function<void(DialogDocumento *)> next = [&](DialogDocumento *dialog) {
            ++dialogs;
            numbers << dialog->txt_num->text();
            // The list as it stands when the dialog opens: the document stored by the previous
            // dialog must already be in it.
            behind << table_rows(w->tabela()).join(',');
            dialog->txt_loc->setText(QStringLiteral("/a/%1.pdf").arg(dialog->txt_num->text()));
            if (dialogs == 1) {
                // The present dialog is passed along because it is itself a DialogDocumento still
                // open at this moment, while the handler is meant for the next one.
                on_next_modal<DialogDocumento>(next, dialog);
                dialog->btn_gravar_novo->click();
            } else if (dialogs == 2) {
                // A shortcut reaches the active window only.
                dialog->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(dialog));
                on_next_modal<DialogDocumento>(next, dialog);
                QTest::keyClick(dialog->txt_loc, Qt::Key_Return, Qt::ControlModifier);
            } else {
                // The third dialog ends the chain. Its proposed number 6 is not stored.
                dialog->btn_cancelar->click();
            }
        };
        on_next_modal<DialogDocumento>(next);
        w->btn_novo()->click();
        QCOMPARE(dialogs, 3);
        QCOMPARE(numbers, (QStringList{"4", "5", "6"}));
        QCOMPARE(behind, (QStringList{"3|three", "3|three,4|/a/4.pdf", "3|three,4|/a/4.pdf,5|/a/5.pdf"}));
        QCOMPARE(stored_rows(abc), (QStringList{"3|three", "4|/a/4.pdf", "5|/a/5.pdf"}));
        QCOMPARE(table_rows(w->tabela()), (QStringList{"3|three", "4|/a/4.pdf", "5|/a/5.pdf"}));
    }

    // Several files chosen at once: one question naming how many and their numbers, then each filed on its own
    // number in the order the picker shows them, numbers already listed passed over.
    void many_files_at_once_are_filed_on_consecutive_numbers()
    {
        DataDir dir;
        QStringList files;
        // The files are made out of order on purpose. They must be filed as 1, 2, 3, 10, by the
        // number in the name; ordered as plain text, scan10 would come before scan2.
        for (const char *name : {"scan10.pdf", "scan2.pdf", "scan1.pdf", "scan3.pdf"}) {
            files << dir.path(name);
            write_bytes(files.last(), "%PDF");
        }
        // The highest number is 42, so filing starts at 43; the free 41 is not used.
        auto w = window_with({{40, "x"}, {42, "y"}});
        BoxSeen question;
        QString start;
        on_next_modal<DialogDocumento>([&](DialogDocumento *dialog) {
            start = dialog->txt_num->text();
            on_next_modal<QFileDialog>([&](QFileDialog *picker) {
                // ExistingFiles is the mode in which Qt's picker accepts more than one file.
                QVERIFY(picker->fileMode() == QFileDialog::ExistingFiles);
                picker->setDirectory(dir.root.path());
                QStringList quoted;
                // Quoted names separated by blanks are the form in which the picker's name box
                // takes several files.
                for (const QString &file : files)
                    quoted << '"' + QFileInfo(file).fileName() + '"';
                picker->findChild<QLineEdit *>("fileNameEdit")->setText(quoted.join(' '));
                // Armed before the picker is accepted, as the question follows from that.
                answer_next_box(&question, QMessageBox::Yes);
                QMetaObject::invokeMethod(picker, "accept");
            });
            dialog->btn_escolher->click();
        });
        w->btn_novo()->click();
        QCOMPARE(start, QStringLiteral("43"));
        QCOMPARE(question.text, QStringLiteral("Arquivar 4 documentos, do 43 ao 46?"));
        const auto native = [&](const char *name) { return QDir::toNativeSeparators(dir.path(name)); };
        QCOMPARE(stored_rows(abc),
                 (QStringList{"40|x", "42|y", "43|" + native("scan1.pdf"), "44|" + native("scan2.pdf"),
                              "45|" + native("scan3.pdf"), "46|" + native("scan10.pdf")}));
        QCOMPARE(table_rows(w->tabela()).size(), 6);
        // The last document filed, number 46 at row 5, is left current.
        QCOMPARE(w->tabela()->currentRow(), 5);

        // From a number already listed: the listed ones are passed over, and the question says so.
        const auto lote = planear_lote(files, 40, {40, 42, 43});
        // From 40 with 40, 42 and 43 taken, the four files get 41, 44, 45 and 46, so the question
        // gives 41 and 46 as the ends and lists the three numbers passed over.
        QVERIFY(lote);
        QCOMPARE(pergunta_lote(*lote), QStringLiteral("Arquivar 4 documentos, do 41 ao 46?\nOs números 40, 42, 43 já "
                                                      "existem neste diário e ficam de fora."));
        // Four files from 999998 would need numbers up to 1000001, beyond the largest allowed
        // 999999, so there is no plan at all and not a shorter one.
        QVERIFY(!planear_lote(files, 999998, {}));
    }

    // The picker opens where the person last took a file from, also in the next run; the first time, in the
    // documents folder.
    void the_picker_opens_in_the_folder_last_used()
    {
        DataDir dir;
        // Removes the folder remembered in initTestCase, so that the first check sees settings
        // with no folder in them.
        QSettings().clear();
        QCOMPARE(pasta_de_documentos(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        QDir().mkpath(dir.path("antes"));
        QDir().mkpath(dir.path("digitalizações"));
        const QString chosen = dir.path("digitalizações/f1.pdf");
        write_bytes(chosen, "%PDF");
        auto conn = open_entity_year_db("ABC", "2020");
        // A folder left by an earlier run; the picker starts there.
        lembrar_pasta_de_documentos(dir.path("antes/x.pdf"));
        {
            DialogDocumento dialog(*conn, "ABC", "2020", "00", "00", std::nullopt);
            QString first_opened_in;
            on_next_modal<QFileDialog>([&](QFileDialog *files) {
                // Read before a file is chosen, so it is the folder the picker opened in.
                first_opened_in = files->directory().absolutePath();
                // A full path in another folder is typed, so the folder to remember has to come
                // from the chosen file and not from where the picker stood.
                files->findChild<QLineEdit *>("fileNameEdit")->setText(chosen);
                QMetaObject::invokeMethod(files, "accept");
            });
            dialog.escolher_ficheiro();
            QCOMPARE(first_opened_in, dir.path("antes"));
            QCOMPARE(dialog.txt_loc->text(), QDir::toNativeSeparators(chosen));
        }
        QString opened_in;
        // A second dialog, made after the first is gone, so the folder cannot come from anything
        // the first one kept in itself.
        DialogDocumento again(*conn, "ABC", "2020", "00", "00", std::nullopt);
        on_next_modal<QFileDialog>([&](QFileDialog *files) {
            opened_in = files->directory().absolutePath();
            files->reject();
        });
        again.escolher_ficheiro();
        QCOMPARE(opened_in, dir.path("digitalizações"));
    }

    // Files dropped on the list from the file manager: one opens the new-document dialog with its location and the
    // next number; several are filed together after the question.
    void files_dropped_on_the_list_are_filed()
    {
        DataDir dir;
        auto w = window_with({{7, "seven"}});
        const QString one = dir.path("um.pdf"), two = dir.path("dois.pdf"), three = dir.path("tres.pdf");
        for (const QString &file : {one, two, three})
            write_bytes(file, "%PDF");
        // Sends what a drag from a file manager would: an enter event and then the drop, both to
        // the viewport, where an item view receives them. The data is deleted as soon as the drop
        // has been sent, so the window may not go on using it afterwards.
        const auto drop = [&](const QStringList &paths) {
            auto *data = new QMimeData;
            QList<QUrl> urls;
            for (const QString &path : paths)
                urls << QUrl::fromLocalFile(path);
            data->setUrls(urls);
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w->tabela()->viewport(), &enter);
            // A check that fails inside this lambda leaves the lambda alone; Qt Test still records
            // the failure.
            QVERIFY(enter.isAccepted());
            QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w->tabela()->viewport(), &dropped);
            QVERIFY(dropped.isAccepted());
            delete data;
        };
        QString number, location;
        on_next_modal<DialogDocumento>([&](DialogDocumento *dialog) {
            number = dialog->txt_num->text();
            location = dialog->txt_loc->text();
            dialog->btn_gravar->click();
        });
        drop({one});
        // The filing may go on after the drop event has returned, so the test waits for the stored
        // row instead of expecting it at once.
        QTRY_COMPARE(stored_rows(abc).size(), 2);
        QCOMPARE(number, QStringLiteral("8"));
        QCOMPARE(location, QDir::toNativeSeparators(one));

        BoxSeen question;
        answer_next_box(&question, QMessageBox::Yes);
        drop({two, three});
        QTRY_COMPARE(stored_rows(abc).size(), 4);
        // The first drop used number 8, so the two files get 9 and 10 in the order they were
        // dropped.
        QCOMPARE(question.text, QStringLiteral("Arquivar 2 documentos, do 9 ao 10?"));
        QCOMPARE(table_rows(w->tabela()),
                 (QStringList{"7|seven", "8|" + QDir::toNativeSeparators(one), "9|" + QDir::toNativeSeparators(two),
                              "10|" + QDir::toNativeSeparators(three)}));
    }

    // What was just filed is chosen and in sight, whole: one saved document, and a batch of files dropped on a
    // list longer than the window.
    void what_was_filed_is_chosen_and_in_sight()
    {
        DataDir dir;
        QList<Documento> forty;
        for (int n = 1; n <= 40; ++n)
            forty.append({n, QString("doc %1").arg(n)});
        auto w = window_with(forty);
        // True only when the whole cell lies within the visible area; a row cut off at the lower
        // edge does not count.
        const auto fully_shown = [&](int row) {
            return w->tabela()->viewport()->rect().contains(
                w->tabela()->visualRect(w->tabela()->model()->index(row, 1)));
        };
        // Makes sure that forty rows do not fit in the window. If they did, the later checks would
        // pass without any scrolling.
        QVERIFY(!fully_shown(39));

        on_next_modal<DialogDocumento>([](DialogDocumento *dialog) {
            dialog->txt_loc->setText("one more");
            dialog->btn_gravar->click();
        });
        w->btn_novo()->click();
        // Rows count from 0, so document 41 is at row 40.
        QCOMPARE(w->tabela()->currentRow(), 40);
        QCOMPARE(w->tabela()->cell_text(40, 0), QStringLiteral("41"));
        QVERIFY(fully_shown(40));

        QStringList files;
        for (int n = 1; n <= 30; ++n) {
            files << dir.path(QString("digitalizacao %1.pdf").arg(n));
            write_bytes(files.last(), "%PDF");
        }
        auto *data = new QMimeData;
        QList<QUrl> urls;
        for (const QString &path : std::as_const(files))
            urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
        // Back to the top, so that the last rows can come into sight only if the window scrolls to
        // them.
        w->tabela()->scrollToTop();
        BoxSeen question;
        answer_next_box(&question, QMessageBox::Yes);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->tabela()->viewport(), &enter);
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->tabela()->viewport(), &dropped);
        // 41 documents and 30 files make 71 rows.
        QTRY_COMPARE(w->tabela()->rowCount(), 71);
        delete data;
        QCOMPARE(question.text, QStringLiteral("Arquivar 30 documentos, do 42 ao 71?"));
        QCOMPARE(w->tabela()->currentRow(), 70);
        QCOMPARE(w->tabela()->cell_text(70, 0), QStringLiteral("71"));
        // The whole batch stays selected while its last document is current, so a command on the
        // selection reaches the thirty new rows.
        QCOMPARE(w->tabela()->selectionModel()->selectedRows().size(), 30);
        QVERIFY(fully_shown(70));
        reactivate(w.get());
        QVERIFY(w->tabela()->hasFocus());
    }

    // Another program holds the database while a document is saved: within about a second the window says what it
    // waits for, keeps painting and answering, and stores the document once the lock frees; Cancelar stops the
    // wait, storing nothing and keeping what was typed.
    void a_held_database_is_waited_for()
    {
        DataDir dir;
        auto w = window_with({});
        SQLite::Database other((BASES_DIR + "/ABC_2020.db").toStdString(), SQLite::OPEN_READWRITE);
        // Holds the write lock while the database can still be read, so the dialog opens as usual
        // and the save is what has to wait.
        other.exec("BEGIN IMMEDIATE");

        QString waited_for, fields_after_cancel;
        bool closed_after_cancel = true;
        BoxSeen cancelled;
        on_next_modal<DialogDocumento>([&](DialogDocumento *dialog) {
            dialog->txt_num->setText("5");
            dialog->txt_loc->setText("x");
            on_next_modal<DialogEspera>([&](DialogEspera *espera) {
                waited_for = espera->lbl_texto->text();
                espera->btn_cancelar->click();
                // May be armed after the press: the message comes when the save goes on, and that
                // happens only once this handler has returned.
                answer_next_box(&cancelled);
            });
            dialog->btn_gravar->click();
            closed_after_cancel = !dialog->isVisible();
            fields_after_cancel = dialog->txt_num->text() + '|' + dialog->txt_loc->text();
            dialog->btn_cancelar->click();
        });
        w->btn_novo()->click();
        QCOMPARE(waited_for, QStringLiteral("A aguardar pela base de dados ABC_2020.db …"));
        QCOMPARE(cancelled.text, QStringLiteral("A espera foi cancelada: nada foi gravado."));
        QVERIFY(!closed_after_cancel);
        QCOMPARE(fields_after_cancel, QStringLiteral("5|x"));
        QVERIFY(stored_rows(abc).isEmpty());

        // The window keeps answering while it waits: its timers run and it repaints.
        int ticks = 0, paints = 0;
        // Ticks show that timers run during the wait. Each one also calls update(), which merely
        // asks for a repaint; the paint itself comes only if the event loop is turning.
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            ++ticks;
            w->update();
        });
        EventCounter painted(w.get(), QEvent::Paint, &paints);
        QElapsedTimer waiting;
        // Stays -1 if no wait is shown, which the check below refuses along with a wait that
        // appears too late.
        qint64 shown_after = -1;
        on_next_modal<DialogDocumento>([&](DialogDocumento *dialog) {
            dialog->txt_num->setText("5");
            dialog->txt_loc->setText("x");
            on_next_modal<DialogEspera>([&](DialogEspera *) {
                shown_after = waiting.elapsed();
                // Started only when the wait appears, so the ticks belong to the time spent
                // waiting and not to the time before it.
                ticker.start(50);
                // The lock is held for another second, room for about 20 ticks at 50 ms; the test
                // asks for 5, which leaves slack for a slow machine.
                QTimer::singleShot(1000, [&] { other.exec("ROLLBACK"); });
            });
            // Started right before the press, so `shown_after` measures how long the person sees
            // nothing.
            waiting.start();
            dialog->btn_gravar->click();
        });
        w->btn_novo()->click();
        QVERIFY(shown_after >= 0 && shown_after < 3000);
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        QVERIFY(paints > 0);
        QCOMPARE(stored_rows(abc), QStringList{"5|x"});
        QCOMPARE(table_rows(w->tabela()), QStringList{"5|x"});
        QCOMPARE(w->tabela()->currentRow(), 0);
        QVERIFY(!QApplication::activeModalWidget());
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because the classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(TstDocumentos)
#include "tst_documentos.moc"
