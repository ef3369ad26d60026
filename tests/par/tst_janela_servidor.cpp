// SPDX-License-Identifier: GPL-3.0-or-later
// The window with the register on a PostgreSQL server of the test's own: a clerk's round of work gives what it
// gives on the files, nothing goes to the folder's files, the registry follows other desks without a file to
// watch, and the start asks for a password or says plainly why the window cannot open.
#include "arquivo_atual.h"
#include "arquivo_servidor.h"
#include "arranque_servidor.h"
#include "dialog_documento.h"
#include "dialog_entidades.h"
#include "dialog_espera.h"
#include "dialog_procura.h"
#include "dialog_resumo.h"
#include "dialog_substituir.h"
#include "folhario_fixture.h"
#include "noutra_thread.h"
#include "processo.h"
#include "registo_servidor.h"
#include "servidor_pg.h"
#include "vigia_registo.h"

#ifndef Q_OS_WIN
#include "intermediario.h"
#endif

#include <QElapsedTimer>
#include <QTableWidget>

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QTableView>
#include <QTimer>

namespace {

void file_next(const QString &num, const QString &loc)
{
    on_next_modal<DialogDocumento>([=](DialogDocumento *dialog) {
        dialog->txt_num->setText(num);
        dialog->txt_loc->setText(loc);
        dialog->btn_gravar->click();
    });
}

// One search in the window's dialog: the rows it lists and the count it shows.
QStringList search(Folhario &w, const QString &loc, bool sem_localizacao, bool em_falta)
{
    QStringList seen;
    on_next_modal<DialogProcura>([&](DialogProcura *dialog) {
        dialog->txt_loc->setText(loc);
        dialog->chk_sem_loc->setChecked(sem_localizacao);
        dialog->chk_falta->setChecked(em_falta);
        dialog->btn_procurar->click();
        seen = result_rows(dialog->tabela);
        seen << dialog->lbl_total->text();
        dialog->btn_fechar->click();
    });
    w.btn_procurar()->click();
    return seen;
}

void mostrar_na_janela(Folhario &w)
{
    w.cmb_cod()->setCurrentText("ABC");
    w.cmb_exercicio()->setCurrentText("2020");
    w.cmb_mes()->setCurrentText("03");
    w.cmb_diario()->setCurrentText("01");
}

// Registers the entity "abc" with the name through "Gerir Entidades", as a person does.
void register_through_the_dialog(Folhario &w, const QString &nome)
{
    static QStringList inputs;
    on_next_modal<DialogEntidades>([&nome](DialogEntidades *dialog) {
        answer_inputs({"abc", nome}, &inputs);
        dialog->btn_add->click();
        dialog->btn_ok->click();
    });
    w.btn_entidades()->click();
}

// A clerk's round of work in the window, told as what the window showed and wrote at each step.
QStringList clerks_round(const QTemporaryDir &dir)
{
    QStringList told;
    auto w = open_window();
    register_through_the_dialog(*w, "Empresa Ação");
    told << "entidades: " + w->cmb_cod()->currentText() + " " + w->txt_nome()->text();

    mostrar_na_janela(*w);
    file_next("5", "C:\\Arquivo\\Ação 5.pdf");
    w->btn_novo()->click();
    file_next("7", "");
    w->btn_novo()->click();
    file_next("6", dir.filePath("nao-existe/6.pdf"));
    w->btn_novo()->click();
    told << "arquivados: " + table_rows(w->tabela()).join(" ; ");

    w->tabela()->setCurrentCell(2, 0);
    on_next_modal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
    w->btn_apagar()->click();
    told << "apagado: " + table_rows(w->tabela()).join(" ; ");
    w->btn_desfazer()->click();
    told << "desfeito: " + table_rows(w->tabela()).join(" ; ");

    told << "procura acao: " + search(*w, "ACAO", false, false).join(" ; ");
    told << "sem localização: " + search(*w, "", true, false).join(" ; ");
    told << "em falta: " + search(*w, "", false, true).join(" ; ");

    on_next_modal<DialogResumo>([&](DialogResumo *dialog) {
        QStringList lines;
        for (int r = 0; r < dialog->tabela->rowCount(); ++r)
            lines << dialog->tabela->item(r, 0)->text() + '|' + dialog->tabela->item(r, 1)->text() + '|' +
                         dialog->tabela->item(r, 2)->text() + '|' + dialog->tabela->item(r, 3)->text();
        told << "resumo: " + lines.join(" ; ") + " / " + dialog->lbl_total->text();
        dialog->btn_fechar->click();
    });
    w->btn_resumo()->click();

    const QString exported = dir.filePath("exportado.csv");
    on_next_modal<QFileDialog>([&](QFileDialog *save) {
        on_next_modal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
        save->findChild<QLineEdit *>("fileNameEdit")->setText(exported);
        QMetaObject::invokeMethod(save, "accept");
    });
    w->btn_exportar()->click();
    told << "exportado: " + QString::fromUtf8(read_bytes(exported));
    QFile::remove(exported);

    on_next_modal<DialogSubstituir>([&](DialogSubstituir *dialog) {
        dialog->txt_antigo->setText("C:\\Arquivo");
        dialog->txt_novo->setText("D:\\Novo");
        on_next_modal<QMessageBox>([&](QMessageBox *box) {
            told << "pergunta: " + box->text();
            on_next_modal<QMessageBox>([&](QMessageBox *done) {
                told << "feito: " + done->text().section('\n', 0, 0);
                done->button(QMessageBox::Ok)->click();
            });
            box->button(QMessageBox::Yes)->click();
        });
        dialog->btn_substituir->click();
    });
    w->btn_substituir()->click();
    told << "substituído: " + table_rows(w->tabela()).join(" ; ");
    // The two rounds run in folders of their own.
    for (QString &line : told)
        line.replace(dir.path(), "<pasta>");
    return told;
}

} // namespace

class TstJanelaServidor : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServidorPg> servidor;

    void need_server()
    {
        if (!servidor->ok())
            QSKIP(qPrintable(servidor->porque()));
    }

    void name_the_server(const QString &ligacao)
    {
        write_bytes(BASE_DIR + "/servidor.json", QByteArray("{\"ligacao\": \"") + ligacao.toUtf8() + "\"}");
    }

    // An empty register on the server, as a new office's.
    void empty_the_server()
    {
        LigacaoServidor ligacao(ConfiguracaoServidor{servidor->ligacao()}, QString::fromLatin1(ServidorPg::senha));
        ligacao.garantir_esquema();
        ligacao.executar("TRUNCATE documentos, entidades, cartulo_envios");
    }

    // The window on the server servidor.json names, with entity ABC registered through its dialog and document 7
    // filed in the group shown; nothing when it could not get there (the failure is recorded).
    std::unique_ptr<Folhario> window_with_document_7()
    {
        [&] { QVERIFY(escolher_arquivo_da_janela()); }();
        if (QTest::currentTestFailed())
            return nullptr;
        auto w = open_window();
        register_through_the_dialog(*w, "Empresa ABC");
        mostrar_na_janela(*w);
        file_next("7", "/a/7.pdf");
        w->btn_novo()->click();
        [&] { QCOMPARE(table_rows(w->tabela()), QStringList{"7|/a/7.pdf"}); }();
        return QTest::currentTestFailed() ? nullptr : std::move(w);
    }

private slots:
    void initTestCase() { servidor = std::make_unique<ServidorPg>(); }

    void init() { qputenv("PGPASSWORD", ServidorPg::senha); }

    void cleanup()
    {
        usar_arquivo(nullptr);
        set_hoje_para_testes(QDate());
        drop_pending_modal_helpers();
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The same round of work on the folder's files and on the server shows and writes the same, and on the server
    // nothing reaches the folder's files.
    void a_clerks_round_is_the_same_on_the_server()
    {
        need_server();
        QStringList on_files;
        {
            DataDir dir;
            on_files = clerks_round(dir.root);
        }
        DataDir dir;
        empty_the_server();
        name_the_server(servidor->ligacao());
        QVERIFY(escolher_arquivo_da_janela());
        QVERIFY(arquivo_atual().no_servidor());
        const QStringList on_server = clerks_round(dir.root);
        QCOMPARE(on_server, on_files);
        QVERIFY2(on_server.size() == 12 && on_server[1].contains("5|C:\\Arquivo\\Ação 5.pdf"),
                 qPrintable(on_server.join('\n')));

        QVERIFY(!QFileInfo::exists(ENTIDADES_FILE));
        QCOMPARE(QDir(BASES_DIR).entryList(QDir::Files), QStringList{});
        LigacaoServidor ligacao(ConfiguracaoServidor{servidor->ligacao()}, QString::fromLatin1(ServidorPg::senha));
        QCOMPARE(ligacao.executar("SELECT count(*) FROM documentos")[0][0], std::optional<QString>("3"));
    }

    // The window files documents while an import runs into the same server: every document of both once, and both
    // entities registered once.
    void the_window_and_an_import_write_at_once()
    {
        need_server();
        DataDir dir;
        empty_the_server();
        name_the_server(servidor->ligacao());
        QVERIFY(escolher_arquivo_da_janela());
        Instalacao silent(SILENT_BINARY, QStringLiteral("Silent"));
        QDir().mkpath(silent.path("base"));
        write_bytes(silent.path("base/servidor.json"),
                    QByteArray("{\"ligacao\": \"") + servidor->ligacao().toUtf8() + "\"}");
        QByteArray csv;
        for (int i = 1; i <= 3000; ++i)
            csv += "IMP,Importada,2020," + QByteArray::number(1 + i % 12) + ",1," + QByteArray::number(i) +
                   ",C:\\Arquivo\\imp_" + QByteArray::number(i) + ".pdf\n";
        write_bytes(silent.path("muitos.csv"), csv);

        auto w = open_window();
        QProcess import;
        silent.start(import, {QStringLiteral("--batch"), QStringLiteral("muitos.csv")});
        QVERIFY(import.waitForStarted());
        register_through_the_dialog(*w, "Empresa");
        mostrar_na_janela(*w);
        for (int i = 1; i <= 20; ++i) {
            file_next(QString::number(i), QStringLiteral("C:\\Janela\\%1.pdf").arg(i));
            w->btn_novo()->click();
        }
        const Resultado r = wait_for_result(import, 240000);
        QCOMPARE(r.code, 0);

        LigacaoServidor ligacao(ConfiguracaoServidor{servidor->ligacao()}, QString::fromLatin1(ServidorPg::senha));
        const auto contar = [&](const char *code) {
            const auto linhas = ligacao.executar("SELECT count(*), count(DISTINCT (mes, numero_doc)) FROM documentos"
                                                 " WHERE base_codigo = $1",
                                                 {QString::fromLatin1(code)});
            return std::make_pair(linhas[0][0]->toInt(), linhas[0][1]->toInt());
        };
        QCOMPARE(contar("ABC"), std::make_pair(20, 20));
        QCOMPARE(contar("IMP"), std::make_pair(3000, 3000));
        QCOMPARE(table_rows(w->tabela()).size(), 20);
        QCOMPARE(entidades_to_json(carregar_entidades(ligacao)).count("\"codigo\""), 2);
    }

    // Another desk adds an entity: the open window lists it within seconds, with no file to watch.
    void the_registry_follows_other_desks()
    {
        need_server();
        DataDir dir;
        empty_the_server();
        name_the_server(servidor->ligacao());
        QVERIFY(escolher_arquivo_da_janela());
        auto w = open_window();
        QCOMPARE(w->cmb_cod()->count(), 0);
        LigacaoServidor outra(ConfiguracaoServidor{servidor->ligacao()}, QString::fromLatin1(ServidorPg::senha));
        atualizar_entidades(outra, [](QList<Entidade> &lista) {
            return alteracao_registo::adicionar(lista, Entidade{"XYZ", "Outra desk"});
        });
        QTRY_COMPARE_WITH_TIMEOUT(w->cmb_cod()->count(), 1, 10000);
        QCOMPARE(w->cmb_cod()->itemText(0), QStringLiteral("XYZ"));
    }

    // Another desk files and corrects documents in the group the window shows: the list follows within seconds,
    // without a key, the current row staying on its document.
    void a_second_desks_changes_appear_without_a_key()
    {
        need_server();
        DataDir dir;
        empty_the_server();
        name_the_server(servidor->ligacao());
        auto w = window_with_document_7();
        QVERIFY(w);

        // Another desk: a program of its own, whose calls come from no window's thread.
        noutra_thread([&] {
            ArquivoServidor outra_mesa(ConfiguracaoServidor{servidor->ligacao()},
                                       QString::fromLatin1(ServidorPg::senha));
            const GrupoDocumentos grupo{"ABC", "2020", "03", "01"};
            auto base = outra_mesa.abrir_base("ABC", "2020");
            base->insert_doc({grupo, 3}, "/b/3.pdf");
            base->update_doc_location({grupo, 7}, "/b/7.pdf");
        });
        QTRY_COMPARE(table_rows(w->tabela()), (QStringList{"3|/b/3.pdf", "7|/b/7.pdf"}));
        QCOMPARE(w->tabela()->atual()->numero, 7);
    }

    // The server stops under an open window: the window goes on answering, for its registry is not asked for again
    // while the server is gone (reaching it again would wait up to a minute).
    void a_stopped_server_does_not_freeze_the_window()
    {
        need_server();
        if (!servidor->pode_reiniciar())
            QSKIP("the shared server is not the tests' to stop");
        DataDir dir;
        empty_the_server();
        name_the_server(servidor->ligacao());
        QVERIFY(escolher_arquivo_da_janela());
        auto w = open_window();
        QVERIFY(servidor->stop());
        QElapsedTimer timer;
        timer.start();
        QTest::qWait(3 * VigiaRegisto::intervalo_no_servidor_ms + 500);
        const qint64 waited = timer.elapsed();
        QVERIFY(servidor->start());
        QVERIFY2(waited < 3 * VigiaRegisto::intervalo_no_servidor_ms + 5000,
                 qPrintable(QStringLiteral("the window stood still for %1 ms").arg(waited)));
    }

    // The server stops under an open window and the list is read again: the window says what it waits for and
    // goes on painting while the connection is made again, then shows the list.
    void a_stopped_server_is_waited_for_without_freezing()
    {
        need_server();
        if (!servidor->pode_reiniciar())
            QSKIP("the shared server is not the tests' to stop");
        DataDir dir;
        empty_the_server();
        name_the_server(servidor->ligacao());
        auto w = window_with_document_7();
        QVERIFY(w);

        QVERIFY(servidor->stop());
        QString waited_for;
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        bool restarted = false;
        on_next_modal<DialogEspera>([&](DialogEspera *espera) {
            waited_for = espera->lbl_texto->text();
            ticker.start(50);
            QTimer::singleShot(1500, [&] { restarted = servidor->start(); });
        });
        w->recarregar();
        QVERIFY(restarted);
        QCOMPARE(waited_for, QStringLiteral("A aguardar pela base de dados ABC de 2020 no servidor …"));
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QCOMPARE(table_rows(w->tabela()), QStringList{"7|/a/7.pdf"});
        QVERIFY(!QApplication::activeModalWidget());

        // Cancelar ends the wait for the server there and then; the empty list says it was not read, and once the
        // server is back F5 reads it.
        QVERIFY(servidor->stop());
        on_next_modal<DialogEspera>(
            [](DialogEspera *espera) { QTimer::singleShot(300, espera, [espera] { espera->btn_cancelar->click(); }); });
        w->recarregar();
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(table_rows(w->tabela()), QStringList{});
        QCOMPARE(w->lbl_aviso()->text(),
                 QStringLiteral("Leitura cancelada: os documentos não foram lidos (F5 lê-os de novo)."));
        QVERIFY(servidor->start());
        w->recarregar();
        QCOMPARE(table_rows(w->tabela()), QStringList{"7|/a/7.pdf"});
    }

    // The network stops carrying anything under an open window (nothing closes the connection): reading the list
    // again shows the wait, and Cancelar ends it there and then.
    void a_server_that_stops_answering_can_be_left_from_the_window()
    {
#ifdef Q_OS_WIN
        QSKIP("the relay that stops forwarding is written for POSIX sockets");
#else
        need_server();
        DataDir dir;
        empty_the_server();
        auto rede = std::make_unique<Intermediario>(servidor->port());
        name_the_server(servidor->ligacao() + QStringLiteral(" port=%1").arg(rede->porta()));
        auto w = window_with_document_7();
        QVERIFY(w);

        rede->congelar();
        QString waited_for;
        on_next_modal<DialogEspera>([&](DialogEspera *espera) {
            waited_for = espera->lbl_texto->text();
            QTimer::singleShot(300, espera, [espera] { espera->btn_cancelar->click(); });
        });
        QElapsedTimer timer;
        timer.start();
        w->recarregar();
        QVERIFY2(timer.elapsed() < LigacaoServidor::sonda_apos_ms, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(waited_for, QStringLiteral("A aguardar pela base de dados ABC de 2020 no servidor …"));
        QCOMPARE(table_rows(w->tabela()), QStringList{});
        QCOMPARE(w->lbl_aviso()->text(),
                 QStringLiteral("Leitura cancelada: os documentos não foram lidos (F5 lê-os de novo)."));
        // The window's own watch, still waiting on the silent network, hears it close.
        rede.reset();
#endif
    }

    // Another desk holds the entity-year while a document is saved: Cancelar has the server cancel the wait, and
    // the window says that nothing was stored (not that the server does not answer), keeps what was typed, and
    // stores it with the next "Gravar" once the other desk is done.
    void cancelling_a_wait_for_another_desk_stores_nothing_and_says_so()
    {
        need_server();
        DataDir dir;
        empty_the_server();
        name_the_server(servidor->ligacao());
        auto w = window_with_document_7();
        QVERIFY(w);
        LigacaoServidor outra_mesa(ConfiguracaoServidor{servidor->ligacao()}, QString::fromLatin1(ServidorPg::senha));
        outra_mesa.executar("BEGIN");
        outra_mesa.executar("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {QStringLiteral("ABC_2020")});

        BoxSeen cancelled;
        QString fields_after_cancel;
        QStringList stored_after_cancel;
        bool open_after_cancel = false;
        on_next_modal<DialogDocumento>([&](DialogDocumento *dialog) {
            dialog->txt_num->setText("8");
            dialog->txt_loc->setText("/a/8.pdf");
            on_next_modal<DialogEspera>([&](DialogEspera *espera) {
                answer_next_box(&cancelled);
                espera->btn_cancelar->click();
            });
            dialog->btn_gravar->click();
            open_after_cancel = dialog->isVisible();
            fields_after_cancel = dialog->txt_num->text() + '|' + dialog->txt_loc->text();
            for (const auto &linha : outra_mesa.executar("SELECT numero_doc FROM documentos ORDER BY numero_doc"))
                stored_after_cancel << *linha[0];
            outra_mesa.executar("COMMIT");
            dialog->btn_gravar->click();
        });
        w->btn_novo()->click();
        QCOMPARE(cancelled.text, QStringLiteral("A espera foi cancelada: nada foi gravado."));
        QVERIFY(open_after_cancel);
        QCOMPARE(fields_after_cancel, QStringLiteral("8|/a/8.pdf"));
        QCOMPARE(stored_after_cancel, QStringList{"7"});
        QCOMPARE(table_rows(w->tabela()), (QStringList{"7|/a/7.pdf", "8|/a/8.pdf"}));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Without a password from libpq's own means, the start asks for one; a wrong one is said and asked again.
    void the_start_asks_for_the_password()
    {
        need_server();
        DataDir dir;
        name_the_server(servidor->ligacao());
        qunsetenv("PGPASSWORD");
        qputenv("PGPASSFILE", dir.path("sem-ficheiro").toUtf8());
        QStringList asked;
        answer_inputs({"errada", QString::fromLatin1(ServidorPg::senha)}, &asked);
        QVERIFY(escolher_arquivo_da_janela());
        QVERIFY(arquivo_atual().no_servidor());
        QCOMPARE(asked, (QStringList{
                            "Cartulo - Ligação ao servidor|O servidor da base de dados pede a palavra-passe.\n"
                            "Palavra-passe:|",
                            "Cartulo - Ligação ao servidor|A palavra-passe não foi aceite. Tente de novo.\n"
                            "Palavra-passe:|",
                        }));

        // Cancelled, the window does not open, and nothing falls back to the files.
        usar_arquivo(nullptr);
        answer_inputs({QString()}, &asked);
        QVERIFY(!escolher_arquivo_da_janela());
        QVERIFY(!arquivo_atual().no_servidor());
        qunsetenv("PGPASSFILE");
    }

    // A server that cannot be used is said in an error box, with the server's own text in the details.
    void a_server_that_cannot_be_used_is_said_plainly_data()
    {
        QTest::addColumn<QString>("onde");
        QTest::addColumn<QString>("frase");
        QTest::newRow("nobody listening") << "port=1"
                                          << "O servidor da base de dados não responde.";
        QTest::newRow("no such database")
            << "nao_existe"
            << "O servidor da base de dados recusou a ligação (a base de dados ou o utilizador não existe, ou não "
               "tem acesso).";
    }
    void a_server_that_cannot_be_used_is_said_plainly()
    {
        need_server();
        QFETCH(QString, onde);
        QFETCH(QString, frase);
        DataDir dir;
        name_the_server(onde.startsWith("port=") ? "host=127.0.0.1 dbname=cartulo user=cartulo " + onde
                                                 : servidor->ligacao(onde));
        BoxSeen box;
        answer_next_box(&box);
        QVERIFY(!escolher_arquivo_da_janela());
        QCOMPARE(box.title, QStringLiteral("Erro"));
        QCOMPARE(box.text, "Não foi possível abrir o registo no servidor da base de dados.\n" + frase);
        QVERIFY(!arquivo_atual().no_servidor());
        QVERIFY(!QFileInfo::exists(ENTIDADES_FILE));
    }
};

QTEST_MAIN(TstJanelaServidor)
#include "tst_janela_servidor.moc"
