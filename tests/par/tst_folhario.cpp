// SPDX-License-Identifier: GPL-3.0-or-later
#include "bibliotecas.h"
#include "dialog_documento.h"
#include "dialog_sobre.h"
#include "folhario_fixture.h"
#include "parametros.h"
#include "ultima_sessao.h"

#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QToolButton>

#include <sqlite3.h>

// Drives the main window as a user would, by typing, choosing and clicking, and checks both what
// it shows and what is left in the data folder. Each test first sets up a DataDir, fills it with
// entities and rows, and then opens the window on it. Modal dialogs block the click or key press
// that opens them, so the helper that answers one has to be armed before that action. What the
// tests compare afterwards is the widgets' state, the helpers' records of the boxes seen, and the
// files under BASE_DIR and BASES_DIR.
class TstFolhario : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test and each data row, also when one fails halfway. A helper still waiting
    // for its dialog would otherwise answer a box belonging to the next test.
    void cleanup() { drop_pending_modal_helpers(); }

    void empty_registry_start()
    {
        // Declared before the window here and in the other tests: locals are destroyed in reverse
        // order, so the window goes while its data folder still stands.
        DataDir dir;
        auto w = open_window();
        QCOMPARE(w->windowTitle(), QStringLiteral("Cartulo - Gestão Documental"));
        QCOMPARE(w->size(), QSize(950, 600));
        QCOMPARE(w->cmb_cod()->currentText(), QString());
        QCOMPARE(w->cmb_cod()->count(), 0);
        QVERIFY(w->cmb_cod()->isEditable());
        QCOMPARE(w->txt_nome()->text(), QString());
        QCOMPARE(w->tabela()->rowCount(), 0);
        // Starting with no entities leaves a valid empty JSON list, and no database file.
        QCOMPARE(read_bytes(ENTIDADES_FILE), QByteArray("[]"));
        QVERIFY(QDir(BASES_DIR).isEmpty());

        QCOMPARE(w->findChild<QGroupBox *>()->title(), QStringLiteral("Entidade / Exercício / Mês / Diário"));
        // 81 entries with 2100 at index 80: one per year, that is 2020 to 2100, and the first is
        // the initial choice. Months run from 00 to 15 and journals from 00 to 99, so there the
        // index equals the number, padded to two digits (index 7 is "07").
        QCOMPARE(w->cmb_exercicio()->count(), 81);
        QCOMPARE(w->cmb_exercicio()->itemText(80), QStringLiteral("2100"));
        QCOMPARE(w->cmb_mes()->count(), 16);
        QCOMPARE(w->cmb_mes()->itemText(15), QStringLiteral("15"));
        QCOMPARE(w->cmb_diario()->count(), 100);
        QCOMPARE(w->cmb_diario()->itemText(7), QStringLiteral("07"));
        QCOMPARE((QStringList{w->cmb_exercicio()->currentText(), w->cmb_mes()->currentText(),
                              w->cmb_diario()->currentText()}),
                 (QStringList{"2020", "00", "00"}));
        for (QComboBox *combo : {w->cmb_exercicio(), w->cmb_mes(), w->cmb_diario()}) {
            QVERIFY(!combo->isEditable());
            QCOMPARE(combo->maxVisibleItems(), 10);
        }
        QCOMPARE(w->tabela()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nº Documento"));
        QCOMPARE(w->tabela()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Loc./URL"));
        // No row numbers beside the document numbers.
        QVERIFY(w->tabela()->verticalHeader()->isHidden());
        QCOMPARE(w->tabela()->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
        const QList<QAbstractButton *> buttons{w->btn_novo(),      w->btn_alterar(),  w->btn_apagar(),  w->btn_ver(),
                                               w->btn_entidades(), w->btn_procurar(), w->btn_exportar()};
        QCOMPARE(shown_texts(buttons), (QStringList{"Novo", "Alterar", "Apagar", "Ver Documento", "Gerir Entidades",
                                                    "Procurar", "Exportar"}));
        // If two buttons shared a mnemonic, its Alt key would be ambiguous and Qt would only move
        // the focus between them instead of pressing one.
        QVERIFY(distinct_mnemonics(buttons));
    }

    // The rows are stored as 30, 4, 17 and must come out as 4, 17, 30. Sorting the numbers as text
    // would give 17, 30, 4, so this also pins numeric order.
    void first_entity_is_shown_with_its_documents_in_ascending_order()
    {
        DataDir dir;
        save_entidades({{"ABC", "Gestão, Lda."}, {"XYZ", "Outra"}});
        store_rows({"ABC", "2020", "00", "00"}, {{30, "c.pdf"}, {4, "http://a"}, {17, ""}});
        auto w = open_window();
        QCOMPARE(w->cmb_cod()->currentText(), QStringLiteral("ABC"));
        QCOMPARE(w->txt_nome()->text(), QStringLiteral("Gestão, Lda."));
        QCOMPARE(table_rows(w->tabela()), (QStringList{"4|http://a", "17|", "30|c.pdf"}));
    }

    void typing_a_code_shows_its_entity_and_documents()
    {
        DataDir dir;
        // ABC is put second, so finding it proves that the typed code was looked up and not that
        // the window merely opened on it. It is typed in lower case and must still match.
        save_entidades({{"XYZ", "Outra"}, {"ABC", "Empresa"}});
        store_rows({"ABC", "2020", "00", "00"}, {{2, "two"}, {1, "one"}});
        auto w = open_window();
        clear_code(*w);
        QCOMPARE(w->tabela()->rowCount(), 0);
        type_code(*w, "abc");
        QCOMPARE(w->txt_nome()->text(), QStringLiteral("Empresa"));
        QCOMPARE(table_rows(w->tabela()), (QStringList{"1|one", "2|two"}));
    }

    // Looking creates nothing: typing codes on the way and browsing ten years leave the data folder's files as
    // they were; the first document filed makes its year's file.
    void looking_creates_no_file_and_filing_does()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        store_rows({"ABC", "2020", "00", "00"}, {{1, "one"}});
        // entryList does not descend into subfolders, so the data folder and the databases' folder
        // are listed separately. Sorting by name makes two listings comparable.
        const auto files = [] {
            return QDir(BASE_DIR).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name) +
                   QDir(BASES_DIR).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        };
        auto w = open_window();
        // Taken after the window has opened, so files made by the start itself do not count as a
        // change.
        const QStringList before = files();
        clear_code(*w);
        type_code(*w, "AGUAS");
        QCOMPARE(w->txt_nome()->text(), QString());
        // The loop ends on 2027, which stays selected: that is why the document filed further down
        // lands in AGUAS_2027.db.
        for (int ano = 2018; ano <= 2027; ++ano)
            w->cmb_exercicio()->setCurrentText(QString::number(ano));
        QCOMPARE(w->tabela()->rowCount(), 0);
        QCOMPARE(files(), before);

        // "Novo" under a code the registry lacks asks to register it first: declined, nothing is filed.
        QStringList asked;
        // The null string declines the prompt, whereas a text would be entered as the name.
        answer_inputs({QString()}, &asked);
        w->btn_novo()->click();
        QCOMPARE(asked, QStringList{"Registar entidade|A entidade AGUAS não está registada: registe-a para arquivar "
                                    "os seus documentos.\nNome da entidade:|"});
        QCOMPARE(files(), before);

        // A single click now leads through two dialogs, first the name prompt and then the
        // document form, so both answers are armed before it.
        answer_inputs({"Águas, Lda"}, &asked);
        on_next_modal<DialogDocumento>([](DialogDocumento *dialog) {
            dialog->txt_num->setText("5");
            dialog->txt_loc->setText("/a/5.pdf");
            dialog->btn_gravar->click();
        });
        w->btn_novo()->click();
        // Registering from the prompt must refresh the name and hide the warning label without the
        // code being typed again.
        QCOMPARE(w->txt_nome()->text(), QStringLiteral("Águas, Lda"));
        QVERIFY(w->lbl_nao_registada()->isHidden());
        QVERIFY(read_bytes(ENTIDADES_FILE).contains("\"nome\": \"Águas, Lda\""));
        QVERIFY(db_exists("AGUAS_2027.db"));
        QCOMPARE(table_rows(w->tabela()), QStringList{"5|/a/5.pdf"});
    }

    void completion_proposals_are_handled_like_typing()
    {
        DataDir dir;
        save_entidades({{"XYZW", "Completada"}});
        auto w = open_window();
        // Filed after the window opened on 2020, so these rows can only appear if the list is read
        // from disk again when the year or code changes.
        store_rows({"XYZW", "2021", "00", "00"}, {{3, "three"}});
        w->cmb_exercicio()->setCurrentText("2021");
        clear_code(*w);
        type_code(*w, "x");
        // The box completes x to the registered code, and that code's documents are listed at once.
        QCOMPARE(code_text(w->cmb_cod()->currentText()), QStringLiteral("XYZW"));
        QCOMPARE(w->txt_nome()->text(), QStringLiteral("Completada"));
        QCOMPARE(table_rows(w->tabela()), QStringList{"3|three"});
    }

    void unregistered_code_empties_the_name_and_lists_its_database()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        store_rows({"NEW", "2020", "00", "00"}, {{9, "nine"}});
        auto w = open_window();
        QCOMPARE(w->txt_nome()->text(), QStringLiteral("Empresa"));
        QVERIFY(w->txt_nome()->isReadOnly());
        QVERIFY(w->lbl_nao_registada()->isHidden());
        clear_code(*w);
        type_code(*w, "ne");
        // "NE" is not registered either, but with two characters it counts as a code still being
        // typed. The label appears only with the third letter.
        QVERIFY(w->lbl_nao_registada()->isHidden());
        type_code(*w, "w");
        QCOMPARE(w->txt_nome()->text(), QString());
        QVERIFY(!w->lbl_nao_registada()->isHidden());
        QCOMPARE(w->lbl_nao_registada()->text(), QStringLiteral("Entidade não registada"));
        // The list comes from the code's database file, whether or not the registry knows the
        // code.
        QCOMPARE(table_rows(w->tabela()), QStringList{"9|nine"});
        clear_code(*w);
        type_code(*w, "abc");
        QVERIFY(w->lbl_nao_registada()->isHidden());
    }

    void selectors_reload_the_list()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        // Both rows go to the same year's file, so month and journal have to pick rows within it,
        // while the year picks the file.
        store_rows({"ABC", "2021", "03", "05"}, {{1, "month 3 journal 5"}});
        store_rows({"ABC", "2021", "03", "06"}, {{2, "month 3 journal 6"}});
        auto w = open_window();
        QCOMPARE(w->tabela()->rowCount(), 0);
        w->cmb_exercicio()->setCurrentText("2021");
        w->cmb_mes()->setCurrentText("03");
        w->cmb_diario()->setCurrentText("05");
        QCOMPARE(table_rows(w->tabela()), QStringList{"1|month 3 journal 5"});
        w->cmb_diario()->setCurrentText("06");
        QCOMPARE(table_rows(w->tabela()), QStringList{"2|month 3 journal 6"});
        // A year without a file gives an empty list, and selecting it must not create that file.
        w->cmb_exercicio()->setCurrentText("2022");
        QCOMPARE(w->tabela()->rowCount(), 0);
        QVERIFY(!db_exists("ABC_2022.db"));
    }

    void short_code_is_refused_when_leaving_the_box()
    {
        DataDir dir;
        auto w = open_window();
        // The registry is empty and so is the box, which is why the code needs no clearing before
        // it is typed.
        type_code(*w, "AB");
        QCOMPARE(w->tabela()->rowCount(), 0);
        QVERIFY(QDir(BASES_DIR).isEmpty());
        BoxSeen box;
        answer_next_box(&box);
        w->tabela()->setFocus();
        // Polled, since the warning need not appear within the setFocus call itself.
        QTRY_VERIFY(box.shown);
        QCOMPARE(box.title, QStringLiteral("Código inválido"));
        QCOMPARE(box.text, QStringLiteral("O código da entidade deve ter pelo menos 3 caracteres."));
        // The box's closing hands the window back to the desktop, which reactivates it (offscreen, by hand).
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTRY_VERIFY(w->cmb_cod()->hasFocus());

        // Commands say what is missing while such a code stands (clicked without moving the focus, which would warn
        // again), and open nothing.
        BoxSeen missing;
        answer_next_box(&missing);
        w->btn_novo()->click();
        QTRY_VERIFY(missing.shown);
        QCOMPARE(missing.text, QStringLiteral("Indique o código da entidade."));
        QVERIFY(QDir(BASES_DIR).isEmpty());
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));

        // An empty box, or a code of three characters, may be left without a word.
        for (const QString code : {"", "ABC"}) {
            clear_code(*w);
            type_code(*w, code);
            BoxSeen quiet;
            answer_next_box(&quiet);
            w->tabela()->setFocus();
            // The warning could arrive late, so the event loop gets some time before its absence
            // is checked.
            QTest::qWait(50);
            QVERIFY(!quiet.shown);
            QVERIFY(w->tabela()->hasFocus());
            // The helper met no box in this round. Left armed, it would still be waiting in the
            // next one, as cleanup runs only after the whole test.
            drop_pending_modal_helpers();
        }
    }

    void one_loss_of_focus_gives_one_warning()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        auto w = open_window();
        clear_code(*w);
        type_code(*w, "XY");
        AllBoxes boxes;
        // A click on the box's own arrow opens its list, which takes the focus once.
        QStyleOptionComboBox option;
        // initFrom copies only the general widget state, so the editable flag is set by hand for
        // the style to place the arrow as it does in an editable box.
        option.initFrom(w->cmb_cod());
        option.editable = true;
        const QRect arrow =
            w->cmb_cod()->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, w->cmb_cod());
        QTest::mouseClick(w->cmb_cod(), Qt::LeftButton, {}, arrow.center());
        QTRY_COMPARE(boxes.seen.size(), 1);
        // The first wait ends as soon as one box is seen; this pause leaves time for a second,
        // unwanted one to show up.
        QTest::qWait(300);
        QCOMPARE(boxes.seen, QStringList{"Código inválido|O código da entidade deve ter pelo menos 3 caracteres."});
        w->activateWindow();
        QTRY_VERIFY(w->cmb_cod()->hasFocus());
        QVERIFY(!w->cmb_cod()->view()->isVisible());

        // Leaving it again warns again, once.
        w->tabela()->setFocus();
        QTRY_COMPARE(boxes.seen.size(), 2);
        QTest::qWait(300);
        QCOMPARE(boxes.seen.size(), 2);
    }

    void closing_the_window_with_a_short_code_says_nothing()
    {
        DataDir dir;
        auto w = open_window();
        type_code(*w, "AB");
        AllBoxes boxes;
        QVERIFY(w->close());
        QTest::qWait(200);
        w.reset();
        // Waits once after closing and again after destroying the window, since a warning queued
        // by the lost focus could surface at either point.
        QTest::qWait(100);
        QCOMPARE(boxes.seen, QStringList{});
        // The short code is kept in the saved session even though it names no entity.
        QCOMPARE(read_bytes(ULTIMA_SESSAO_FILE).contains("\"AB\""), true);
    }

    void damaged_database_at_start_is_reported_once_data()
    {
        // An empty list starts from the saved session; the other row passes the same entity, year,
        // month and journal as arguments, with month and journal unpadded.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("last session") << QStringList{};
        QTest::newRow("start parameters") << QStringList{"ABC", "Empresa", "2021", "3", "5"};
    }
    void damaged_database_at_start_is_reported_once()
    {
        QFETCH(QStringList, args);
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        // Written for both rows, so with start parameters the session points at the same damaged
        // file too. Loading first one and then the other would show two boxes.
        write_ultima_sessao({"ABC", "2021", "03", "05"});
        write_bytes(BASES_DIR + "/ABC_2021.db", QByteArray(2048, 'j'));
        // Must exist before the window, because the constructor already reads the documents and
        // would block on an unanswered box.
        AllBoxes boxes;
        Folhario w(build_start_params_from_argv(args));
        QTest::qWait(100);
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY2(boxes.seen.first().startsWith("Erro|Não foi possível ler os documentos.\n"),
                 qPrintable(boxes.seen.first()));
        QCOMPARE(w.tabela()->rowCount(), 0);
    }

    void codes_that_cannot_name_a_file_open_nothing_data()
    {
        // Each code has four characters, so it is not the minimum length that refuses it.
        QTest::addColumn<QString>("code");
        QTest::newRow("slash") << "AB/C";
        QTest::newRow("backslash") << "AB\\C";
        QTest::newRow("colon") << "C:AB";
    }
    void codes_that_cannot_name_a_file_open_nothing()
    {
        QFETCH(QString, code);
        DataDir dir;
        auto w = open_window();
        type_code(*w, code);
        QCOMPARE(w->tabela()->rowCount(), 0);
        QVERIFY(QDir(BASES_DIR).isEmpty());
        // The exact listing also catches a file or subfolder made beside the databases' folder,
        // such as an "AB" folder from "AB/C".
        QCOMPARE(QDir(BASE_DIR).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{"bases", "entidades.json"}));
        // Each command says why, and opens nothing.
        for (QPushButton *button : {w->btn_novo(), w->btn_alterar(), w->btn_apagar()}) {
            BoxSeen box;
            answer_next_box(&box);
            button->click();
            QVERIFY(box.shown);
            QCOMPARE(box.text, QStringLiteral("O código da entidade não pode conter barras nem dois pontos, nem ser "
                                              "tão longo que não caiba no nome de um ficheiro."));
        }
        QVERIFY(QDir(BASES_DIR).isEmpty());
    }

    void unreadable_database_is_reported_and_the_window_goes_on()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}, {"XYZ", "Outra"}});
        // 2048 bytes of "j" lack the SQLite header, so the engine rejects the file when it is
        // read.
        const QByteArray junk(2048, 'j');
        write_bytes(BASES_DIR + "/ABC_2020.db", junk);
        store_rows({"XYZ", "2020", "00", "00"}, {{1, "ok"}});

        BoxSeen box;
        answer_next_box(&box);
        auto window = std::make_unique<Folhario>();
        QVERIFY(box.shown);
        QCOMPARE(box.title, QStringLiteral("Erro"));
        QCOMPARE(box.text, QStringLiteral("Não foi possível ler os documentos.\n"
                                          "O ficheiro não é uma base de dados válida ou está danificado.\n") +
                               QDir::toNativeSeparators(db_file_path("ABC", "2020")));
        // The engine's own English words only in the details.
        QCOMPARE(box.details, QStringLiteral("file is not a database"));
        QCOMPARE(window->tabela()->rowCount(), 0);
        // The failed read must leave the file byte for byte as it was, neither repaired nor
        // replaced by an empty database.
        QCOMPARE(read_bytes(BASES_DIR + "/ABC_2020.db"), junk);

        // Index 1 is XYZ, whose file is sound: one damaged database must not stop the others from
        // being listed.
        window->cmb_cod()->setCurrentIndex(1);
        QCOMPARE(table_rows(window->tabela()), QStringList{"1|ok"});
    }

    // F1 and the "?" button bring up "Sobre o Cartulo": the version, the licence whole, and each library built in.
    void about_shows_version_licence_and_libraries()
    {
        DataDir dir;
        auto w = open_window();
        QCOMPARE(w->btn_sobre()->toolTip(), QStringLiteral("Sobre o Cartulo (F1)"));
        for (const bool by_key : {true, false}) {
            QString title, version, licence_start, licence_end;
            QStringList libraries;
            // Everything is copied into locals while the dialog is open, and the checks follow
            // once it has closed.
            on_next_modal<DialogSobre>([&](DialogSobre *d) {
                title = d->windowTitle();
                version = d->lbl_versao->text();
                for (int row = 0; row < d->tabela->rowCount(); ++row)
                    libraries << d->tabela->item(row, 0)->text() + '|' + d->tabela->item(row, 1)->text() + '|' +
                                     d->tabela->item(row, 2)->text();
                const QString licence = d->txt_licenca->toPlainText();
                licence_start = licence.left(40);
                // simplified() trims the ends and folds line breaks into spaces, so a final
                // newline in the licence does not upset the endsWith check.
                licence_end = licence.right(60).simplified();
                // Return has to close the dialog, or the key press or click that opened it would
                // not come back.
                QTest::keyClick(d, Qt::Key_Return);
            });
            if (by_key)
                QTest::keyClick(w.get(), Qt::Key_F1);
            else
                w->btn_sobre()->click();
            QCOMPARE(title, QStringLiteral("Sobre o Cartulo"));
            QVERIFY2(version.contains(QStringLiteral("Cartulo ") + versao_cartulo()), qPrintable(version));
            QVERIFY(version.contains(QStringLiteral("GPL-3.0-or-later")));
            // The first 40 characters are 20 spaces and 20 letters of the heading, so the text
            // must be shown with its indentation intact.
            QCOMPARE(licence_start, QStringLiteral("                    GNU GENERAL PUBLIC L"));
            QVERIFY2(licence_end.endsWith(QStringLiteral("<https://www.gnu.org/licenses/why-not-lgpl.html>.")),
                     qPrintable(licence_end));
            // The versions expected here are asked of the running libraries, so an upgrade of Qt
            // or SQLite needs no change to the test.
            const QStringList qt = libraries.filter(QStringLiteral("Qt (Core, Gui, Widgets)"));
            QCOMPARE(qt.size(), 1);
            QVERIFY(qt[0].endsWith(QStringLiteral("|%1|LGPL-3.0-only").arg(qVersion())));
            QVERIFY(libraries.contains(QStringLiteral("SQLite|%1|domínio público").arg(sqlite3_libversion())));
            QVERIFY(QApplication::activeModalWidget() == nullptr);
        }
    }
};

// Creates the application object and runs the private slots in the order declared; a slot ending
// in _data only supplies the rows for the test of the same name.
QTEST_MAIN(TstFolhario)
#include "tst_folhario.moc"
