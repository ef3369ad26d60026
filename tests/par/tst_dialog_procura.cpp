// SPDX-License-Identifier: GPL-3.0-or-later
#include "arquivo_atual.h"
#include "desfazer_operacao.h"
#include "dialog_procura.h"
#include "dialog_resumo.h"
#include "dialog_substituir.h"
#include "folhario_fixture.h"
#include "noutra_thread.h"
#include "plataforma.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSysInfo>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

namespace {

// Titles come from the model in its own column order, so they don't depend on how the view
// arranges or hides its columns.
QStringList headers(const QTableView *tabela)
{
    QStringList titles;
    for (int c = 0; c < tabela->model()->columnCount(); ++c)
        titles << tabela->model()->headerData(c, Qt::Horizontal).toString();
    return titles;
}

// What one search in the dialog showed.
struct Pesquisa
{
    // Stays false if the dialog never came up, which tells that apart from a search that found
    // nothing.
    bool opened = false;
    QString title;
    QStringList headers;
    QStringList rows;
    QString total;
    // Its shown flag stays false when the search raised no message box.
    BoxSeen box;
    QStringList buttons;
    bool mnemonics = false;
};

// Fills the next search dialog, runs the search with Enter in the location field (or the button when the
// number is given), records what it shows, then either chooses row `choose` (by `how`: "enter" or
// "double-click") or closes the dialog.
void search_next(Pesquisa *out, const QString &num, const QString &loc, bool missing, int choose = -1,
                 const QString &how = {})
{
    // The helper runs later, once the dialog is up, when search_next has already returned. The
    // texts are therefore captured by copy, while `out` is only a pointer: the caller's Pesquisa
    // has to live until the dialog has closed.
    on_next_modal<DialogProcura>([=](DialogProcura *dialog) {
        out->opened = true;
        out->title = dialog->windowTitle();
        const QList<QAbstractButton *> buttons{dialog->btn_procurar, dialog->btn_fechar, dialog->chk_falta,
                                               dialog->chk_sem_loc, dialog->btn_exportar};
        out->buttons = shown_texts(buttons);
        out->mnemonics = distinct_mnemonics(buttons);
        dialog->txt_num->setText(num);
        dialog->txt_loc->setText(loc);
        dialog->chk_falta->setChecked(missing);
        // Armed before the search, because a message box would hold up the click or key press
        // below until it is answered. When the search raises no box this watcher is left waiting;
        // cleanup() drops it, or the test itself does before it expects another box.
        answer_next_box(&out->box);
        // Only a truly empty number goes by the Enter key. A number of blanks, such as " ", still
        // goes by the button.
        if (num.isEmpty()) {
            dialog->txt_loc->setFocus();
            QTest::keyClick(dialog->txt_loc, Qt::Key_Return);
        } else {
            dialog->btn_procurar->click();
        }
        // Everything is recorded before a row is chosen, since choosing closes the dialog.
        out->headers = headers(dialog->tabela);
        out->rows = result_rows(dialog->tabela);
        out->total = dialog->lbl_total->text();
        // With no row to choose the dialog is closed here, so that the click that opened it can
        // return to the test.
        if (choose < 0 || !dialog->isVisible()) {
            if (dialog->isVisible())
                dialog->btn_fechar->click();
            return;
        }
        // `choose` counts rows of the results from 0, not document numbers.
        const QModelIndex index = dialog->tabela->model()->index(choose, 0);
        if (how == "enter") {
            dialog->tabela->setCurrentIndex(index);
            QTest::keyClick(dialog->tabela, Qt::Key_Return);
        } else {
            // The table lays its rows out once the dialog has repainted after the search.
            dialog->tabela->scrollTo(index);
            (void)QTest::qWaitFor([&] { return dialog->tabela->visualRect(index).isValid(); });
            // visualRect is in the coordinates of the viewport, so the clicks below go to the
            // viewport and not to the table itself.
            const QPoint centre = dialog->tabela->visualRect(index).center();
            // A double click as the system delivers it: a click, then the second press as a double click.
            QTest::mouseClick(dialog->tabela->viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(dialog->tabela->viewport(), Qt::LeftButton, {}, centre);
        }
        // If the choice did not close the dialog, it is rejected here: the test then fails at its
        // own comparisons instead of waiting on an open dialog.
        if (dialog->isVisible())
            dialog->reject();
    });
}

// File names only, sorted, so that two calls can be compared to see whether a database was added
// or removed in between. Changes inside a file don't show.
QStringList bases_folder()
{
    return QDir(BASES_DIR).entryList(QDir::Files, QDir::Name);
}

} // namespace

// Drives the search, summary and path replacement dialogs from the real window, over data made for
// each test. A test creates its DataDir, stores entities and rows, and only then opens the window.
// The button that opens a dialog returns after the dialog has closed, so the helper that will work
// it is registered before the click, and what it recorded is checked after. Dialogs inside dialogs
// follow the same rule, each helper being registered by the one outside it. Stored data is read
// back through arquivo_atual() to check what the window does not show.
class TstDialogProcura : public QObject
{
    Q_OBJECT

    // "Substituir caminhos" from /velho to /novo in the window, answered yes; the relink's operation.
    QString relink_velho_para_novo(Folhario *w)
    {
        // Filled by the message that follows the Yes; its shown flag tells whether the replacement
        // got that far.
        BoxSeen feito;
        on_next_modal<DialogSubstituir>([&](DialogSubstituir *dialog) {
            dialog->txt_antigo->setText("/velho");
            dialog->txt_novo->setText("/novo");
            // Registered while the dialog is open but before its button is clicked, as that click
            // brings up the question.
            on_next_modal<QMessageBox>([&](QMessageBox *box) {
                // The closing message comes up as a result of the Yes, so its answer has to be
                // ready before Yes is clicked.
                answer_next_box(&feito);
                box->button(QMessageBox::Yes)->click();
            });
            dialog->btn_substituir->click();
        });
        w->btn_substituir()->click();
        // An empty id tells the caller that the replacement did not finish; the callers check for
        // it before going on.
        if (!feito.shown)
            return {};
        // The newest change is at the end of the history, so its last line belongs to the relink
        // just made. This holds only while nothing else writes in between.
        return noutra_thread([] { return arquivo_atual().historico({}).mudancas; }).last().operacao;
    }

private slots:
    // Qt Test calls this after every test function and every data row. Helpers still waiting for a
    // dialog or box are dropped, or they would answer one that belongs to the next test.
    void cleanup()
    {
        drop_pending_modal_helpers();
        // A dialog left open would take the input meant for the next test's window.
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Opens the dialog twice, by the button and by Ctrl+F. No rows are stored, so the search for
    // "x" also shows the wording for no results.
    void button_and_shortcut_open_the_dialog()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        auto w = open_window();
        // The ampersand only marks the mnemonic letter, and which letter that is does not matter
        // here.
        QCOMPARE(w->btn_procurar()->text().remove('&'), QStringLiteral("Procurar"));
        QCOMPARE(w->btn_exportar()->text().remove('&'), QStringLiteral("Exportar"));

        Pesquisa by_button;
        search_next(&by_button, {}, "x", false);
        w->btn_procurar()->click();
        QVERIFY(by_button.opened);
        QCOMPARE(by_button.title, QStringLiteral("Procurar documentos"));
        QCOMPARE(by_button.buttons, (QStringList{"Procurar", "Fechar", "Só ficheiros em falta", "Só sem localização",
                                                 "Exportar resultados"}));
        // Two buttons sharing an Alt letter would make that key ambiguous.
        QVERIFY(by_button.mnemonics);
        QCOMPARE(by_button.headers, (QStringList{"Exercício", "Mês", "Diário", "Nº Documento", "Loc./URL"}));
        QCOMPARE(by_button.total, QStringLiteral("Nenhum documento encontrado."));

        Pesquisa by_key;
        search_next(&by_key, {}, "x", false);
        w->activateWindow();
        // Qt delivers a shortcut only in the active window, and activation may take a moment, so
        // the key is not sent before it is confirmed.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // With the focus in the table, the test also shows that the table does not keep Ctrl+F to
        // itself.
        w->tabela()->setFocus();
        QTest::keyClick(w->tabela(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(by_key.opened);
        QCOMPARE(by_key.title, QStringLiteral("Procurar documentos"));
    }

    // Both ways of choosing a result must lead to the same place in the window.
    void choosing_a_result_shows_it_in_the_window_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("enter") << "enter";
        QTest::newRow("double-click") << "double-click";
    }

    // Searches "fatura" over several years and chooses the third result, a document whose number
    // appears twice in its group, so that finding it again by number alone would not be enough.
    void choosing_a_result_shows_it_in_the_window()
    {
        QFETCH(QString, how);
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        store_rows({"ABC", "2020", "00", "00"}, {{1, "/arq/recibo_1.pdf"}});
        store_rows({"ABC", "2023", "05", "07"}, {{40, "/arq/FATURA_40.pdf"},
                                                 {41, "/arq/outra.pdf"},
                                                 {42, "/arq/fatura_42.pdf"},
                                                 {40, "/arq/fatura_40b.pdf"}});
        store_rows({"ABC", "2021", "11", "99"}, {{3, "\\\\srv\\Faturas\\3.pdf"}});
        // Another entity's document that matches too; it must not be among the results.
        store_rows({"XYZ", "2020", "00", "00"}, {{9, "/arq/fatura_xyz.pdf"}});
        auto w = open_window();
        // Taken after the rows are stored and the window is open, so that a difference later can
        // only come from the search.
        const QStringList files = bases_folder();

        Pesquisa pesquisa;
        search_next(&pesquisa, {}, "fatura", false, 2, how);
        w->btn_procurar()->click();
        // Case is ignored and the whole location is searched: number 3 is found by its folder,
        // Faturas. Results run by year and then by number, with the two documents 40 in the order
        // they were stored.
        QCOMPARE(pesquisa.rows, (QStringList{"2021|11|99|3|\\\\srv\\Faturas\\3.pdf", "2023|05|07|40|/arq/FATURA_40.pdf",
                                             "2023|05|07|40|/arq/fatura_40b.pdf", "2023|05|07|42|/arq/fatura_42.pdf"}));
        QCOMPARE(pesquisa.total, QStringLiteral("4 documentos encontrados."));
        QVERIFY(!pesquisa.box.shown);

        QCOMPARE((QStringList{w->cmb_exercicio()->currentText(), w->cmb_mes()->currentText(),
                              w->cmb_diario()->currentText()}),
                 (QStringList{"2023", "05", "07"}));
        // The window shows the whole group, including number 41, which the search had left out.
        QCOMPARE(table_rows(w->tabela()), (QStringList{"40|/arq/FATURA_40.pdf", "40|/arq/fatura_40b.pdf",
                                                       "41|/arq/outra.pdf", "42|/arq/fatura_42.pdf"}));
        // Result 2 was the second document 40, fatura_40b.pdf, which is row 1 of this group.
        // Selecting the first row numbered 40 would have given row 0.
        QCOMPARE(w->tabela()->currentRow(), 1);
        QVERIFY(w->tabela()->selectionModel()->isRowSelected(1));
        QCOMPARE(bases_folder(), files); // the search created no database
    }

    // One database has a file that exists, one that doesn't and a web address; the other has a
    // missing file and a document without a location. Number and missing files are then searched
    // separately.
    void by_number_and_missing_files()
    {
        DataDir dir;
        const QString present = dir.path("presente.pdf");
        // The only location here with a file behind it, so this document 7 must not be listed as
        // missing.
        write_bytes(present, "%PDF");
        save_entidades({{"ABC", "Empresa"}});
        store_rows({"ABC", "2020", "00", "00"}, {{7, present}, {8, dir.path("saiu/8.pdf")}, {9, "http://x/9"}});
        store_rows({"ABC", "2022", "01", "00"}, {{7, dir.path("saiu/7.pdf")}, {10, ""}});
        auto w = open_window();

        Pesquisa by_number;
        // The blanks around the number are ignored, and number 7 is found in both years.
        search_next(&by_number, " 7 ", {}, false);
        w->btn_procurar()->click();
        QCOMPARE(by_number.rows, (QStringList{"2020|00|00|7|" + present, "2022|01|00|7|" + dir.path("saiu/7.pdf")}));

        Pesquisa missing;
        // With the box for missing files ticked, number and location may both be empty; without it
        // the same search is refused, as the "nothing" row of wrong_input_is_refused shows.
        search_next(&missing, {}, {}, true);
        w->btn_procurar()->click();
        QVERIFY(!missing.box.shown);
        // Of the five documents, number 9 is a web address and number 10 has no location: neither
        // counts as a missing file.
        QCOMPARE(missing.rows,
                 (QStringList{"2020|00|00|8|" + dir.path("saiu/8.pdf"), "2022|01|00|7|" + dir.path("saiu/7.pdf")}));
        QCOMPARE(missing.total, QStringLiteral("2 documentos encontrados."));
    }

    // The limits are tried one step outside each end, 0 and 1000000. The last row shows that
    // blanks alone count as no input.
    void wrong_input_is_refused_data()
    {
        QTest::addColumn<QString>("num");
        QTest::addColumn<QString>("loc");
        QTest::addColumn<QString>("message");
        QTest::newRow("letters") << "12a"
                                 << ""
                                 << "O número do documento tem de ser numérico (apenas dígitos).";
        QTest::newRow("zero") << "0"
                              << ""
                              << "O número do documento tem de estar entre 1 e 999999.";
        // Refused even though its location "x" would find the stored document: a bad number is not
        // just left out of the search.
        QTest::newRow("too big") << "1000000"
                                 << "x"
                                 << "O número do documento tem de estar entre 1 e 999999.";
        QTest::newRow("nothing") << " "
                                 << "  "
                                 << "Indique o número do documento ou uma parte da localização.";
    }

    void wrong_input_is_refused()
    {
        QFETCH(QString, num);
        QFETCH(QString, loc);
        QFETCH(QString, message);
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        // This document would be found by a search for 12 or for "x", so empty results show that
        // the wrong input was not partly used.
        store_rows({"ABC", "2020", "00", "00"}, {{12, "x"}});
        auto w = open_window();
        Pesquisa pesquisa;
        search_next(&pesquisa, num, loc, false);
        w->btn_procurar()->click();
        QVERIFY(pesquisa.box.shown);
        QCOMPARE(pesquisa.box.title, QStringLiteral("Aviso"));
        // The message is compared whole, because each kind of mistake has its own.
        QCOMPARE(pesquisa.box.text, message);
        QCOMPARE(pesquisa.rows, QStringList());
    }

    void an_unreadable_year_is_reported_with_the_rest_found()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        store_rows({"ABC", "2020", "00", "00"}, {{1, "/a/fatura.pdf"}});
        // Has the name of the entity's 2021 database but 4096 letters inside, so SQLite cannot
        // read it as one.
        write_bytes(BASES_DIR + "/ABC_2021.db", QByteArray(4096, 'x'));
        auto w = open_window();
        Pesquisa pesquisa;
        search_next(&pesquisa, {}, "fatura", false);
        w->btn_procurar()->click();
        // The year that can be read still gives its result; one bad file does not empty the list.
        QCOMPARE(pesquisa.rows, (QStringList{"2020|00|00|1|/a/fatura.pdf"}));
        QVERIFY(pesquisa.box.shown);
        QCOMPARE(pesquisa.box.title, QStringLiteral("Erro"));
        QVERIFY2(pesquisa.box.text.startsWith("Não foi possível ler todos os exercícios"),
                 qPrintable(pesquisa.box.text));
        // The box must name the file, in the form the system writes paths, so that the user can
        // tell which year is missing from the results.
        QVERIFY2(pesquisa.box.text.contains(QDir::toNativeSeparators(BASES_DIR + "/ABC_2021.db")),
                 qPrintable(pesquisa.box.text));
    }

    // The importer files any year, month and journal its records' digits give. The year selector lists every year
    // the entity has a database for, and a month or journal outside the lists is added when a result needs it, so
    // that every document found can be shown and worked on.
    void every_result_can_be_shown_and_worked_on()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        // A year of three digits, a month above 12 and a journal of three digits.
        store_rows({"ABC", "205", "16", "100"}, {{5, "/a/antigo.pdf"}, {6, "/a/outro.pdf"}});
        auto w = open_window();
        QVERIFY(w->cmb_exercicio()->findText("205") >= 0);
        // Compared as text, "2020" would come before "205"; finding 205 first shows that the years
        // are ordered as numbers.
        QCOMPARE(w->cmb_exercicio()->itemText(0), QStringLiteral("205")); // in the order of the years
        // The unusual year is listed first but not selected on opening, so the window really has
        // to move when the result is chosen.
        QCOMPARE(w->cmb_exercicio()->currentText(), QStringLiteral("2020"));
        Pesquisa pesquisa;
        search_next(&pesquisa, "5", {}, false, 0, "enter");
        w->btn_procurar()->click();
        QCOMPARE(pesquisa.rows, (QStringList{"205|16|100|5|/a/antigo.pdf"}));
        QVERIFY(!pesquisa.box.shown);
        QCOMPARE(w->cmb_exercicio()->currentText(), QStringLiteral("205"));
        QCOMPARE(w->cmb_mes()->currentText(), QStringLiteral("16"));
        QCOMPARE(w->cmb_diario()->currentText(), QStringLiteral("100"));
        // The month needed by the result is added after those already in the list.
        QCOMPARE(w->cmb_mes()->itemText(w->cmb_mes()->count() - 1), QStringLiteral("16"));
        QCOMPARE(table_rows(w->tabela()), (QStringList{"5|/a/antigo.pdf", "6|/a/outro.pdf"}));
        // The document found is also the current row, which the deletion below relies on.
        QCOMPARE(w->tabela()->currentRow(), 0);

        // Deleted from there like any other.
        drop_pending_modal_helpers();
        BoxSeen yes;
        // The watcher left by search_next had to be dropped first: it was still waiting, as the
        // search raised no box, and could have taken this question without answering Yes.
        answer_next_box(&yes, QMessageBox::Yes);
        w->btn_apagar()->click();
        // Read from the database and not from the table: only document 5 is gone.
        QCOMPARE(stored_rows({"ABC", "205", "16", "100"}), QStringList{"6|/a/outro.pdf"});
    }

    // The dialog names the entity, finds "Crédito" for "credito", counts with the thousands separated, and comes back
    // with its search and results, on the row last chosen, when it is opened again.
    void the_dialog_names_the_entity_and_comes_back_with_its_results()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa Lda"}});
        {
            // The connection lives only in this block, so it is closed before the window opens the
            // same database.
            auto conn = open_entity_year_db("ABC", "2021");
            // One transaction for all the rows: otherwise SQLite would commit each of the 12503
            // inserts on its own, which is far slower.
            SQLite::Transaction fill(conn->db());
            for (int i = 1; i <= 12502; ++i)
                conn->insert_doc({{"ABC", "2021", "03", "04"}, i},
                                 QStringLiteral("\\\\srv\\Notas de Crédito\\%1.pdf").arg(i));
            // Does not contain the text searched, so a total of 12503 would mean that the search
            // had matched everything.
            conn->insert_doc({{"ABC", "2021", "03", "04"}, 12503}, "\\\\srv\\Faturas\\1.pdf");
            fill.commit();
        }
        auto w = open_window();
        QString entity, total;
        on_next_modal<DialogProcura>([&](DialogProcura *dialog) {
            entity = dialog->lbl_entidade->text();
            dialog->txt_loc->setText("CREDITO");
            dialog->btn_procurar->click();
            total = dialog->lbl_total->text();
            // Rows count from 0 and the numbers from 1, so row 4 is document 5.
            dialog->tabela->setCurrentIndex(dialog->tabela->model()->index(4, 0));
            QTest::keyClick(dialog->tabela, Qt::Key_Return);
        });
        w->btn_procurar()->click();
        QCOMPARE(entity, QStringLiteral("Entidade ABC - Empresa Lda"));
        // The thousands separator is a no-break space, which an ordinary space would not equal.
        QCOMPARE(total, QStringLiteral("12\u00A0502 documentos encontrados."));
        QCOMPARE(w->cmb_exercicio()->currentText(), QStringLiteral("2021"));
        // The group holds thousands of rows, and the current one must be the document chosen.
        QCOMPARE(table_rows(w->tabela()).at(w->tabela()->currentRow()),
                 QStringLiteral("5|\\\\srv\\Notas de Crédito\\5.pdf"));

        QString loc, again;
        // Starts at -1, which is no row, so that a dialog that never opened cannot pass for one
        // with a row selected.
        int current = -1, rows = 0;
        bool tab_left = false;
        on_next_modal<DialogProcura>([&](DialogProcura *dialog) {
            // Nothing is typed and no search is run this time: what is read here is what the
            // dialog brought back by itself.
            loc = dialog->txt_loc->text();
            again = dialog->lbl_total->text();
            rows = dialog->tabela->model()->rowCount();
            current = dialog->tabela->currentIndex().row();
            // Tab leaves the results for the buttons.
            dialog->tabela->setFocus();
            // A Qt table by default uses Tab to move from cell to cell, which would keep the
            // keyboard among 12502 rows.
            QTest::keyClick(dialog->tabela, Qt::Key_Tab);
            tab_left = !dialog->tabela->hasFocus();
            dialog->btn_fechar->click();
        });
        w->btn_procurar()->click();
        QCOMPARE(loc, QStringLiteral("CREDITO"));
        QCOMPARE(again, total);
        QCOMPARE(rows, 12502);
        // The row chosen the first time, not the top of the list.
        QCOMPARE(current, 4);
        QVERIFY(tab_left);
    }

    // "Só sem localização" lists the documents filed without one; the results are exported in the importer's layout.
    void documents_without_a_location_and_exporting_the_results()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        // Only number 2 lacks a location in this year; numbers 1 and 3 must stay out of the
        // results and out of the exported file.
        store_rows({"ABC", "2020", "01", "01"}, {{1, "/a/1.pdf"}, {2, ""}, {3, "/a/3.pdf"}});
        store_rows({"ABC", "2021", "02", "01"}, {{7, ""}});
        auto w = open_window();
        QStringList found;
        BoxSeen exported;
        const QString file = dir.path("resultados.csv");
        on_next_modal<DialogProcura>([&](DialogProcura *dialog) {
            // This box is enough for a search, with number and location both left empty.
            dialog->chk_sem_loc->setChecked(true);
            dialog->btn_procurar->click();
            found = result_rows(dialog->tabela);
            // The file dialog comes up inside the click on the export button, so its helper is
            // registered first; the message after saving is in turn prepared before the dialog is
            // accepted.
            on_next_modal<QFileDialog>([&](QFileDialog *save) {
                answer_next_box(&exported);
                // "fileNameEdit" is the name Qt gives the field in its own file dialog. A native
                // dialog has no such widget to find.
                save->findChild<QLineEdit *>("fileNameEdit")->setText(file);
                // accept() is protected in QFileDialog, so it is called by name through the
                // meta-object.
                QMetaObject::invokeMethod(save, "accept");
            });
            dialog->btn_exportar->click();
            dialog->btn_fechar->click();
        });
        w->btn_procurar()->click();
        QCOMPARE(found, (QStringList{"2020|01|01|2|", "2021|02|01|7|"}));
        QVERIFY(exported.shown);
        // Each line has code, entity name, year, month, journal, number and location. An empty
        // location leaves the comma at the end, so the number of fields stays the same.
        QCOMPARE(read_bytes(file), QByteArray("ABC,Empresa,2020,01,01,2,\r\nABC,Empresa,2021,02,01,7,\r\n"));
    }

    // The year at a glance: every month and journal that holds documents, with how many and how many have no
    // location; Enter shows the one chosen. It only reads: a year without a database creates none.
    void the_year_at_a_glance()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        // Month 10 is stored before month 02, and journal 11 before 01, so the order of the
        // summary cannot come from the order of storing.
        store_rows({"ABC", "2020", "10", "02"}, {{1, "/a/1.pdf"}, {2, ""}, {3, "/a/3.pdf"}});
        store_rows({"ABC", "2020", "02", "11"}, {{9, ""}});
        store_rows({"ABC", "2020", "02", "01"}, {{4, "/a/4.pdf"}});
        // Belongs to another year and must not enter the counts for 2020.
        store_rows({"ABC", "2021", "05", "05"}, {{1, "/b/1.pdf"}});
        auto w = open_window();
        QString title, entity, total;
        QStringList lines, clipped;
        on_next_modal<DialogResumo>([&](DialogResumo *dialog) {
            title = dialog->windowTitle();
            // Every heading is read whole ("Sem localização" the longest).
            const QHeaderView *header = dialog->tabela->horizontalHeader();
            for (int c = 0; c < 4; ++c) {
                // A column narrower than its header's size hint cuts its title, so the title is
                // noted and reported by name below.
                if (header->sectionSize(c) < header->sectionSizeHint(c))
                    clipped << dialog->tabela->horizontalHeaderItem(c)->text();
            }
            entity = dialog->lbl_entidade->text();
            total = dialog->lbl_total->text();
            for (int r = 0; r < dialog->tabela->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < 4; ++c)
                    cells << dialog->tabela->item(r, c)->text();
                lines << cells.join('|');
            }
            // The third line, month 10 and journal 02, differs from the group the window opens on.
            dialog->tabela->setCurrentCell(2, 0);
            QTest::keyClick(dialog->tabela, Qt::Key_Return);
        });
        w->btn_resumo()->click();
        QCOMPARE(title, QStringLiteral("Resumo do exercício"));
        QCOMPARE(clipped, QStringList());
        QCOMPARE(entity, QStringLiteral("Entidade ABC - Empresa  ·  Exercício 2020"));
        // Month, journal, documents, documents without a location: month 10 has three documents,
        // one of them without.
        QCOMPARE(lines, (QStringList{"02|01|1|0", "02|11|1|1", "10|02|3|1"}));
        // The sums of the lines above: 1 + 1 + 3 documents, and 0 + 1 + 1 without a location.
        QCOMPARE(total, QStringLiteral("5 documentos, 2 sem localização."));
        QCOMPARE(w->cmb_mes()->currentText(), QStringLiteral("10"));
        QCOMPARE(w->cmb_diario()->currentText(), QStringLiteral("02"));
        QCOMPARE(table_rows(w->tabela()), (QStringList{"1|/a/1.pdf", "2|", "3|/a/3.pdf"}));

        // Taken before the year changes, so that a database created by the change itself would
        // show too, not only one created by the summary.
        const QStringList files = QDir(BASES_DIR).entryList(QDir::Files);
        w->cmb_exercicio()->setCurrentText("2030");
        // Runs the event loop for a moment, so that work queued by the change of year can be done
        // before the summary opens.
        QTest::qWait(10);
        on_next_modal<DialogResumo>([&](DialogResumo *dialog) {
            total = dialog->lbl_total->text();
            dialog->btn_fechar->click();
        });
        w->btn_resumo()->click();
        QCOMPARE(total, QStringLiteral("O exercício não tem documentos."));
        QCOMPARE(QDir(BASES_DIR).entryList(QDir::Files), files);
    }

    // The very first start, with no last session and no start parameters, shows this year and month.
    void the_first_start_shows_this_year_and_month()
    {
        DataDir dir;
        // A fixed day makes the expected year and month independent of when the test runs.
        set_hoje_para_testes(QDate(2024, 3, 15));
        auto first = open_window();
        QCOMPARE(first->cmb_exercicio()->currentText(), QStringLiteral("2024"));
        QCOMPARE(first->cmb_mes()->currentText(), QStringLiteral("03"));
        QCOMPARE(first->cmb_diario()->currentText(), QStringLiteral("00"));
        first->cmb_mes()->setCurrentText("07");
        // Closing ends the first session; the second window must come back with its month.
        first->close();
        auto later = open_window();
        // July was chosen in the first session, so it wins over March, the month of the fixed
        // date.
        QCOMPARE(later->cmb_mes()->currentText(), QStringLiteral("07"));
        // A null date takes the place of the fixed one, so that March 2024 does not carry over
        // into later tests.
        set_hoje_para_testes(QDate());
    }

    // "Substituir caminhos" in the window: it says how many documents will change and how many new locations
    // exist, keeps the old ones in a file it names, and changes them.
    void replacing_paths_in_the_window()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        QDir().mkpath(dir.path("novo"));
        // The only one of the three new locations that exists, which gives the 1 in the question
        // below.
        write_bytes(dir.path("novo/1.pdf"), "%PDF");
        // Documents 1 and 2 here and 4 in 2021 are under /velho, which makes 3 to change; number 3
        // is elsewhere and must stay as it is.
        store_rows({"ABC", "2020", "00", "00"}, {{1, "/velho/1.pdf"}, {2, "/velho/2.pdf"}, {3, "/outro/3.pdf"}});
        store_rows({"ABC", "2021", "00", "00"}, {{4, "/velho/4.pdf"}});
        auto w = open_window();
        BoxSeen question, done;
        on_next_modal<DialogSubstituir>([&](DialogSubstituir *dialog) {
            dialog->txt_antigo->setText("/velho");
            dialog->txt_novo->setText(dir.path("novo"));
            // Handled by hand instead of by answer_next_box, because the closing message has to be
            // prepared between reading the question and answering it.
            on_next_modal<QMessageBox>([&](QMessageBox *box) {
                question.text = box->text();
                question.default_button = box->standardButton(box->defaultButton());
                answer_next_box(&done);
                box->button(QMessageBox::Yes)->click();
            });
            dialog->btn_substituir->click();
        });
        w->btn_substituir()->click();
        QCOMPARE(question.text, "Mudar a localização de 3 documentos de /velho para " + dir.path("novo") +
                                    "?\n1 dos novos caminhos existem.\n\nA alteração fica no histórico: Ctrl+Z, a "
                                    "seguir, repõe as localizações atuais.");
        // Pressing Enter without reading must not change hundreds of locations.
        QCOMPARE(question.default_button, QMessageBox::No);
        // The old locations stay beside the data as a record.
        const QStringList registo = QDir(BASE_DIR).entryList({"desfazer-substituicao-*.csv"}, QDir::Files);
        QCOMPARE(registo.size(), 1);
        // The record has the same layout as an export, with the old locations and only the
        // documents that changed.
        QCOMPARE(read_bytes(BASE_DIR + "/" + registo.first()),
                 QByteArray("ABC,Empresa,2020,00,00,1,/velho/1.pdf\r\nABC,Empresa,2020,00,00,2,/velho/2.pdf\r\n"
                            "ABC,Empresa,2021,00,00,4,/velho/4.pdf\r\n"));
        // Only the start of each path is replaced. Document 2 changes although its new file does
        // not exist: the question reports that but does not prevent it.
        QCOMPARE(table_rows(w->tabela()), (QStringList{"1|" + dir.path("novo") + "/1.pdf",
                                                       "2|" + dir.path("novo") + "/2.pdf", "3|/outro/3.pdf"}));
        // One operation in the history, across both years, by this program and user; the message names it.
        const QList<MudancaHistorico> historico = noutra_thread([] { return arquivo_atual().historico({}).mudancas; });
        // The relink was the last change made, so the last line of the history carries its id.
        const QString operacao = historico.last().operacao;
        QVERIFY(done.text.contains("Ctrl+Z repõe as anteriores (ou Cartulo3_Admin desfazer " + operacao + ")"));
        QStringList feitas;
        for (const MudancaHistorico &m : historico) {
            // The history also holds the lines from storing the rows, under other operations.
            if (m.operacao != operacao)
                continue;
            // The program recorded is the one running, here this test's own executable.
            QCOMPARE(m.programa, QStringLiteral("tst_dialog_procura"));
            QCOMPARE(m.utilizador, nome_utilizador());
            QCOMPARE(m.computador, QSysInfo::machineHostName());
            // The two-text form of arg() fills both places in one go, so a path containing a
            // percent sign and a digit is not taken for a place to fill.
            feitas << QStringLiteral("%1 %2 %3 %4>%5")
                          .arg(m.acao, m.base_exercicio)
                          .arg(*m.numero_antes)
                          .arg(m.local_antes, m.local_depois);
        }
        // The order in which the years were changed is not part of this check.
        feitas.sort();
        QCOMPARE(feitas, (QStringList{"alterado 2020 1 /velho/1.pdf>" + dir.path("novo") + "/1.pdf",
                                      "alterado 2020 2 /velho/2.pdf>" + dir.path("novo") + "/2.pdf",
                                      "alterado 2021 4 /velho/4.pdf>" + dir.path("novo") + "/4.pdf"}));
        // Ctrl+Z puts every year back as it was.
        reactivate(w.get());
        QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(table_rows(w->tabela()), (QStringList{"1|/velho/1.pdf", "2|/velho/2.pdf", "3|/outro/3.pdf"}));
        // The count covers both years, although the window shows only the two documents of 2020.
        QCOMPARE(w->lbl_aviso()->text(), QStringLiteral("Desfeita a última operação (3 documentos)."));
        // The window is on 2020, so the document of 2021 is read from the database.
        QCOMPARE(noutra_thread([] { return arquivo_atual().documentos_do_ano("ABC", "2021"); }).first().loc_url,
                 QStringLiteral("/velho/4.pdf"));
    }

    // Ctrl+Z of a relink across years while another program holds one of them past the connection's wait: the
    // window waits and tries again, and the undo, years undone before and after the wait alike, is one operation
    // whose count is every row.
    void an_undo_tried_again_after_a_held_year_is_one_operation()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        store_rows({"ABC", "2020", "00", "00"}, {{1, "/velho/1.pdf"}, {2, "/velho/2.pdf"}});
        // The rows are spread over two databases, so the undo can be done in one and still be
        // waiting for the other.
        store_rows({"ABC", "2021", "00", "00"}, {{4, "/velho/4.pdf"}});
        auto w = open_window();
        const QString relink = relink_velho_para_novo(w.get());
        QVERIFY(!relink.isEmpty());
        // Confirms the state before the undo; without it, rows that had never changed would pass
        // the final comparison.
        QCOMPARE(table_rows(w->tabela()), (QStringList{"1|/novo/1.pdf", "2|/novo/2.pdf"}));

        // 2021 is undone first; 2020 is held for longer than one try waits.
        auto outro =
            std::make_unique<SQLite::Database>((BASES_DIR + "/ABC_2020.db").toStdString(), SQLite::OPEN_READWRITE);
        // Takes SQLite's write lock at once: other connections can still read 2020 but cannot
        // write to it.
        outro->exec("BEGIN IMMEDIATE");
        // Fires only if the window keeps handling events while it waits. Closing the connection
        // rolls back its empty transaction and frees the lock.
        QTimer::singleShot(7000, [&] { outro.reset(); });
        // A box saying rows were left would be answered here and recorded.
        BoxSeen box;
        answer_next_box(&box);
        reactivate(w.get());
        // Returns after the whole undo, with its waiting and trying again, has ended.
        QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
        // The lock is already gone, so the undo really did last past the hold.
        QVERIFY(!outro);
        // Noted before the box below, which would set the flag itself.
        const bool sem_caixa = !box.shown;
        // Otherwise the watcher is given a box of the test's own, so that it ends with this test.
        if (sem_caixa)
            QMessageBox::information(w.get(), QStringLiteral("Fim"), QStringLiteral("Fim"));
        // Checked only now, because a failed check leaves the test at once, and the watcher would
        // still be holding a pointer to the local `box`.
        QVERIFY2(sem_caixa, qPrintable(box.text));
        // One row of 2021 from before the wait and two of 2020 from after it: the count covers
        // both tries and not just the last.
        QCOMPARE(w->lbl_aviso()->text(), QStringLiteral("Desfeita a última operação (3 documentos)."));
        QCOMPARE(table_rows(w->tabela()), (QStringList{"1|/velho/1.pdf", "2|/velho/2.pdf"}));
        QStringList desfazimentos;
        for (const MudancaHistorico &m : noutra_thread([] { return arquivo_atual().historico({}).mudancas; })) {
            // The lines of an undo carry the id of the operation they undo. Each undoing operation
            // is counted once, however many rows it has; a new id for the second try would make
            // two.
            if (m.desfaz == relink && !desfazimentos.contains(m.operacao))
                desfazimentos << m.operacao;
        }
        QCOMPARE(desfazimentos.size(), 1);
    }

    // Ctrl+Z of an operation the console undid meanwhile says so, and changes nothing.
    void ctrl_z_of_an_operation_undone_elsewhere_says_so()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        store_rows({"ABC", "2020", "00", "00"}, {{1, "/velho/1.pdf"}});
        auto w = open_window();
        // Made in the window, so it is the operation that Ctrl+Z will try to undo.
        const QString relink = relink_velho_para_novo(w.get());
        QVERIFY(!relink.isEmpty());
        const Operacao consola = Operacao::nova();
        // Undone directly in the database, without the window: its one row goes back, and the
        // window still has the relink as its last operation.
        QCOMPARE(noutra_thread([&] { return desfazer_operacao(arquivo_atual(), relink, consola, {}).desfeitas(); }), 1);
        BoxSeen box;
        answer_next_box(&box);
        reactivate(w.get());
        QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
        // The message carries the id of the undo made above, so the user can look up in the
        // history who did it.
        QCOMPARE(box.text,
                 "Nada foi desfeito: a última operação já tinha sido desfeita (pela operação " + consola.id + ").");
        const QList<MudancaHistorico> historico = noutra_thread([] { return arquivo_atual().historico({}).mudancas; });
        // A second undo would have added a fourth line.
        QCOMPARE(historico.size(), 3); // filed, relinked, undone once
        QCOMPARE(noutra_thread([] { return arquivo_atual().documentos_do_ano("ABC", "2020"); }).first().loc_url,
                 QStringLiteral("/velho/1.pdf"));
    }

    // Without an entity, or with a code that cannot name a file, every command says what is missing.
    void without_an_entity_every_command_says_so()
    {
        DataDir dir;
        auto w = open_window();
        for (const QString &code : {QString(), QStringLiteral("A/BC")}) {
            // A slash would be read as a folder separator in a database name such as ABC_2021.db.
            w->cmb_cod()->setCurrentText(code);
            for (QPushButton *button : {w->btn_novo(), w->btn_alterar(), w->btn_apagar(), w->btn_ver(),
                                        w->btn_procurar(), w->btn_exportar()}) {
                // A new record for every button, so that a box shown for the one before cannot
                // count for this one.
                BoxSeen box;
                answer_next_box(&box);
                // The check must come before anything else the command does: no other dialog is
                // expected here and none would be answered.
                button->click();
                QVERIFY2(box.shown, qPrintable(button->text()));
                QCOMPARE(box.title, QStringLiteral("Aviso"));
                QCOMPARE(box.text, code.isEmpty()
                                       ? QStringLiteral("Indique o código da entidade.")
                                       : QStringLiteral("O código da entidade não pode conter barras nem dois pontos, "
                                                        "nem ser tão longo que não caiba no nome de um ficheiro."));
            }
        }
        // After both codes and all six buttons there is still no database, so a refused command
        // leaves nothing behind.
        QVERIFY(QDir(BASES_DIR).entryList(QDir::Files).isEmpty());
    }
};

// Provides a QApplication, which the widgets in these tests need.
QTEST_MAIN(TstDialogProcura)
#include "tst_dialog_procura.moc"
