// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_entidades.h"
#include "folhario_fixture.h"
#include "historico_ficheiros.h"
#include "trinco_registo.h"

#include <QDir>
#include <QInputDialog>
#include <QListWidget>
#include <QLockFile>
#include <QSignalSpy>

namespace {

// Collects the texts from the top row down, so comparing the result checks the order of the
// entities as well as their wording.
QStringList list_texts(const QListWidget *lista)
{
    QStringList texts;
    for (int i = 0; i < lista->count(); ++i)
        texts << lista->item(i)->text();
    return texts;
}

// The whole question for the entity XYZ named Outra, letter by letter. A test that has renamed the
// entity compares only the start of the text, since the name is part of the first line.
const QString pergunta_eliminar = "Eliminar a entidade XYZ - Outra?\n"
                                  "\n"
                                  "Ao eliminar esta entidade, apenas estará a anular o seu registo no Cartulo.\n"
                                  "Os documentos associados continuam guardados nas respetivas bases de dados.\n"
                                  "\n"
                                  "Se pretender eliminá-los, deverá fazê-lo manualmente no gestor de ficheiros.";

void click_item(QListWidget *lista, int row)
{
    // visualItemRect gives coordinates within the list's viewport, so the click has to be sent to
    // the viewport and not to the list widget itself. The row must be in view for the click to
    // land on it.
    const QRect rect = lista->visualItemRect(lista->item(row));
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, rect.center());
}

// Opens the entity dialog from the main window's button and runs `act` on it; `act` closes it.
template <class Act> void with_entity_dialog(Folhario &w, Act act)
{
    // The helper is queued before the click because the dialog is modal: click() does not return
    // until the dialog closes. An `act` that left the dialog open would hang the test here.
    on_next_modal<DialogEntidades>(act);
    w.btn_entidades()->click();
}

} // namespace

// Qt Test runs the private slots one after another, with cleanup() after each. Every test starts
// from a DataDir and a registry written by save_entidades, then drives the dialog alone or through
// the main window. Answers to inputs and boxes are queued before the command that opens them, as
// the command blocks while they are up. The outcome is then read back from the registry, the
// dialog's list or the window.
class TstEntidades : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // An answer that was queued but not used would otherwise be given to a dialog of the next
        // test. Qt Test calls cleanup() after a failed test too, so one failure does not spread.
        drop_pending_modal_helpers();
        QVERIFY(!QApplication::activeModalWidget());
    }

    void dialog_lists_the_registry()
    {
        DataDir dir;
        // The second entity has a lower-case code and no name. The list shows both as stored: the
        // code is not capitalised, and the empty name leaves the separator at the end, "xyz - ".
        save_entidades({{"ABC", "Empresa"}, {"xyz", ""}});
        auto w = open_window();
        DialogEntidades dialog(w.get());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Gerir Entidades"));
        QCOMPARE(dialog.size(), QSize(420, 420));
        QCOMPARE(dialog.path, ENTIDADES_FILE);
        QCOMPARE(list_texts(dialog.lista), (QStringList{"ABC - Empresa", "xyz - "}));
        const QList<QAbstractButton *> buttons{dialog.btn_add, dialog.btn_edit, dialog.btn_del, dialog.btn_ok};
        QCOMPARE(shown_texts(buttons), (QStringList{"Adicionar", "Alterar", "Eliminar", "Fechar"}));
        // Two buttons with the same Alt letter would make the shortcut ambiguous, so the four
        // letters must differ.
        QVERIFY(distinct_mnemonics(buttons));
    }

    // A code may hold the separator the list shows between code and name: each item stands for its own entity.
    void a_code_that_holds_the_separator_is_its_own_entity()
    {
        DataDir dir;
        // Chosen to confuse any lookup by text: "ABC - D - Filial" begins like the item of ABC,
        // and XYZ has as its name what is the code of another entity. Splitting an item at the
        // first separator would give ABC for the second one.
        save_entidades({{"ABC", "Empresa"}, {"ABC - D", "Filial"}, {"XYZ", "ABC - D"}});
        auto w = open_window();
        // findText matches the whole text by default, so this finds the entity "ABC - D" and not
        // ABC.
        w->cmb_cod()->setCurrentIndex(w->cmb_cod()->findText("ABC - D"));
        QCOMPARE(w->txt_nome()->text(), QStringLiteral("Filial"));
        QString chosen;
        with_entity_dialog(*w, [&](DialogEntidades *dialog) {
            // Opened on the window's entity, not on the first whose text begins alike.
            chosen = dialog->item_escolhido() ? dialog->item_escolhido()->text() : QString();
            QStringList seen;
            answer_inputs({"Sucursal"}, &seen);
            // The two commands run without choosing again in between, so the removal also shows
            // that the renamed entity stayed chosen. The history below confirms it: the name
            // before the removal is Sucursal.
            dialog->alterar();
            BoxSeen yes;
            answer_next_box(&yes, QMessageBox::Yes);
            dialog->eliminar();
            dialog->accept();
        });
        QCOMPARE(chosen, QStringLiteral("ABC - D - Filial"));
        // ABC and XYZ come through untouched, although one shares the start of the removed code
        // and the other has that code as its name.
        QCOMPARE(load_entidades(), (QList<Entidade>{{"ABC", "Empresa"}, {"XYZ", "ABC - D"}}));
        // The registry's history tells of that entity alone: renamed, then removed.
        QStringList linhas;
        // One line per change: action, code, name before, name after. A removal has no name after,
        // hence the bar at the end of the second expected line. The entities written directly by
        // save_entidades leave no line here.
        for (const MudancaHistorico &m : historico_do_registo(historico_entidades_path(), {}))
            linhas << m.acao + '|' + m.entidade + '|' + m.nome_antes + '|' + m.nome_depois;
        QCOMPARE(linhas,
                 (QStringList{"entidade_renomeada|ABC - D|Filial|Sucursal", "entidade_removida|ABC - D|Sucursal|"}));
    }

    void adding_entities()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        auto w = open_window();
        DialogEntidades dialog(w.get());

        QStringList seen;
        // The blanks show what is tidied: " novo " is stored as NOVO, trimmed and in capitals,
        // while the name is only trimmed and keeps its letter case.
        answer_inputs({" novo ", "  Nova Empresa, Lda. "}, &seen);
        dialog.adicionar();
        // Each entry is the title, the label and the text the input starts with. Adding starts
        // from an empty text, so both entries end in a bar.
        QCOMPARE(seen, (QStringList{"Código|Código da entidade:|", "Nome|Nome da entidade:|"}));
        QCOMPARE(load_entidades(), (QList<Entidade>{{"ABC", "Empresa"}, {"NOVO", "Nova Empresa, Lda."}}));
        QCOMPARE(list_texts(dialog.lista), (QStringList{"ABC - Empresa", "NOVO - Nova Empresa, Lda."}));
        // The new entity is the one chosen, and the window follows it when the dialog closes.
        QVERIFY(dialog.item_escolhido());
        QCOMPARE(dialog.item_escolhido()->text(), QStringLiteral("NOVO - Nova Empresa, Lda."));
        QCOMPARE(dialog.entidade_selecionada, std::optional<QString>("NOVO"));

        // A blank name is fine.
        seen.clear();
        answer_inputs({"sem", "  "}, &seen);
        dialog.adicionar();
        QCOMPARE(load_entidades().last(), (Entidade{"SEM", ""}));

        // Cancelled or blank answers add nothing.
        for (const QStringList &answers : {QStringList{QString()}, QStringList{"   "}, QStringList{"ZZZ", QString()}}) {
            // A null QString stands for Cancel, which differs from an answer of blanks. A blank
            // code stops the command, yet a blank name was accepted just above.
            seen.clear();
            answer_inputs(answers, &seen);
            dialog.adicionar();
            // As many inputs as answers: a cancelled or blank code ends the command before the
            // name is asked, and ZZZ gets as far as the name, where the cancel drops the code
            // already typed.
            QCOMPARE(seen.size(), answers.size());
        }
        // ABC, NOVO and SEM.
        QCOMPARE(load_entidades().size(), 3);
    }

    // The window's code box could never file under these: the dialog refuses them with the box's own words.
    void codes_the_window_cannot_file_under_are_refused_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("why");
        const QString curto = "O código da entidade deve ter pelo menos 3 caracteres.";
        const QString barras = "O código da entidade não pode conter barras nem dois pontos, nem ser tão longo que não "
                               "caiba no nome de um ficheiro.";
        QTest::newRow("one character") << "x" << curto;
        // Four characters as typed but two once trimmed, so the minimum of three is counted after
        // trimming. The rows below have three or more characters and so can fail only for the
        // character they hold.
        QTest::newRow("two, with blanks") << " AB " << curto;
        QTest::newRow("slash") << "A/B" << barras;
        QTest::newRow("backslash") << "AB\\C" << barras;
        QTest::newRow("colon") << "C:AB" << barras;
    }
    void codes_the_window_cannot_file_under_are_refused()
    {
        QFETCH(QString, code);
        QFETCH(QString, why);
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        // Built without a main window: the check of the code belongs to the dialog and needs
        // nothing from the window's code box.
        DialogEntidades dialog;
        QStringList seen;
        answer_inputs({code}, &seen);
        BoxSeen box;
        answer_next_box(&box);
        dialog.adicionar();
        // Keeps the event loop running until the helper has seen the box, and fails if it does not
        // show up in time. The fields of `box` mean something only after this.
        QTRY_VERIFY(box.shown);
        QCOMPARE(seen.size(), 1); // the name is not even asked
        QCOMPARE(box.title, QStringLiteral("Código inválido"));
        QCOMPARE(box.text, why);
        QCOMPARE(load_entidades(), (QList<Entidade>{{"ABC", "Empresa"}}));
    }

    void duplicate_code_is_refused_in_any_letter_case()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        auto w = open_window();
        DialogEntidades dialog(w.get());
        // The file's bytes are kept rather than its entities, so a refused code that still led to
        // a reordered or reformatted file would be noticed.
        const QByteArray before = read_bytes(ENTIDADES_FILE);
        QStringList seen;
        answer_inputs({"abc", "Outra"}, &seen);
        BoxSeen box;
        answer_next_box(&box);
        // The warning box comes after the second input dialog; the helpers answer them in turn.
        dialog.adicionar();
        QTRY_VERIFY(box.shown);
        QCOMPARE(box.title, QStringLiteral("Erro"));
        QCOMPARE(box.text, QStringLiteral("Já existe uma entidade com esse código."));
        QCOMPARE(read_bytes(ENTIDADES_FILE), before);
    }

    // The dialog's list is read when it opens and can be out of date by the time of a change.
    // Adding must therefore start from the registry as it is on disk; saving the list it had would
    // drop IMP.
    void entity_added_by_another_program_meanwhile_is_kept()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        auto w = open_window();
        DialogEntidades dialog(w.get());
        // The importer registers an entity while the dialog is open.
        save_entidades({{"ABC", "Empresa"}, {"IMP", "Importada"}});
        QStringList seen;
        answer_inputs({"NEW", "Nova"}, &seen);
        dialog.adicionar();
        QCOMPARE(load_entidades(), (QList<Entidade>{{"ABC", "Empresa"}, {"IMP", "Importada"}, {"NEW", "Nova"}}));
        // The list is filled again from the registry after the change, so the other program's
        // entity appears along with the new one.
        QCOMPARE(list_texts(dialog.lista), (QStringList{"ABC - Empresa", "IMP - Importada", "NEW - Nova"}));

        // Adding the code the other program registered meanwhile is refused, not duplicated.
        save_entidades({{"ABC", "Empresa"}, {"IMP", "Importada"}, {"NEW", "Nova"}, {"LATE", ""}});
        BoxSeen box;
        answer_inputs({"late", "x"}, &seen);
        answer_next_box(&box);
        dialog.adicionar();
        QTRY_VERIFY(box.shown);
        QCOMPARE(box.text, QStringLiteral("Já existe uma entidade com esse código."));
        // The four entities written just above, with no second LATE.
        QCOMPARE(load_entidades().size(), 4);
    }

    void failed_registry_write_is_reported()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        auto w = open_window();
        DialogEntidades dialog(w.get());
        // Another program keeps the registry locked past the time a change waits (shortened here).
        TrincoRegisto::definir_abandono_ms(1000);
        QLockFile other(ENTIDADES_FILE + ".lock");
        // A wait of 0 means a single attempt, enough as nobody else uses this folder. The lock is
        // held until `other` goes out of scope, so it lasts through the whole command below.
        QVERIFY(other.tryLock(0));
        QStringList seen;
        answer_inputs({"NEW", "Nova"}, &seen);
        BoxSeen box;
        answer_next_box(&box);
        dialog.adicionar();
        QVERIFY(box.shown);
        QCOMPARE(box.title, QStringLiteral("Erro"));
        QVERIFY2(
            box.text.startsWith(QStringLiteral("Não foi possível gravar as entidades.\n"
                                               "O ficheiro de entidades está a ser alterado por outro programa.\n") +
                                QDir::toNativeSeparators(ENTIDADES_FILE + ".lock")),
            qPrintable(box.text));
        // Who holds the lock, in the details.
        QVERIFY2(box.details.contains("@"), qPrintable(box.details));
        // An entity that could not be saved must not stay in the list, where it would look
        // registered.
        QCOMPARE(list_texts(dialog.lista), QStringList{"ABC - Empresa"});
        QCOMPARE(load_entidades().size(), 1);
    }

    void renaming()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}, {"XYZ", "Outra"}});
        auto w = open_window();
        DialogEntidades dialog(w.get());

        // Nothing chosen: said, whether or not the list has taken the focus (which makes its first item current).
        for (const bool focus : {false, true}) {
            if (focus)
                dialog.lista->setFocus();
            // Both commands need a chosen entity and give the same warning. With the two focus
            // states that makes four rounds, each with a box of its own. A current item that came
            // from focus alone must not count as a choice, or eliminar would target the first
            // entity.
            for (const auto command : {&DialogEntidades::alterar, &DialogEntidades::eliminar}) {
                BoxSeen box;
                answer_next_box(&box);
                (dialog.*command)();
                QVERIFY(box.shown);
                QCOMPARE(box.title, QStringLiteral("Aviso"));
                QCOMPARE(box.text, QStringLiteral("Selecione uma entidade."));
            }
        }
        QCOMPARE(load_entidades().size(), 2);

        QStringList seen;
        dialog.lista->setCurrentRow(1);
        // The name box is as wide as the dialog it opens over: names are often long.
        int largura = 0;
        // The width has to be read while the input is open. Rejecting it leaves the name as it
        // was, so the next input still starts with Outra.
        on_next_modal<QInputDialog>([&](QInputDialog *input) {
            largura = input->width();
            input->reject();
        });
        dialog.alterar();
        QVERIFY2(largura >= dialog.width(), qPrintable(QStringLiteral("%1 < %2").arg(largura).arg(dialog.width())));
        answer_inputs({"  "}, &seen);
        dialog.alterar();
        // Renaming starts from the present name. Unlike a cancel, an answer of blanks is accepted
        // and empties the name. The input rejected above is not in `seen`, as another helper
        // handled it.
        QCOMPARE(seen, QStringList{"Alterar nome|Novo nome da entidade:|Outra"});
        QCOMPARE(load_entidades(), (QList<Entidade>{{"ABC", "Empresa"}, {"XYZ", ""}}));
        QCOMPARE(list_texts(dialog.lista), (QStringList{"ABC - Empresa", "XYZ - "}));
        // The renamed entity stays chosen: the next command acts on it, not on the first one.
        QVERIFY(dialog.item_escolhido());
        QCOMPARE(dialog.item_escolhido()->text(), QStringLiteral("XYZ - "));
        BoxSeen question;
        answer_next_box(&question, QMessageBox::No);
        dialog.eliminar();
        // The name is empty by now, so the question mark follows the separator directly.
        QVERIFY(question.text.startsWith(QStringLiteral("Eliminar a entidade XYZ - ?")));

        dialog.lista->setCurrentRow(0);
        seen.clear();
        // The null answer is a cancel: Empresa must remain, where blanks would have erased it.
        answer_inputs({QString()}, &seen);
        dialog.alterar();
        QCOMPARE(load_entidades().first().nome, QStringLiteral("Empresa"));
    }

    void removing_asks_first_and_keeps_the_databases()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}, {"XYZ", "Outra"}});
        store_rows({"XYZ", "2020", "00", "00"}, {{3, "kept"}});
        // The dialog on its own: it asks, removes, and says so to whoever listens.
        DialogEntidades dialog;
        // Counts the signal, which must come once for a removal that was confirmed and not at all
        // for one that was declined.
        QSignalSpy removed(&dialog, &DialogEntidades::entidade_removida);
        dialog.lista->setCurrentRow(1);

        BoxSeen no;
        answer_next_box(&no, QMessageBox::No);
        dialog.eliminar();
        QCOMPARE(no.title, QStringLiteral("Confirmar eliminação"));
        QCOMPARE(no.text, pergunta_eliminar);
        // Enter pressed without reading must not remove anything, so the button chosen beforehand
        // is No.
        QCOMPARE(no.default_button, QMessageBox::No);
        QCOMPARE(load_entidades().size(), 2);
        QCOMPARE(removed.count(), 0);

        BoxSeen yes;
        answer_next_box(&yes, QMessageBox::Yes);
        dialog.eliminar();
        QCOMPARE(load_entidades(), (QList<Entidade>{{"ABC", "Empresa"}}));
        QCOMPARE(list_texts(dialog.lista), QStringList{"ABC - Empresa"});
        QCOMPARE(removed.count(), 1);
        // Only the entry in the registry goes; the year's database of the removed entity is still
        // on disk, as the question promises.
        QVERIFY(db_exists("XYZ_2020.db"));
    }

    void main_window_follows_a_removal_at_once()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}, {"XYZ", "Outra"}});
        store_rows({"XYZ", "2020", "00", "00"}, {{3, "kept"}});
        auto w = open_window();
        // Puts the window on XYZ, the entity about to be removed, so that it has to move to
        // another one.
        w->cmb_cod()->setCurrentIndex(1);
        QStringList while_open;
        with_entity_dialog(*w, [&](DialogEntidades *dialog) {
            dialog->lista->setCurrentRow(1);
            static BoxSeen answered;
            // `answered` is static so that the pointer given to the helper remains valid after
            // this lambda returns.
            answer_next_box(&answered, QMessageBox::Yes);
            dialog->eliminar();
            // The first remaining entity is current before the dialog closes.
            while_open << w->cmb_cod()->currentText() << w->txt_nome()->text();
            // Added again, its documents are listed again.
            static QStringList seen;
            answer_inputs({"xyz", "Outra"}, &seen);
            dialog->adicionar();
            dialog->accept();
        });
        QCOMPARE(while_open, (QStringList{"ABC", "Empresa"}));
        w->cmb_cod()->setCurrentText("XYZ");
        // The row stored before the removal is listed again under the new registration, since the
        // documents are found by the entity's code.
        QCOMPARE(table_rows(w->tabela()), QStringList{"3|kept"});
    }

    void removing_the_last_entity_empties_the_window()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        store_rows({"ABC", "2020", "00", "00"}, {{1, "one"}});
        auto w = open_window();
        // The window opens on the first entity without any choice being made, so there is one row
        // on show to be cleared later.
        QCOMPARE(w->tabela()->rowCount(), 1);
        with_entity_dialog(*w, [](DialogEntidades *dialog) {
            dialog->lista->setCurrentRow(0);
            static BoxSeen answered;
            answer_next_box(&answered, QMessageBox::Yes);
            dialog->eliminar();
            dialog->btn_ok->click();
        });
        QCOMPARE(load_entidades(), QList<Entidade>{});
        // An empty registry is written as an empty JSON array, not as an empty or deleted file.
        QCOMPARE(read_bytes(ENTIDADES_FILE), QByteArray("[]"));
        QCOMPARE(w->cmb_cod()->currentText(), QString());
        QCOMPARE(w->cmb_cod()->count(), 0);
        QCOMPARE(w->txt_nome()->text(), QString());
        QCOMPARE(w->tabela()->rowCount(), 0);
    }

    void main_window_follows_a_click_or_a_keyboard_move()
    {
        DataDir dir;
        save_entidades({{"ABC", "Primeira"}, {"DEF", "Segunda"}, {"GHI", "Terceira"}});
        auto w = open_window();
        w->cmb_cod()->setCurrentIndex(1); // DEF

        // The dialog opens on the window's current entity.
        QString current_at_open;
        with_entity_dialog(*w, [&](DialogEntidades *dialog) {
            current_at_open = dialog->lista->currentItem()->text();
            dialog->btn_ok->click();
        });
        QCOMPARE(current_at_open, QStringLiteral("DEF - Segunda"));
        QCOMPARE(w->cmb_cod()->currentText(), QStringLiteral("DEF"));

        // A click, then Fechar: the window follows.
        with_entity_dialog(*w, [](DialogEntidades *dialog) {
            // Row 2 is GHI, while the window is still on DEF.
            click_item(dialog->lista, 2);
            dialog->btn_ok->click();
        });
        QCOMPARE(w->cmb_cod()->currentText(), QStringLiteral("GHI"));
        QCOMPARE(w->txt_nome()->text(), QStringLiteral("Terceira"));

        // Moving with the keyboard and closing with Fechar: the window follows, as after a click.
        with_entity_dialog(*w, [](DialogEntidades *dialog) {
            dialog->lista->setFocus();
            // The dialog opens on GHI, the window's entity since the click, so one step up reaches
            // DEF. The list needs the focus first to take the key.
            QTest::keyClick(dialog->lista, Qt::Key_Up);
            dialog->btn_ok->click();
        });
        QCOMPARE(w->cmb_cod()->currentText(), QStringLiteral("DEF"));
        QCOMPARE(w->txt_nome()->text(), QStringLiteral("Segunda"));

        // Enter on an entity closes the dialog on it; it adds nothing.
        QStringList asked;
        with_entity_dialog(*w, [&](DialogEntidades *dialog) {
            dialog->lista->setFocus();
            QTest::keyClick(dialog->lista, Qt::Key_Up);
            // A trap: if Enter also pressed the add button, the code input would open, be answered
            // and leave an entry in `asked`.
            answer_inputs({"never"}, &asked);
            QTest::keyClick(dialog->lista, Qt::Key_Return);
        });
        // The trap was not used and is still waiting, so it is removed before anything else can
        // open an input.
        drop_pending_modal_helpers();
        QVERIFY(asked.isEmpty());
        QCOMPARE(w->cmb_cod()->currentText(), QStringLiteral("ABC"));
        QCOMPARE(load_entidades().size(), 3);
    }

    void keyboard_choice_is_the_target_of_the_commands()
    {
        DataDir dir;
        save_entidades({{"ABC", "Primeira"}, {"DEF", "Segunda"}});
        auto w = open_window();
        QStringList seen;
        with_entity_dialog(*w, [&](DialogEntidades *dialog) {
            dialog->lista->setFocus();
            // From ABC, where the dialog opens, down to DEF. The input starting with Segunda shows
            // that the command took the entity reached by keyboard.
            QTest::keyClick(dialog->lista, Qt::Key_Down);
            answer_inputs({"Renomeada"}, &seen);
            dialog->alterar();
            // Closed by reject and not by Fechar, yet the window still ends on DEF.
            dialog->reject();
        });
        QCOMPARE(seen, QStringList{"Alterar nome|Novo nome da entidade:|Segunda"});
        QCOMPARE(load_entidades().last(), (Entidade{"DEF", "Renomeada"}));
        QCOMPARE(w->cmb_cod()->currentText(), QStringLiteral("DEF"));
    }

    void removing_a_clicked_other_entity_leaves_the_window_on_the_first()
    {
        DataDir dir;
        save_entidades({{"ABC", "Primeira"}, {"DEF", "Segunda"}, {"GHI", "Terceira"}});
        auto w = open_window();
        w->cmb_cod()->setCurrentIndex(2); // GHI
        with_entity_dialog(*w, [](DialogEntidades *dialog) {
            // The window is on GHI, so the entity clicked and removed is not the one it shows.
            click_item(dialog->lista, 1); // DEF
            static BoxSeen answered;
            answer_next_box(&answered, QMessageBox::Yes);
            dialog->eliminar();
            dialog->btn_ok->click();
        });
        QCOMPARE(load_entidades(), (QList<Entidade>{{"ABC", "Primeira"}, {"GHI", "Terceira"}}));
        // GHI is still registered, but the choice made in the dialog was DEF; with that gone the
        // window goes to the first entity and not back to GHI.
        QCOMPARE(w->cmb_cod()->currentText(), QStringLiteral("ABC"));
    }

    void closing_keeps_the_current_code_when_still_registered()
    {
        DataDir dir;
        save_entidades({{"ABC", "Primeira"}, {"DEF", "Segunda"}});
        auto w = open_window();
        clear_code(*w);
        // Typed in lower case and not picked from the list. The dialog is then closed without a
        // choice, and the window must end on the registered DEF with its name filled in.
        type_code(*w, "def");
        with_entity_dialog(*w, [](DialogEntidades *dialog) { dialog->close(); });
        QCOMPARE(w->cmb_cod()->currentText(), QStringLiteral("DEF"));
        QCOMPARE(w->txt_nome()->text(), QStringLiteral("Segunda"));
    }
};

// Supplies main(), which creates the application and runs the tests. The .moc include must follow
// the class, because Q_OBJECT is used in a .cpp file and the generated code needs the full
// declaration.
QTEST_MAIN(TstEntidades)
#include "tst_entidades.moc"
