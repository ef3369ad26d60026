// SPDX-License-Identifier: GPL-3.0-or-later
#include "exportacao.h"
#include "folhario_fixture.h"
#include "processo.h"

#include <QDir>
#include <QFileDialog>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// What one export showed: the save dialog's title and the message box at the end.
struct Exportacao
{
    bool asked = false;
    QString title;
    QString starts_in; // the folder the dialog opened in
    BoxSeen box;
};

// Answers the next save dialog with `path` (or cancels it when `path` is empty), then the box that follows.
void export_next(Exportacao *out, const QString &path)
{
    on_next_modal<QFileDialog>([=](QFileDialog *dialog) {
        out->asked = true;
        out->title = dialog->windowTitle();
        out->starts_in = dialog->directory().absolutePath();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        answer_next_box(&out->box);
        // Typed into the name box, as a user does.
        dialog->findChild<QLineEdit *>("fileNameEdit")->setText(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

// Every row of a database file in the order stored, every column.
QStringList db_rows(const QString &path)
{
    SQLite::Database db(path.toStdString());
    SQLite::Statement query(db, "SELECT id, codigo_entidade, exercicio, mes, diario, numero_doc, loc_url"
                                " FROM documentos ORDER BY id");
    QStringList rows;
    while (query.executeStep()) {
        QStringList row;
        for (int i = 0; i < 7; ++i)
            row << QString::fromUtf8(query.getColumn(i).getText());
        rows << row.join('|');
    }
    return rows;
}

// The documents of a database file without their row ids, sorted: what two registers must agree on.
QStringList documents(const QString &path)
{
    QStringList rows;
    for (const QString &row : db_rows(path))
        rows << row.section('|', 1);
    rows.sort();
    return rows;
}

// Runs the importer installed in ROOT/Silent, so that it uses the data folder ROOT/base.
Resultado import_into(const QString &root, const QString &csv)
{
    const QString exe = root + "/Silent/" + QFileInfo(SILENT_BINARY).fileName();
    if (!QFileInfo::exists(exe)) {
        QDir().mkpath(root + "/Silent");
        QFile::copy(SILENT_BINARY, exe);
    }
    QProcess process;
    process.setProcessEnvironment(Instalacao::no_display());
    process.start(exe, {"--batch", csv});
    return wait_for_result(process);
}

// What an office files: accented names, commas, line breaks of both kinds and empty locations, in several months
// and journals, stored out of order; and another year that the export of 2020 leaves out.
void store_register()
{
    save_entidades({{"ABC", "Gestão & Contas, Lda."}});
    store_rows({"ABC", "2020", "03", "12"}, {{1234, ""}, {7, "C:\\Faturas\\março, 2020\\f7.pdf"}});
    store_rows({"ABC", "2020", "00", "00"},
               {{5, "\\\\servidor\\arquivo\\ação\\5.pdf"}, {2, "https://exemplo.pt/doc?id=2&x=ç"}});
    store_rows({"ABC", "2020", "15", "99"}, {{999999, "linha um\nlinha dois"}, {1, "antes\r\ndepois, fim"}, {3, ""}});
    store_rows({"ABC", "2021", "01", "01"}, {{1, "outro ano"}});
}

} // namespace

class TstExportacao : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // The folder of the last export is remembered in the settings: the tests' own, started empty.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName("Cartulo");
        QCoreApplication::setApplicationName("tst_exportacao");
        QSettings().clear();
    }
    void cleanup()
    {
        drop_pending_modal_helpers();
        QVERIFY(!QApplication::activeModalWidget());
    }

    void writes_the_year_in_the_importers_layout()
    {
        DataDir dir;
        save_entidades({{"ABC", "Gestão, Lda."}});
        store_rows({"ABC", "2020", "03", "12"}, {{1234, ""}});
        store_rows({"ABC", "2020", "00", "00"}, {{5, "C:\\Docs\\a,b.pdf"}});
        store_rows({"ABC", "2020", "01", "02"}, {{8, "diz \"olá\""}, {7, "linha1\nlinha2"}});
        store_rows({"ABC", "2021", "00", "00"}, {{1, "outro ano"}});
        auto w = open_window();
        // A home of the test's own, with its documents folder.
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", dir.path("casa").toUtf8());
        const auto restore_home = qScopeGuard([&] { qputenv("HOME", home); });
        QVERIFY(QDir().mkpath(dir.path("casa/Documents")));

        const QString csv = dir.path("export.csv");
        Exportacao exportacao;
        export_next(&exportacao, csv);
        w->btn_exportar()->click();
        QVERIFY(exportacao.asked);
        QCOMPARE(exportacao.title, QStringLiteral("Exportar documentos"));
        // The first export starts in the documents folder, the next in the folder the last one went to.
#ifndef Q_OS_WIN
        // (HOME places the documents folder on Linux only.)
        QCOMPARE(exportacao.starts_in, dir.path("casa/Documents"));
#endif
        QCOMPARE(exportacao.box.text,
                 QStringLiteral("Foram exportados 4 documentos para %1.").arg(QDir::toNativeSeparators(csv)));
        QCOMPARE(read_bytes(csv), QStringLiteral("ABC,\"Gestão, Lda.\",2020,00,00,5,\"C:\\Docs\\a,b.pdf\"\r\n"
                                                 "ABC,\"Gestão, Lda.\",2020,01,02,7,\"linha1\nlinha2\"\r\n"
                                                 "ABC,\"Gestão, Lda.\",2020,01,02,8,\"diz \"\"olá\"\"\"\r\n"
                                                 "ABC,\"Gestão, Lda.\",2020,03,12,1234,\r\n")
                                      .toUtf8());
        Exportacao outra;
        export_next(&outra, QString());
        w->btn_exportar()->click();
        QCOMPARE(outra.starts_in, QDir(dir.root.path()).absolutePath());
    }

    void the_importer_reads_the_export_back()
    {
        DataDir dir;
        store_register();
        const QString original = BASES_DIR + "/ABC_2020.db";
        const QStringList stored = db_rows(original);
        auto w = open_window();
        const QString csv = dir.path("ABC_2020.csv");
        Exportacao exportacao;
        export_next(&exportacao, csv);
        w->btn_exportar()->click();
        QVERIFY(QFileInfo::exists(csv));
        QVERIFY(!read_bytes(csv).startsWith("\xEF\xBB\xBF"));

        // Into an empty data folder: the same documents, and the entity with its name.
        QTemporaryDir empty;
        const Resultado first = import_into(empty.path(), csv);
        QCOMPARE(first.code, 0);
        QCOMPARE(documents(empty.path() + "/base/bases/ABC_2020.db"), documents(original));
        QCOMPARE(documents(original).size(), 7);
        QCOMPARE(QDir(empty.path() + "/base/bases").entryList({"*.db"}, QDir::Files), QStringList{"ABC_2020.db"});
        QCOMPARE(parse_entidades(read_bytes(empty.path() + "/base/entidades.json")),
                 (QList<Entidade>{{"ABC", "Gestão & Contas, Lda."}}));

        // Back into the folder it came from: nothing changes, not even a row's identity.
        const QByteArray registry = read_bytes(ENTIDADES_FILE);
        const QStringList files = QDir(BASES_DIR).entryList(QDir::Files, QDir::Name);
        const Resultado again = import_into(dir.root.path(), csv);
        QCOMPARE(again.code, 0);
        QCOMPARE(db_rows(original), stored);
        QCOMPARE(read_bytes(ENTIDADES_FILE), registry);
        QCOMPARE(QDir(BASES_DIR).entryList(QDir::Files, QDir::Name), files);
    }

    // The importer registers an entity while the window is open: the window's code list and name follow the
    // registry on disk, and the export writes the name the registry holds.
    void the_window_follows_entities_the_importer_adds()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        auto w = open_window();
        const QString csv = dir.path("novo.csv");
        write_bytes(csv, "IMP,Importada Lda,2020,1,1,7,/a/7.pdf\n");
        const Resultado r = import_into(dir.root.path(), csv);
        QCOMPARE(r.code, 0);
        QTRY_COMPARE(w->cmb_cod()->findText("IMP"), 1);
        w->cmb_cod()->setCurrentText("IMP");
        QCOMPARE(w->txt_nome()->text(), QStringLiteral("Importada Lda"));

        // Renamed by another program just before the export: the file holds the name as the registry has it now.
        save_entidades({{"ABC", "Empresa"}, {"IMP", "Importada, S.A."}});
        Exportacao out;
        export_next(&out, dir.path("imp.csv"));
        w->btn_exportar()->click();
        QVERIFY(out.asked);
        QCOMPARE(read_bytes(dir.path("imp.csv")), QByteArray("IMP,\"Importada, S.A.\",2020,01,01,7,/a/7.pdf\r\n"));
    }

    // A code with documents but no entry in the registry: the export would carry a name the registry does not
    // hold, which an import elsewhere would register. It says so instead.
    void an_unregistered_entity_is_not_exported()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        store_rows({"XYZ", "2020", "01", "01"}, {{1, "/a/1.pdf"}});
        auto w = open_window();
        w->cmb_cod()->setCurrentText("XYZ");
        BoxSeen box;
        answer_next_box(&box);
        w->btn_exportar()->click();
        QVERIFY(box.shown);
        QCOMPARE(box.text, QStringLiteral("A entidade XYZ não está registada: registe-a em \"Gerir Entidades\" antes "
                                          "de exportar os seus documentos."));
    }

    void a_failed_write_is_shown_and_cancelling_writes_nothing()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        store_rows({"ABC", "2020", "00", "00"}, {{1, "a"}});
        auto w = open_window();

        Exportacao cancelled;
        export_next(&cancelled, {});
        w->btn_exportar()->click();
        QVERIFY(cancelled.asked);
        QVERIFY(!cancelled.box.shown);

        const QString csv = dir.path("pasta_inexistente/export.csv");
        Exportacao failed;
        export_next(&failed, csv);
        w->btn_exportar()->click();
        QVERIFY(failed.box.shown);
        QCOMPARE(failed.box.title, QStringLiteral("Erro"));
        QVERIFY2(failed.box.text.startsWith(QStringLiteral("Não foi possível exportar os documentos.\n") +
                                            QDir::toNativeSeparators(csv) + ": "),
                 qPrintable(failed.box.text));
        QVERIFY(!QFileInfo::exists(csv));
    }
};

QTEST_MAIN(TstExportacao)
#include "tst_exportacao.moc"
