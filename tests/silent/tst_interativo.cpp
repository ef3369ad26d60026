// SPDX-License-Identifier: GPL-3.0-or-later
#include "base_documentos.h"
#include "caminhos.h"
#include "data_dir.h"
#include "dialog_progresso.h"
#include "entrada.h"
#include "importacao.h"
#include "modal.h"
#include "registo_entidades.h"
#include "saida.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>

// Drives the interactive import from outside, playing the user who picks a file, watches the
// progress, cancels or presses Ok, and then checks the boxes, the output lines and the databases
// left on disk. Since run_interactive returns only once its dialogs are over, a test first
// registers helpers that act when a modal window appears, then makes the call, then compares what
// the helpers recorded. A data directory made anew for each test keeps stored records from leaking
// into the next. Argument parsing and the search for the batch file are checked directly, with no
// window.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Fills the next file-open dialog as a user would, or cancels it when `path` is empty; records what it showed.
void choose_file(const QString &path, QString *title, QStringList *filters)
{
    // Call this before run_interactive. The lambda copies `path`, but `title` and `filters` are
    // bare pointers, so the caller's variables must outlive the dialog.
    on_next_modal<QFileDialog>([=](QFileDialog *dialog) {
        *title = dialog->windowTitle();
        *filters = dialog->nameFilters();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // This object name belongs to the line edit in Qt's own file dialog; a native dialog has
        // no such child, which is why initTestCase turns native dialogs off.
        dialog->findChild<QLineEdit *>("fileNameEdit")->setText(path);
        // QFileDialog::accept is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

// What the end box showed, the counts and failures below its text included.
struct EndBox
{
    // Stays false when no box came up, which tells a missing box from one with empty texts.
    bool shown = false;
    QString title;
    QString text;
    QString detail;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Registers a helper for the next message box. It copies the contents before clicking Ok, because
// the click ends the box; `seen` must live until then.
void answer_end_box(EndBox *seen)
{
    on_next_modal<QMessageBox>([seen](QMessageBox *box) {
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->detail = box->informativeText();
        seen->icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
}

// Builds the expected summary. In the cases below the records read equal the sum of new, updated,
// unchanged, invalid and failed, for example 3 = 1 + 0 + 0 + 0 + 2; entities are counted apart
// from that sum.
QString counts(int read, int added, int updated, int unchanged, int invalid, int failed, int entities)
{
    return QStringLiteral("Registos lidos: %1\nDocumentos novos: %2\nLocalizações atualizadas: %3\n"
                          "Sem alterações: %4\nIgnorados por serem inválidos: %5\nFalhados: %6\n"
                          "Entidades adicionadas: %7")
        .arg(read)
        .arg(added)
        .arg(updated)
        .arg(unchanged)
        .arg(invalid)
        .arg(failed)
        .arg(entities);
}

} // namespace

class TstInterativo : public QObject
{
    Q_OBJECT

    QTemporaryDir pasta_inicial;

    // Lines the program wrote through the sink set in initTestCase; emptied before each test, so a
    // test sees only its own.
    QStringList lines;
    DataDir *dir = nullptr;

private slots:
    void initTestCase()
    {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // The user's settings (the folder last used) go to a place of the tests' own.
        QStandardPaths::setTestModeEnabled(true);
        // A default-constructed QSettings finds its store by these two names, so they must be set
        // before the clear and the setValue below.
        QCoreApplication::setOrganizationName("Cartulo");
        QCoreApplication::setApplicationName("tst_interativo");
        QSettings().clear();
        // The picker starts in a folder of the tests' own, not in the user's documents.
        QSettings().setValue("importacao/ultima_pasta", pasta_inicial.path());
        // Set once for the whole run: the sink holds `this`, not a particular test's data, so it
        // stays valid from test to test.
        set_saida([this](const QString &line) { lines << line; });
    }
    // Qt Test runs this before each test function and each data row. The paths are set before
    // create_data_dirs so that the directories are made under the new temporary one.
    void init()
    {
        lines.clear();
        dir = new DataDir;
        set_data_paths(dir->path("Silent"));
        create_data_dirs();
    }
    void cleanup()
    {
        // A test that stopped early may leave a helper waiting, which would otherwise answer a
        // dialog of the next test.
        drop_pending_modal_helpers();
        QVERIFY(!QApplication::activeModalWidget());
        delete dir;
    }

    // Qt Test calls this first to fill the table, then runs arguments() once per row. An empty C{}
    // means that no file is expected to be taken from the arguments.
    void arguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("debug");
        QTest::addColumn<std::optional<QString>>("candidato");
        using C = std::optional<QString>;
        QTest::newRow("none") << QStringList{} << false << C{};
        QTest::newRow("debug batch file") << QStringList{"--debug", "--batch", "f.csv"} << true << C{"f.csv"};
        // "--batch" is matched in any letter case, and "--debug" counts wherever it stands.
        QTest::newRow("upper-case batch, debug last")
            << QStringList{"--BATCH", "f.csv", "--debug"} << true << C{"f.csv"};
        QTest::newRow("mixed-case batch") << QStringList{"--BaTcH", "f.csv"} << false << C{"f.csv"};
        QTest::newRow("file alone") << QStringList{"f.csv"} << false << C{"f.csv"};
        // The debug flag is matched in lower case only. In capitals it is left as an unknown first
        // option, so the f.csv after it is not taken, just as with "-x" below.
        QTest::newRow("--DEBUG is not the debug flag") << QStringList{"--DEBUG", "f.csv"} << false << C{};
        QTest::newRow("batch without a file") << QStringList{"--batch"} << false << C{};
        QTest::newRow("option first") << QStringList{"-x", "f.csv"} << false << C{};
        // The empty argument still holds the first place: the file behind it does not move up.
        QTest::newRow("empty first argument") << QStringList{"", "f.csv"} << false << C{};
    }
    void arguments()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, debug);
        QFETCH(std::optional<QString>, candidato);
        const Argumentos a = read_arguments(args);
        QCOMPARE(a.debug, debug);
        QCOMPARE(a.candidato, candidato);
    }

    void batch_file_where_it_stands_or_beside_the_program()
    {
        write_bytes(dir->path("here.csv"), "x");
        // The program's directory may not exist yet under the test paths, and writing the file
        // needs it.
        QDir().mkpath(app_dir);
        write_bytes(app_dir + "/beside.csv", "x");
        QCOMPARE(find_batch_file(dir->path("here.csv")), std::optional<QString>(dir->path("here.csv")));
        QCOMPARE(find_batch_file("beside.csv"), std::optional<QString>(app_dir + "/beside.csv"));
        QCOMPARE(find_batch_file("nowhere.csv"), std::nullopt);
    }

    void cancelling_the_dialog_ends_silently()
    {
        QString title;
        QStringList filters;
        choose_file({}, &title, &filters);
        BoxSeen box;
        // No box is expected here; this helper is registered only to notice one if it comes.
        answer_next_box(&box);
        QCOMPARE(run_interactive(true), 0);
        QCOMPARE(title, QStringLiteral("Selecionar ficheiro para importar"));
        QCOMPARE(filters, (QStringList{"Ficheiros CSV (*.csv)", "Ficheiros texto (*.txt)", "Ficheiros DAT (*.dat)",
                                       "Ficheiros TAB (*.tab)", "Todos os ficheiros (*.*)"}));
        // Runs the event loop a little longer so that a box opened late would still be seen. The
        // unused helper is then dropped in cleanup().
        QTest::qWait(30);
        QVERIFY(!box.shown);
        QVERIFY(lines.isEmpty());
    }

    void chosen_file_is_imported_and_the_end_reported()
    {
        const QString file = dir->path("escolhido.csv");
        write_bytes(file, "codigo,nome,ano,mes,diario,numero,url\nABC,Empresa,2020,1,1,1,x\n");
        QString title;
        QStringList filters;
        choose_file(file, &title, &filters);
        // The information box comes once the dialog has closed and the import has run.
        EndBox box;
        answer_end_box(&box);
        QCOMPARE(run_interactive(true), 0);
        QVERIFY(box.shown);
        QCOMPARE(box.title, QStringLiteral("Cartulo3 Silent"));
        QCOMPARE(box.text, QStringLiteral("Importação concluída com sucesso."));
        QCOMPARE(box.icon, QMessageBox::Information);
        // The header line is read as a record and counted as invalid: 2 read, 1 new, 1 invalid, 1
        // entity added.
        QCOMPARE(box.detail, counts(2, 1, 0, 0, 1, 0, 1));
        QCOMPARE(lines.first(), "DEBUG: process_csv chamado com: " + file);
        SQLite::Database db((BASES_DIR + "/ABC_2020.db").toStdString());
        QCOMPARE(db.execAndGet("SELECT loc_url FROM documentos").getString(), std::string("x"));
    }

    // A file none of whose records is valid (a PDF saved under another name, a report chosen by mistake) is no
    // success: a warning that names the first invalid records and why.
    void a_file_with_nothing_valid_gives_a_warning()
    {
        const QString file = dir->path("relatorio.csv");
        // Fields are split at commas, not semicolons. The first two lines hold no comma and give 1
        // field each; the third has one, inside "12,50", and gives 2.
        write_bytes(file, "Relatório de faturas\nCliente;Valor;Data\nABC;12,50;2020-01-01\n");
        QString title;
        QStringList filters;
        choose_file(file, &title, &filters);
        EndBox box;
        answer_end_box(&box);
        QCOMPARE(run_interactive(false), 0);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.text, QStringLiteral("Nenhum registo do ficheiro é válido: nada foi importado. Confirme que "
                                          "escolheu o ficheiro certo."));
        QCOMPARE(box.detail, counts(3, 0, 0, 0, 3, 0, 0) + "\n\nRegisto 1: tem 1 campos; são precisos 7\n"
                                                            "Registo 2: tem 1 campos; são precisos 7\n"
                                                            "Registo 3: tem 2 campos; são precisos 7");
        // Invalid records must not register an entity either, so the entities file is never
        // created.
        QVERIFY(!QFileInfo::exists(ENTIDADES_FILE));
    }

    void failed_records_give_a_warning_with_the_counts()
    {
        // 1024 bytes of 'j' have no SQLite header, so the file exists under the right name but
        // SQLite refuses it as "not a database".
        write_bytes(BASES_DIR + "/JNK_2020.db", QByteArray(1024, 'j'));
        const QString file = dir->path("falhas.csv");
        write_bytes(file, "ABC,Empresa,2020,1,1,1,x\nJNK,Junk,2020,1,1,1,y\nABC,Empresa,2020,x,1,2,z\n");
        QString title;
        QStringList filters;
        choose_file(file, &title, &filters);
        EndBox box;
        answer_end_box(&box);
        QCOMPARE(run_interactive(false), 0);
        QCOMPARE(box.title, QStringLiteral("Cartulo3 Silent"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.text, QStringLiteral("A importação terminou, mas nem tudo foi gravado."));
        // Two entities are added although only one document is: JNK is registered even though its
        // record fails. The bad month in record 3 counts as failed, not invalid, since the record
        // has its 7 fields.
        QCOMPARE(box.detail, counts(3, 1, 0, 0, 0, 2, 2) + "\n\nRegisto 2: o ficheiro " +
                                 QDir::toNativeSeparators(BASES_DIR + "/JNK_2020.db") +
                                 " não é uma base de dados ou está danificado (file is not a database)\n"
                                 "Registo 3: mês sem algarismos: 'x'");
        QVERIFY(lines.isEmpty());
    }

    void progress_is_shown_and_cancel_keeps_what_was_stored()
    {
        // The record after the first thousand waits for a lock this test holds, so the import is caught midway.
        open_entity_year_db("ABC", "2020");
        // Opened without OPEN_CREATE, so the file must already exist; the call above sees to that.
        SQLite::Database other(db_file_path("ABC", "2020").toStdString(), SQLite::OPEN_READWRITE);
        // IMMEDIATE takes the write lock at once instead of at the first write, so the import's
        // own write to this database has to wait.
        other.exec("BEGIN IMMEDIATE");
        QByteArray bytes;
        for (int i = 1; i <= 1000; ++i)
            bytes += "XYZ,X,2020,1,1," + QByteArray::number(i) + ",a\n";
        bytes += "ABC,A,2020,1,1,1,b\n";
        // These 9000 further records make 10001 in all. Stopped at about record 1001, the bar
        // should stand near 10 per cent, which the check for a share between 0 and 50 allows for.
        for (int i = 1001; i <= 10000; ++i)
            bytes += "XYZ,X,2020,1,1," + QByteArray::number(i) + ",a\n";
        const QString file = dir->path("longo.csv");
        write_bytes(file, bytes);
        QString title;
        QStringList filters;
        choose_file(file, &title, &filters);

        QString progress_title, records, cancel_label;
        int share = -1;
        bool caught_midway = false;
        on_next_modal<DialogProgresso>([&](DialogProgresso *dialog) {
            progress_title = dialog->windowTitle();
            cancel_label = dialog->btn_cancelar->text();
            // The dialog keeps answering while the import waits for the lock.
            caught_midway = QTest::qWaitFor(
                [&] {
                    return dialog->lbl_registos->text() ==
                           QStringLiteral("Registos lidos: 1000\nA aguardar pela base de dados %1, que outro "
                                          "programa está a usar.")
                               .arg(QDir::toNativeSeparators(db_file_path("ABC", "2020")));
                },
                30000);
            // Kept apart from the wait so that a failed QVERIFY2 can print what the label really
            // showed.
            records = dialog->lbl_registos->text();
            share = dialog->barra->value();
            // Cancel must come before the lock is released; the other way round, the import could
            // run on past record 1001 and the counts would vary.
            dialog->btn_cancelar->click();
            other.exec("ROLLBACK");
        });
        EndBox box;
        answer_end_box(&box);
        QCOMPARE(run_interactive(false), 0);

        QVERIFY2(caught_midway, qPrintable(records));
        QCOMPARE(progress_title, QStringLiteral("Cartulo3 Silent"));
        QCOMPARE(cancel_label, QStringLiteral("Cancelar"));
        QVERIFY2(share > 0 && share < 50, qPrintable(QString::number(share)));
        // The record under way when "Cancelar" came is stored; nothing after it.
        QCOMPARE(box.title, QStringLiteral("Cartulo3 Silent"));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.text, QStringLiteral("A importação foi interrompida. O que foi gravado até aí mantém-se."));
        // 1000 records of XYZ plus the one of ABC that was waiting for the lock make 1001, with
        // two entities.
        QCOMPARE(box.detail, counts(1001, 1001, 0, 0, 0, 0, 2));
        SQLite::Database xyz(db_file_path("XYZ", "2020").toStdString());
        QCOMPARE(xyz.execAndGet("SELECT count(*) FROM documentos").getInt(), 1000);
        QCOMPARE(other.execAndGet("SELECT loc_url FROM documentos").getString(), std::string("b"));
        QCOMPARE(load_entidades().size(), 2);
    }

    void reading_failure_later_gives_the_counts_of_what_was_stored()
    {
        QByteArray bytes;
        int n = 0;
        // UTF-8 beyond ASCII in the first block, a byte UTF-8 refuses in the third.
        while (bytes.size() < 2 * 8192)
            bytes += "ABC,Gest\xC3\xA3o,2020,1,1," + QByteArray::number(++n) + ",x\n";
        // Only records that end within the first two blocks of 8192 bytes count as stored. A row
        // cut by the boundary at byte 16384 is completed in the third block, the one that fails to
        // decode.
        const int stored = QByteArray(bytes.left(2 * 8192)).count('\n');
        bytes += "\xFF\n";
        const QString file = dir->path("tarde.csv");
        write_bytes(file, bytes);
        QString title;
        QStringList filters;
        choose_file(file, &title, &filters);
        EndBox box;
        answer_end_box(&box);
        QCOMPARE(run_interactive(false), 0);
        // Positions count from 0 over the whole file. The last two bytes are 0xFF and the newline,
        // so the bad byte stands at size - 2.
        const QString reason = QStringLiteral("o byte 0xff na posição %1 não é utf-8 válido (byte inicial inválido)")
                                   .arg(bytes.size() - 2);
        QCOMPARE(lines, QStringList{"ERRO: " + reason});
        QCOMPARE(box.title, QStringLiteral("Cartulo3 Silent"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.text, "Erro:\n" + reason);
        // The failure does not undo earlier work: the box is an error, yet it still gives the
        // counts of the records stored before it.
        QCOMPARE(box.detail, counts(stored, stored, 0, 0, 0, 0, 1));
    }

    void unreadable_file_is_reported_as_a_failure()
    {
        const QString file = dir->path("ilegivel.csv");
        // 0x81 cannot start a UTF-8 character and is undefined in cp1252, so both encodings fail.
        // It follows the four bytes "ABC,", hence position 4 in the message.
        write_bytes(file, "ABC,\x81\xFF\n");
        QString title;
        QStringList filters;
        choose_file(file, &title, &filters);
        BoxSeen box;
        answer_next_box(&box);
        QCOMPARE(run_interactive(false), 0);
        const QString reason = "O ficheiro não pode ser lido como CSV em utf-8 nem em cp1252: o byte 0x81 na posição 4 "
                               "não é cp1252 válido (indefinido nesta codificação)";
        QCOMPARE(lines, QStringList{"ERRO: " + reason});
        QCOMPARE(box.title, QStringLiteral("Cartulo3 Silent"));
        QCOMPARE(box.text, "Erro:\n" + reason);
        // The file fails before any record is stored, so no database may have been created.
        QVERIFY(QDir(BASES_DIR).isEmpty());
    }
};

// Supplies main() with a QApplication, which the dialogs need. The moc file included below is
// required because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TstInterativo)
#include "tst_interativo.moc"
