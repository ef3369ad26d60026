// SPDX-License-Identifier: GPL-3.0-or-later
// The window's list follows the store: what another program or desk writes into the shown group appears without a
// key, with the current row kept on its document; on a local disk and through a shared folder (a FUSE mirror).
#include "base_documentos.h"
#include "data_dir.h"
#include "dialog_documento.h"
#include "espelho.h"
#include "folhario_fixture.h"
#include "modal.h"
#include "processo.h"

#include <QLabel>
#include <QMessageBox>
#include <QProcess>

#include <optional>

namespace {

// The window, showing ABC's year 2020, month 03, journal 05 as a person picks it.
std::unique_ptr<Folhario> window_on_the_group()
{
    auto w = open_window();
    clear_code(*w);
    type_code(*w, "ABC");
    w->cmb_exercicio()->setCurrentText("2020");
    w->cmb_mes()->setCurrentText("03");
    w->cmb_diario()->setCurrentText("05");
    return w;
}

} // namespace

class TstVivo : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { drop_pending_modal_helpers(); }

    void an_import_into_the_shown_group_appears_without_a_key_data()
    {
        QTest::addColumn<bool>("partilhada");
        QTest::newRow("local disk") << false;
        QTest::newRow("shared folder") << true;
    }
    void an_import_into_the_shown_group_appears_without_a_key()
    {
        QFETCH(bool, partilhada);
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath("src/Par")) && QDir().mkpath(root.filePath("src/Silent")) &&
                QDir().mkpath(root.filePath("mnt")));
        set_data_paths(root.filePath("src/Par"));
        create_data_dirs();
        save_entidades({{"ABC", "Empresa"}});
        store_rows({"ABC", "2020", "03", "05"}, {{1, "/a/1.pdf"}, {2, "/a/2.pdf"}});
        std::optional<Espelho> espelho;
        if (partilhada) {
#ifndef Q_OS_LINUX
            QSKIP("FUSE mounts are a Linux test");
#endif
            espelho.emplace(root.filePath("src"), root.filePath("mnt"));
            if (!espelho->mounted())
                QSKIP(qPrintable(espelho->why()));
            // The window reaches the folder through the share; the importer runs where the folder is.
            set_data_paths(root.filePath("mnt/Par"));
        }

        auto w = window_on_the_group();
        QCOMPARE(table_rows(w->tabela()), (QStringList{"1|/a/1.pdf", "2|/a/2.pdf"}));
        w->tabela()->setCurrentCell(1, 0);

        const QString silent = root.filePath("src/Silent/") + QFileInfo(SILENT_BINARY).fileName();
        QVERIFY(QFile::copy(SILENT_BINARY, silent));
        write_bytes(root.filePath("src/novos.csv"), "ABC,Empresa,2020,3,5,3,/a/3.pdf\n"
                                                    "ABC,Empresa,2020,3,5,1,/b/1.pdf\n");
        QProcess importer;
        importer.setProcessEnvironment(Instalacao::no_display());
        importer.setWorkingDirectory(root.filePath("src"));
        importer.start(silent, {"--batch", "novos.csv"});
        const Resultado r = wait_for_result(importer, 60000);
        QVERIFY2(r.code == 0, r.err.constData());

        QTRY_COMPARE(table_rows(w->tabela()), (QStringList{"1|/b/1.pdf", "2|/a/2.pdf", "3|/a/3.pdf"}));
        QCOMPARE(w->tabela()->atual()->numero, 2);
        QCOMPARE(w->tabela()->escolhidas().size(), 1);

        // F5 reads the list at once, without waiting for the next look.
        BaseDocumentos(root.filePath("src/base/bases/ABC_2020.db"))
            .insert_doc({{"ABC", "2020", "03", "05"}, 4}, "/a/4.pdf");
        QTest::keyClick(w.get(), Qt::Key_F5);
        QCOMPARE(table_rows(w->tabela()), (QStringList{"1|/b/1.pdf", "2|/a/2.pdf", "3|/a/3.pdf", "4|/a/4.pdf"}));
    }

    // "Alterar" on a document another program corrected while the dialog was open: nothing is written, the person
    // is told what it holds now and keeps what was typed; saving again, knowingly, stores it.
    // A read that fails is never an empty group: the list keeps its rows, the note says once that it may be
    // behind (the look goes on every second), F5 says why in a box, and the next good read mends it all.
    void a_failed_read_keeps_the_list_and_says_so_once()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        const GrupoDocumentos grupo{"ABC", "2020", "03", "05"};
        store_rows(grupo, {{5, "/a/5.pdf"}, {6, "/a/6.pdf"}});
        auto w = window_on_the_group();
        QCOMPARE(table_rows(w->tabela()), (QStringList{"5|/a/5.pdf", "6|/a/6.pdf"}));

        const QString path = db_file_path("ABC", "2020");
        const QByteArray good = read_bytes(path);
        write_bytes(path, QByteArray(good.size(), 'x'));
        QTRY_VERIFY_WITH_TIMEOUT(w->lbl_aviso()->isVisible(), 5000);
        QVERIFY2(w->lbl_aviso()->text().startsWith(
                     QStringLiteral("A lista pode não estar atualizada: não foi possível lê-la de novo. ")),
                 qPrintable(w->lbl_aviso()->text()));
        QCOMPARE(table_rows(w->tabela()), (QStringList{"5|/a/5.pdf", "6|/a/6.pdf"}));
        // Said once: the note is not put up again by the looks that keep failing.
        w->lbl_aviso()->clear();
        QTest::qWait(2500);
        QVERIFY(w->lbl_aviso()->text().isEmpty());

        BoxSeen box;
        answer_next_box(&box);
        w->recarregar();
        QVERIFY(box.shown);
        QVERIFY(box.text.startsWith(QStringLiteral("Não foi possível ler os documentos.\n")));
        QCOMPARE(table_rows(w->tabela()), (QStringList{"5|/a/5.pdf", "6|/a/6.pdf"}));

        write_bytes(path, good);
        open_entity_year_db("ABC", "2020")->insert_doc({grupo, 7}, "/a/7.pdf");
        QTRY_COMPARE_WITH_TIMEOUT(table_rows(w->tabela()), (QStringList{"5|/a/5.pdf", "6|/a/6.pdf", "7|/a/7.pdf"}),
                                  5000);
        QCOMPARE(w->lbl_aviso()->text(), QStringLiteral("A lista foi lida de novo."));
    }

    void a_change_never_writes_over_a_correction_made_meanwhile()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        const GrupoDocumentos grupo{"ABC", "2020", "03", "05"};
        store_rows(grupo, {{5, "/a/5.pdf"}});
        auto w = window_on_the_group();
        w->tabela()->setCurrentCell(0, 0);

        BoxSeen box;
        QString typed_after;
        QStringList stored_after;
        on_next_modal<DialogDocumento>([&](DialogDocumento *dialog) {
            open_entity_year_db("ABC", "2020")->update_doc_location({grupo, 5}, "/corrigido/5.pdf");
            dialog->txt_loc->setText("/meu/5.pdf");
            answer_next_box(&box);
            dialog->btn_gravar->click();
            typed_after = dialog->txt_loc->text();
            stored_after = stored_rows(grupo);
            dialog->btn_gravar->click();
        });
        w->btn_alterar()->click();
        QCOMPARE(box.text, QStringLiteral("O documento foi alterado por outro programa entretanto.\n"
                                          "Agora é o documento 5, em /corrigido/5.pdf.\n"
                                          "Grave de novo para o substituir pelo que escreveu, ou cancele."));
        QCOMPARE(typed_after, QStringLiteral("/meu/5.pdf"));
        QCOMPARE(stored_after, QStringList{"5|/corrigido/5.pdf"});
        QCOMPARE(stored_rows(grupo), QStringList{"5|/meu/5.pdf"});
        QCOMPARE(table_rows(w->tabela()), QStringList{"5|/meu/5.pdf"});

        // Deleting what another program changed since it was listed deletes nothing, and says so.
        open_entity_year_db("ABC", "2020")->update_doc_location({grupo, 5}, "/outra/5.pdf");
        w->tabela()->setCurrentCell(0, 0);
        BoxSeen pergunta, aviso;
        on_next_modal<QMessageBox>([&](QMessageBox *question) {
            pergunta.text = question->text();
            answer_next_box(&aviso);
            question->button(QMessageBox::Yes)->click();
        });
        // The row is taken as listed before the question; the list may be read again while it is open.
        w->btn_apagar()->click();
        QCOMPARE(pergunta.text, QStringLiteral("Apagar documento 5?"));
        QCOMPARE(aviso.text, QStringLiteral("O documento foi alterado por outro programa entretanto.\n"
                                            "Agora é o documento 5, em /outra/5.pdf.\nNão foi apagado."));
        QCOMPARE(stored_rows(grupo), QStringList{"5|/outra/5.pdf"});
    }

    // An undo of a deletion after another program filed the same number again asks before making two rows of it,
    // and "Não" (the default) leaves the register as the other program left it.
    void an_undo_asks_before_doubling_a_number_filed_meanwhile()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        const GrupoDocumentos grupo{"ABC", "2020", "03", "05"};
        store_rows(grupo, {{5, "/a/5.pdf"}});
        auto w = window_on_the_group();
        w->tabela()->setCurrentCell(0, 0);
        BoxSeen apagar;
        answer_next_box(&apagar, QMessageBox::Yes);
        w->btn_apagar()->click();
        QCOMPARE(stored_rows(grupo), QStringList{});

        open_entity_year_db("ABC", "2020")->insert_doc({grupo, 5}, "/importado/5.pdf");
        BoxSeen repor;
        answer_next_box(&repor, QMessageBox::No);
        w->btn_desfazer()->click();
        QCOMPARE(repor.text, QStringLiteral("O documento 5 já existe neste diário: outro programa gravou-o "
                                            "entretanto.\nRepor mesmo assim, ficando dois documentos com esse "
                                            "número?"));
        QCOMPARE(repor.default_button, QMessageBox::No);
        QCOMPARE(stored_rows(grupo), QStringList{"5|/importado/5.pdf"});
        QCOMPARE(table_rows(w->tabela()), QStringList{"5|/importado/5.pdf"});

        // Asked again, "Sim" puts it back beside the new one.
        answer_next_box(&repor, QMessageBox::Yes);
        w->btn_desfazer()->click();
        QCOMPARE(stored_rows(grupo), (QStringList{"5|/a/5.pdf", "5|/importado/5.pdf"}));
    }
};

QTEST_MAIN(TstVivo)
#include "tst_vivo.moc"
