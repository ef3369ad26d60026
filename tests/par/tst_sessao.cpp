// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_documento.h"
#include "folhario_fixture.h"
#include "mensagens.h"
#include "modal.h"
#include "parametros.h"
#include "ultima_sessao.h"

#include <QLabel>

namespace {

// The arguments go through the same parsing as a real command line, without the program's name:
// the first one is the entity's code.
std::unique_ptr<Folhario> start_with(const QStringList &args)
{
    return open_window(build_start_params_from_argv(args));
}

// Reads what the widgets show, in the order code, name, year, month, journal. The name may differ
// from the stored one, and the code may be in the case it was typed.
QStringList selection(const Folhario &w)
{
    return {w.cmb_cod()->currentText(), w.txt_nome()->text(), w.cmb_exercicio()->currentText(),
            w.cmb_mes()->currentText(), w.cmb_diario()->currentText()};
}

// Puts a last session on disk before a window is opened, so a test need not close an earlier
// window to have one.
void write_session(const QString &code, const QString &year, const QString &month, const QString &journal)
{
    write_ultima_sessao({code, year, month, journal});
}

} // namespace

// Test data columns carry their values as QVariant, which needs the type declared; the macro has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<QStringList>)

class TstSessao : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test and each data row, failed ones too. A helper still waiting for a modal
    // that never came would otherwise answer a box of the next test.
    void cleanup()
    {
        drop_pending_modal_helpers();
        QVERIFY(!QApplication::activeModalWidget());
    }

    // What a restore that did not finish left, said at the start in a box naming the folders: a warning when the
    // data of before are in place (the window opens), an error when the data folder is missing (it does not).
    void an_unfinished_restore_is_said_at_the_start_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::newRow("stopped while copying") << false;
        QTest::newRow("data folder missing") << true;
    }

    void an_unfinished_restore_is_said_at_the_start()
    {
        QFETCH(bool, missing);
        DataDir dir;
        // The two states are kept apart: por_mover holds the one folder still to be moved into
        // place, a_meio lists the folders of copies that stopped halfway.
        ReposicaoInterrompida reposicao;
        if (missing)
            reposicao.por_mover = dir.path("base-reposta-2026-01-01-000000");
        else
            reposicao.a_meio << dir.path("base-a-repor-2026-01-01-000000");
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Set up before the call, because the box is already answered when avisar_reposicao
        // returns; text and icon are copied out while the box still exists.
        on_next_modal<QMessageBox>([&](QMessageBox *box) {
            text = box->text();
            icon = box->icon();
            box->accept();
        });
        // The result says whether the start may go on: true after the warning, false after the
        // error.
        QCOMPARE(avisar_reposicao(nullptr, reposicao), !missing);
        QCOMPARE(icon, missing ? QMessageBox::Critical : QMessageBox::Warning);
        QVERIFY2(text.contains(QDir::toNativeSeparators(missing ? dir.path("base-reposta-2026-01-01-000000")
                                                                : dir.path("base-a-repor-2026-01-01-000000"))),
                 qPrintable(text));
        // Besides the folder, the text must say which state the data are in: missing, or still
        // those of before the restore.
        QVERIFY(text.contains(missing ? "não existe"
                                      : "os dados em " + QDir::toNativeSeparators(BASE_DIR) + " são os de antes dela"));
        // Nothing left: no box at all.
        QVERIFY(avisar_reposicao(nullptr, {}));
    }

    void command_line_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<std::optional<QStringList>>("params");
        // No arguments at all give no parameters, which is different from a list with an empty
        // code.
        QTest::newRow("none") << QStringList{} << std::optional<QStringList>{};
        // A missing name is filled in as an empty string, so there are at least two elements
        // whenever there are parameters.
        QTest::newRow("code only") << QStringList{" abc "} << std::optional<QStringList>{{"ABC", ""}};
        // Code and name are trimmed and the code put in upper case. Year, month, journal and
        // document pass unchanged, blanks included, and the seventh argument is dropped.
        QTest::newRow("all six, later ones as given")
            << QStringList{"abc", " Empresa ", " 2021", "3 ", "5", "0123", "ignored"}
            << std::optional<QStringList>{{"ABC", "Empresa", " 2021", "3 ", "5", "0123"}};
        // Whether the window can open on the code is the window's to say (below).
        QTest::newRow("two characters") << QStringList{"AB", "x"} << std::optional<QStringList>{{"AB", "x"}};
        QTest::newRow("four characters") << QStringList{"ABCD"} << std::optional<QStringList>{{"ABCD", ""}};
        // The trimming takes the no-break space as a blank, and the upper case reaches letters
        // with accents: ã becomes Ã.
        QTest::newRow("three after trimming") << QStringList{"\u00A0ãbc\t"} << std::optional<QStringList>{{"ÃBC", ""}};
    }
    void command_line()
    {
        QFETCH(QStringList, args);
        QFETCH(std::optional<QStringList>, params);
        QCOMPARE(build_start_params_from_argv(args), params);
    }

    // A start line the window cannot open on is said in a box, and nothing is registered nor brought up: the
    // clerk of the program that opened the window would otherwise file into whatever entity it shows. A registered
    // entity opens whatever its code's length; a new one needs the command line's 3 characters.
    void refused_start_lines_are_said_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("why");
        // Ends each of the refusals below, so every row checks that the user is told nothing was
        // registered or opened.
        const QString fim = " Nada foi registado nem aberto: escolha a entidade na janela, ou corrija o código no "
                            "programa que abriu o Cartulo.";
        const QString barras = "mas esse código não pode ser usado: O código da entidade não pode conter barras nem "
                               "dois pontos, nem ser tão longo que não caiba no nome de um ficheiro.";
        // Blanks alone count as no code, even when a name and a year follow.
        QTest::newRow("no code") << QStringList{"  ", "Empresa", "2021"}
                                 << "O Cartulo foi aberto sem o código da entidade." + fim;
        QTest::newRow("two characters")
            << QStringList{"ab", "Empresa"}
            << "O Cartulo foi aberto para a entidade «AB», mas esse código não pode ser usado: O código da entidade "
               "deve ter pelo menos 3 caracteres." +
                   fim;
        // ABCE differs from the registered ABCD in its last letter, so a near match is not taken
        // for the entity. It also carries a document number, which the test expects to be dropped.
        QTest::newRow("four, not registered")
            << QStringList{"ABCE", "Empresa", "2021", "1", "1", "7"}
            << "O Cartulo foi aberto para a entidade «ABCE», que não está registada; uma entidade nova aberta assim "
               "tem de ter um código de 3 caracteres (registe-a primeiro em «Gerir Entidades»)." +
                   fim;
        QTest::newRow("slash") << QStringList{"A/B"} << "O Cartulo foi aberto para a entidade «A/B», " + barras + fim;
        QTest::newRow("up a folder") << QStringList{"../"}
                                     << "O Cartulo foi aberto para a entidade «../», " + barras + fim;
        QTest::newRow("colon") << QStringList{"a:b"} << "O Cartulo foi aberto para a entidade «A:B», " + barras + fim;
        // The control character sits between letters, where trimming does not reach it, and the
        // message repeats it as it came.
        QTest::newRow("control character")
            << QStringList{"A\u0007B"}
            << "O Cartulo foi aberto para a entidade «A\u0007B», mas o código tem caracteres de controlo." + fim;
    }

    void refused_start_lines_are_said()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, why);
        DataDir dir;
        // XYZ comes first in the registry, and it is the entity the window must fall back to,
        // there being no last session.
        save_entidades({{"XYZ", "Outra"}, {"ABCD", "Quatro"}});
        const QByteArray before = read_bytes(ENTIDADES_FILE);
        BoxSeen box;
        // The answer is queued before the window is made, since the box comes up during the start.
        answer_next_box(&box);
        auto w = start_with(args);
        QVERIFY(box.shown);
        QCOMPARE(box.title, QStringLiteral("Aviso"));
        QCOMPARE(box.text, why);
        // Comparing the raw bytes, and not the entities read from them, also catches a rewrite
        // that changes just the layout.
        QCOMPARE(read_bytes(ENTIDADES_FILE), before);
        QCOMPARE(w->cmb_cod()->currentText(), QStringLiteral("XYZ"));
        QVERIFY(!w->doc_a_abrir());
    }

    void a_registered_code_of_any_length_opens()
    {
        DataDir dir;
        save_entidades({{"XYZ", "Outra"}, {"ABCD", "Quatro"}});
        // Four characters pass here because ABCD is registered; ABCE in the rows above is refused
        // for want of that. Month and journal are not given and stay at "00".
        auto w = start_with({"abcd", "", "2021"});
        QCOMPARE(selection(*w), (QStringList{"ABCD", "Quatro", "2021", "00", "00"}));
    }

    void new_entity_from_parameters_is_registered_at_once()
    {
        DataDir dir;
        save_entidades({{"XYZ", "Outra"}});
        auto w = start_with({"abc", " Empresa "});
        // The file already holds the new entity, name trimmed and placed after the existing one,
        // before anything is done in the window.
        QCOMPARE(load_entidades(), (QList<Entidade>{{"XYZ", "Outra"}, {"ABC", "Empresa"}}));
        QCOMPARE(selection(*w), (QStringList{"ABC", "Empresa", "2020", "00", "00"}));
        // The list of codes must have taken in the new entity, and just once.
        QCOMPARE(w->cmb_cod()->count(), 2);
    }

    void single_argument_names_the_entity_after_its_code()
    {
        DataDir dir;
        auto w = start_with({"ABC"});
        // The parser leaves the name empty and the registration then uses the code for it, so ABC
        // is stored with the name ABC.
        QCOMPARE(load_entidades(), (QList<Entidade>{{"ABC", "ABC"}}));
        QCOMPARE(w->txt_nome()->text(), QStringLiteral("ABC"));
    }

    void existing_entity_keeps_its_stored_name()
    {
        DataDir dir;
        save_entidades({{"ABC", "Registada"}});
        const QByteArray before = read_bytes(ENTIDADES_FILE);
        auto w = start_with({"abc", "Outro Nome"});
        // The name from the start line is for this window alone: the registry's bytes do not
        // change, and the next start without a name shows "Registada".
        QCOMPARE(w->txt_nome()->text(), QStringLiteral("Outro Nome"));
        QCOMPARE(read_bytes(ENTIDADES_FILE), before);
        auto w2 = start_with({"abc"});
        QCOMPARE(w2->txt_nome()->text(), QStringLiteral("Registada"));
    }

    void period_parameters_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("selected");
        // The last session chose 2022 / 07 / 09; parameters override what they name.
        QTest::newRow("all") << QStringList{"ABC", "", "2021", "3", "5"}
                             << QStringList{"ABC", "Empresa", "2021", "03", "05"};
        // The number is read with blanks and sign allowed, the no-break space included: " +3 "
        // selects "03".
        QTest::newRow("blanks and sign") << QStringList{"ABC", "", "2021", " +3 ", "\u00A05"}
                                         << QStringList{"ABC", "Empresa", "2021", "03", "05"};
        // Each value that matches nothing leaves the one from the session in place, so the result
        // is 2022, 07, 09 and no error is shown.
        QTest::newRow("month 16, journal -3, year 24 match nothing")
            << QStringList{"ABC", "", "24", "16", "-3"} << QStringList{"ABC", "Empresa", "2022", "07", "09"};
        // The year is compared as given. " 2021" is not "2021", whereas a month with blanks would
        // match.
        QTest::newRow("year with blanks matches nothing")
            << QStringList{"ABC", "", " 2021"} << QStringList{"ABC", "Empresa", "2022", "07", "09"};
    }
    void period_parameters()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, selected);
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        // None of these values is a default of the window (2020, 00, 00), so the result tells
        // apart a value kept from the session and one never set.
        write_session("ABC", "2022", "07", "09");
        auto w = start_with(args);
        QCOMPARE(selection(*w), selected);
    }

    // Outside the lists, a month or journal is shown when the year holds documents filed under it, as is a year the
    // entity has a database for; one that holds nothing still changes nothing.
    void period_outside_the_lists_that_holds_documents_is_shown()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        // None of 24, 16 and 120 is among the usual choices; this one document is what makes all
        // three acceptable.
        store_rows({"ABC", "24", "16", "120"}, {{7, "/a/7.pdf"}});
        write_session("ABC", "2022", "07", "09");
        auto w = start_with({"ABC", "", "24", "16", "120", "7"});
        QCOMPARE(selection(*w), (QStringList{"ABC", "Empresa", "24", "16", "120"}));
        QCOMPARE(table_rows(w->tabela()), QStringList{"7|/a/7.pdf"});

        // Month 17 holds nothing, so the session's 07 stays, while year 24 and journal 120 are
        // still taken. Each part is judged by itself, and the journal need not have documents in
        // the month shown.
        auto other = start_with({"ABC", "", "24", "17", "120"});
        QCOMPARE(selection(*other), (QStringList{"ABC", "Empresa", "24", "07", "120"}));
    }

    // A registry that does not read is said once at the start, naming the file and what is wrong with it. The
    // window opens to look at documents, refuses whatever would write the registry (the start line's entity
    // included), leaves the file exactly as it is, and follows it once it is mended.
    void damaged_registry_is_said_at_start_and_never_written_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("defeito");
        QTest::addColumn<QStringList>("args");
        const QByteArray abc("{\"codigo\": \"ABC\", \"nome\": \"Empresa\"}");
        const QString text = QStringLiteral("[{\"codigo\": \"ABC\", \"nome\": \"Gestão\"}]");
        // The raw memory of the string, two bytes for each UTF-16 unit. The mark FF FE put before
        // it in the row below announces the low byte first.
        const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        // Ends inside the second entity's code, so the first entity is whole and could be read;
        // the file must still be refused as a whole.
        const QByteArray cut = "[" + abc + ",\r\n{\"codigo\": \"DE";
        QTest::newRow("cut short, start line") << cut << "termina a meio" << QStringList{"new", "Nova"};
        QTest::newRow("cut short, last session") << cut << "termina a meio" << QStringList{};
        QTest::newRow("UTF-16") << "\xFF\xFE" + utf16 << "está escrito em UTF-16, e não em UTF-8" << QStringList{};
        QTest::newRow("an object, start line") << abc << "não é uma lista de entidades" << QStringList{"new", "Nova"};
        // The byte is counted from 1. The text abc has 36 bytes, so "[" is byte 1, abc fills 2 to
        // 37, "]" is 38, the line end 39 and 40, and the extra text begins at 41, which is 36 + 5.
        QTest::newRow("a list and more")
            << "[" + abc + "]\r\n[]"
            << QStringLiteral("tem texto a mais depois do fim da lista (no byte %1)").arg(abc.size() + 5)
            << QStringList{};
        // The position in the message counts from 1: the first element is a proper entity and the
        // 5 is element 2.
        QTest::newRow("a number among the entities")
            << "[" + abc + ", 5]"
            << "o elemento 2 não é uma entidade com \"codigo\" e \"nome\" em texto" << QStringList{};
    }
    void damaged_registry_is_said_at_start_and_never_written()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, defeito);
        QFETCH(QStringList, args);
        DataDir dir;
        // The documents live in the database of the entity and year, not in the registry, which is
        // why they can be listed while the registry is damaged.
        store_rows({"ABC", "2020", "00", "00"}, {{1, "one"}});
        write_session("ABC", "2020", "00", "00");
        write_bytes(ENTIDADES_FILE, bytes);
        // With arguments the window shows the start line's code in upper case; without them, the
        // code of the last session.
        const QString code = args.isEmpty() ? QStringLiteral("ABC") : QStringLiteral("NEW");

        bool shown = false;
        QString said, informative;
        on_next_modal<QMessageBox>([&](QMessageBox *box) {
            shown = true;
            said = box->text();
            informative = box->informativeText();
            box->accept();
        });
        auto w = start_with(args);
        QVERIFY(shown);
        QCOMPARE(said, "Não foi possível ler as entidades.\nO ficheiro de entidades está danificado e não pode ser "
                       "lido; nada foi gravado nele.\n" +
                           QDir::toNativeSeparators(ENTIDADES_FILE) + ": " + defeito + '.');
        QVERIFY2(informative.contains("nenhuma entidade pode ser registada, alterada ou removida"),
                 qPrintable(informative));
        QCOMPARE(w->cmb_cod()->currentText(), code);
        // A restored session must list its document. For the start line's entity, which could not
        // be registered, the window must show the label that says so.
        if (args.isEmpty())
            QCOMPARE(table_rows(w->tabela()), QStringList{"1|one"});
        else
            QVERIFY(w->lbl_nao_registada()->isVisible());

        // The answer is set up before each click because the box holds up the click until it is
        // closed. The message must name the code that is shown.
        BoxSeen novo;
        answer_next_box(&novo);
        QTest::mouseClick(w->btn_novo(), Qt::LeftButton);
        QVERIFY(novo.shown);
        QVERIFY2(novo.text.startsWith(QStringLiteral("A entidade %1 não está registada, e não pode ser registada "
                                                     "enquanto o ficheiro de entidades estiver danificado; nada foi "
                                                     "arquivado.\n")
                                          .arg(code)),
                 qPrintable(novo.text));
        BoxSeen gerir;
        answer_next_box(&gerir);
        QTest::mouseClick(w->btn_entidades(), Qt::LeftButton);
        QVERIFY2(gerir.text.startsWith("As entidades não podem ser geridas enquanto o ficheiro de entidades estiver "
                                       "danificado.\n"),
                 qPrintable(gerir.text));
        // Checked after both refused actions, so neither the start nor a click may have touched
        // the file.
        QCOMPARE(read_bytes(ENTIDADES_FILE), bytes);
        // The pattern also matches names that continue after ".json", and hidden entries are
        // included, so a temporary file or a copy left beside the registry would fail the test.
        QCOMPARE(QDir(BASE_DIR).entryList({"entidades.json*"}, QDir::AllEntries | QDir::Hidden),
                 QStringList{"entidades.json"});

        // Mended by hand (or put back from a copy): the window follows it, and the code is registered again.
        write_bytes(ENTIDADES_FILE, entidades_to_json({{"ABC", "Empresa"}, {"NEW", "Nova"}}));
        // The window notices the changed file on its own, through the event loop. QTRY_COMPARE
        // keeps the loop running until the two entities appear or the wait runs out.
        QTRY_COMPARE(w->cmb_cod()->count(), 2);
        QCOMPARE(w->cmb_cod()->currentText(), code);
        // The code stays selected through the reload and its name now comes from the mended file.
        QCOMPARE(w->txt_nome()->text(), code == "ABC" ? QStringLiteral("Empresa") : QStringLiteral("Nova"));
        QVERIFY(!w->lbl_nao_registada()->isVisible());
    }

    // A zero-byte registry is an empty one: nothing is said, and it is not rewritten at the start.
    void zero_byte_registry_opens_empty_and_is_left_as_it_is()
    {
        DataDir dir;
        write_bytes(ENTIDADES_FILE, QByteArray());
        // Collects the boxes from here on, so it must exist before the window starts.
        AllBoxes boxes;
        auto w = start_with({});
        QCOMPARE(boxes.seen, QStringList{});
        QCOMPARE(w->cmb_cod()->count(), 0);
        QCOMPARE(QFileInfo(ENTIDADES_FILE).size(), 0);
    }

    void month_that_is_not_a_number_is_reported_after_the_entity()
    {
        DataDir dir;
        store_rows({"NEW", "2021", "00", "00"}, {{1, "one"}});
        // The document is stored under month and journal "00", where the window stays once the bad
        // month stops the reading of the parameters.
        BoxSeen box;
        answer_next_box(&box);
        Folhario w(build_start_params_from_argv({"new", "Nova", "2021", "x", "5"}));
        QVERIFY(box.shown);
        QCOMPARE(box.title, QStringLiteral("Erro"));
        QCOMPARE(box.text, QStringLiteral("Erro ao processar parâmetros GUI:\n\"x\" não é um número inteiro."));
        // The entity was registered and the year set before the month failed. The journal "5"
        // comes after it and is not applied, so both month and journal remain "00".
        QCOMPARE(load_entidades(), (QList<Entidade>{{"NEW", "Nova"}}));
        QCOMPARE(selection(w), (QStringList{"NEW", "Nova", "2021", "00", "00"}));
        QCOMPARE(table_rows(w.tabela()), QStringList{"1|one"});
    }

    void pending_document_listed_with_a_location_is_selected()
    {
        DataDir dir;
        // The list is ordered by number, so 7 is row 0 and 1234 is row 1, the row expected to be
        // selected.
        store_rows({"ABC", "2021", "03", "05"}, {{7, "a"}, {1234, "C:/x.pdf"}});
        auto w = start_with({"ABC", "Empresa", "2021", "3", "5", "1234"});
        // The window keeps the number as text and does nothing with it until abrir_doc_pendente()
        // is called.
        QCOMPARE(w->doc_a_abrir(), std::optional<QString>("1234"));
        bool opened = false;
        // This helper must not run: it is there to catch a dialog that should not open, and to
        // close it so the test cannot hang.
        on_next_modal<DialogDocumento>([&](DialogDocumento *d) {
            opened = true;
            d->reject();
        });
        w->abrir_doc_pendente();
        // Gives the event loop time to bring up a dialog that was merely queued, without which the
        // check below could pass too early.
        QTest::qWait(50);
        QVERIFY(!opened);
        QCOMPARE(w->tabela()->currentRow(), 1);
        QCOMPARE(w->tabela()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(w->tabela()->selectionModel()->selectedRows().first().row(), 1);
        QVERIFY(!w->doc_a_abrir());
    }

    void pending_document_listed_without_a_location_opens_the_change_dialog()
    {
        DataDir dir;
        const GrupoDocumentos g{"ABC", "2021", "03", "05"};
        // A location made of blanks counts as none and shows as empty in the dialog. The twin has
        // the same number with a location, so the dialog's change must reach the first row alone.
        store_rows(g, {{1234, "  "}, {1234, "twin"}});
        auto w = start_with({"ABC", "Empresa", "2021", "3", "5", "1234"});
        QString num, loc;
        on_next_modal<DialogDocumento>([&](DialogDocumento *d) {
            num = d->txt_num->text();
            loc = d->txt_loc->text();
            d->txt_loc->setText("//srv/1234.pdf");
            d->btn_gravar->click();
        });
        w->abrir_doc_pendente();
        QCOMPARE(num, QStringLiteral("1234"));
        QCOMPARE(loc, QString());
        // The row found, and not its twin.
        QCOMPARE(stored_rows(g), (QStringList{"1234|//srv/1234.pdf", "1234|twin"}));
        QCOMPARE(table_rows(w->tabela()), (QStringList{"1234|//srv/1234.pdf", "1234|twin"}));

        // The timer's one shot consumed it.
        bool again = false;
        on_next_modal<DialogDocumento>([&](DialogDocumento *d) {
            again = true;
            d->reject();
        });
        // A second call finds no pending number and opens nothing; the wait again allows for a
        // late dialog.
        w->abrir_doc_pendente();
        QTest::qWait(50);
        QVERIFY(!again);
    }

    void pending_document_not_listed_opens_the_new_document_dialog()
    {
        DataDir dir;
        const GrupoDocumentos g{"ABC", "2021", "03", "05"};
        store_rows(g, {{123, "listed"}});
        auto w = start_with({"ABC", "Empresa", "2021", "3", "5", "1234"});
        // Cancelled: the list is read again all the same.
        store_rows(g, {{9, "stored meanwhile"}});
        QString num;
        on_next_modal<DialogDocumento>([&](DialogDocumento *d) {
            num = d->txt_num->text();
            d->btn_cancelar->click();
        });
        w->abrir_doc_pendente();
        QCOMPARE(num, QStringLiteral("1234"));
        QCOMPARE(table_rows(w->tabela()), (QStringList{"9|stored meanwhile", "123|listed"}));
    }

    void pending_number_is_matched_as_text()
    {
        DataDir dir;
        const GrupoDocumentos g{"ABC", "2021", "03", "05"};
        store_rows(g, {{123, "listed"}});
        // As numbers 0123 and 123 are the same, but as text they differ, so the listed row is not
        // selected and the dialog for a new document opens with "0123".
        auto w = start_with({"ABC", "Empresa", "2021", "3", "5", "0123"});
        QString num;
        BoxSeen question;
        on_next_modal<DialogDocumento>([&](DialogDocumento *d) {
            num = d->txt_num->text();
            d->txt_loc->setText("second");
            // The question comes up on top of the dialog while the click is being handled, so its
            // answer is queued inside the helper, just before the click.
            answer_next_box(&question, QMessageBox::Yes);
            d->btn_gravar->click();
        });
        w->abrir_doc_pendente();
        QCOMPARE(num, QStringLiteral("0123"));
        // On saving, the number is 123, which is already listed, hence the question. Yes stores a
        // second row with the same number and leaves the first as it was.
        QCOMPARE(question.text,
                 QStringLiteral("Já existe o documento 123 neste diário. Gravar outro com o mesmo número?"));
        QCOMPARE(stored_rows(g), (QStringList{"123|listed", "123|second"}));
    }

    void last_session_is_written_at_close_and_restored()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}, {"XYZ", "Outra"}});
        store_rows({"XYZ", "2023", "12", "40"}, {{5, "five"}});
        {
            auto w = open_window();
            clear_code(*w);
            // The blank before the code is cut but the case is kept: the session file below holds
            // "xyz", and the entity found is still XYZ.
            type_code(*w, " xyz");
            w->cmb_exercicio()->setCurrentText("2023");
            w->cmb_mes()->setCurrentText("12");
            w->cmb_diario()->setCurrentText("40");
            // Closing the window is what writes the session, so it must be accepted before the
            // file is read.
            QVERIFY(w->close());
        }
        // The exact bytes are fixed: the order of the keys, four blanks of indentation, CRLF line
        // ends and none after the closing brace.
        QCOMPARE(read_bytes(ULTIMA_SESSAO_FILE),
                 QByteArray("{\r\n    \"codigo_entidade\": \"xyz\",\r\n    \"exercicio\": \"2023\",\r\n"
                            "    \"mes\": \"12\",\r\n    \"diario\": \"40\"\r\n}"));
        auto w = open_window();
        QCOMPARE(selection(*w), (QStringList{"xyz", "Outra", "2023", "12", "40"}));
        // The code restored in lower case must still lead to the documents stored under XYZ.
        QCOMPARE(table_rows(w->tabela()), QStringList{"5|five"});
    }

    void session_code_written_with_accents_is_kept_as_utf8()
    {
        DataDir dir;
        write_session("ãçé", "2020", "00", "00");
        QVERIFY(read_bytes(ULTIMA_SESSAO_FILE).contains("\"codigo_entidade\": \"\xC3\xA3\xC3\xA7\xC3\xA9\""));
        auto w = open_window();
        QCOMPARE(w->cmb_cod()->currentText(), QStringLiteral("ãçé"));
    }

    void session_of_an_unregistered_code_shows_its_documents()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        store_rows({"OLD", "2020", "00", "00"}, {{8, "eight"}});
        write_session("OLD", "2020", "00", "00");
        auto w = open_window();
        // The name is empty because the code is not registered, but the code itself stays and its
        // database is still read.
        QCOMPARE(selection(*w), (QStringList{"OLD", "", "2020", "00", "00"}));
        QCOMPARE(table_rows(w->tabela()), QStringList{"8|eight"});
    }

    // Said (above), then the window is as a start without parameters leaves it.
    void short_or_long_first_argument_reopens_the_last_session()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        write_session("ABC", "2024", "02", "03");
        // AB is too short and ABCD is not registered. The period and document after them are
        // valid, yet they are dropped along with the code, so the session's 2024, 02, 03 show.
        for (const QString code : {"AB", "ABCD"}) {
            BoxSeen box;
            answer_next_box(&box);
            auto w = start_with({code, "Nome", "2021", "3", "5", "1"});
            QVERIFY(box.shown);
            QCOMPARE(selection(*w), (QStringList{"ABC", "Empresa", "2024", "02", "03"}));
            QVERIFY(!w->doc_a_abrir());
        }
        // Neither refused start may have added an entity.
        QCOMPARE(load_entidades().size(), 1);
    }

    void unreadable_session_is_reported_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not JSON") << QByteArray("{\"codigo_entidade\": ")
                                  << "O ficheiro não contém JSON válido em UTF-8.";
        QTest::newRow("array") << QByteArray("[]") << "O ficheiro não contém um objeto JSON.";
        // The code is text and passes; the message must name the key whose value has the wrong
        // type.
        QTest::newRow("number for the year") << QByteArray("{\"codigo_entidade\": \"ABC\", \"exercicio\": 2021}")
                                             << "O valor de \"exercicio\" não é texto.";
    }
    void unreadable_session_is_reported()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        write_bytes(ULTIMA_SESSAO_FILE, bytes);
        BoxSeen box;
        answer_next_box(&box);
        // The constructor itself loads the session and reports the failure, then carries on with
        // the first registered entity and the default period.
        Folhario w;
        QCOMPARE(box.title, QStringLiteral("Erro"));
        QCOMPARE(box.text, "Erro ao carregar última sessão:\n" + reason);
        QCOMPARE(selection(w), (QStringList{"ABC", "Empresa", "2020", "00", "00"}));
    }

    void failed_session_write_is_reported_and_the_window_closes()
    {
        DataDir dir;
        // A folder of that name makes both the reading at the start and the writing at the close
        // fail, on whatever system the test runs.
        QVERIFY(QDir().mkpath(ULTIMA_SESSAO_FILE)); // a folder where the file should go
        BoxSeen at_start;
        answer_next_box(&at_start);
        auto w = open_window();
        QCOMPARE(at_start.text, QStringLiteral("Erro ao carregar última sessão:\nNão foi possível ler o ficheiro."));
        BoxSeen box;
        answer_next_box(&box);
        // The failed write is reported but does not hold the window: close() must still be
        // accepted.
        QVERIFY(w->close());
        QVERIFY(box.shown);
        QCOMPARE(box.title, QStringLiteral("Erro"));
        QVERIFY(box.text.startsWith("Não foi possível gravar a última sessão.\n"));
        // Some reason must follow the fixed first line. Its wording is not compared, just that
        // there is one.
        QVERIFY(box.text.size() > QStringLiteral("Não foi possível gravar a última sessão.\n").size());
        QVERIFY(!w->isVisible());
    }
};

// QTEST_MAIN sets up a QApplication, which the windows and boxes used here cannot do without.
QTEST_MAIN(TstSessao)
#include "tst_sessao.moc"
