// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's own texts, as the programs show them: in European Portuguese, from the translation built in.
#include "dialog_documento.h"
#include "dialog_entidades.h"
#include "folhario_fixture.h"
#include "icone.h"
#include "idioma.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QStandardPaths>
#include <QProgressDialog>
#include <QScreen>
#include <QToolButton>

namespace {

// Texts keep their "&" mnemonics, so a changed keyboard letter fails a test as well. Sorting makes
// the result independent of the platform's button order: No and Yes come back as "&Não", "&Sim"
// whichever stands first on screen.
QStringList button_texts(const QWidget *parent)
{
    QStringList texts;
    // isVisibleTo asks whether the button would show once its window does, so hidden buttons are
    // left out while a dialog that was never shown can still be read.
    for (const QAbstractButton *button : parent->findChildren<QAbstractButton *>())
        if (button->isVisibleTo(parent->window()))
            texts << button->text();
    texts.sort();
    return texts;
}

// Where the screenshots go when the test runs on a real X display, or empty.
QString capturas()
{
    return qEnvironmentVariable("CARTULO_CAPTURAS");
}

// The whole screen as a person sees it, written to the screenshot folder; false when it could not be.
bool capture(const QString &name)
{
    QTest::qWait(300); // let the window manager-less display paint the dialog
    // Window 0 stands for the whole screen, so the picture holds the dialog together with whatever
    // lies behind it.
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    QDir().mkpath(capturas());
    return !screen.isNull() && screen.save(QDir(capturas()).filePath(name));
}

} // namespace

// A modal dialog blocks the code that opens it, so each test that opens one arms on_next_modal
// first, reads the texts inside that callback, closes the dialog there and compares once the call
// has returned.
class TstIdioma : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The file dialog must be Qt's own widget one: file_dialog looks up its labels and buttons
        // by object name, and a native dialog has none of them.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // This comes before any dialog is built, because a widget takes its translated texts when
        // it is created.
        QVERIFY(usar_portugues(*qApp));
        QVERIFY(files.isValid());
        QDir().mkpath(files.filePath("digitalizações"));
        write_bytes(files.filePath("fatura 2021-03.pdf"), "%PDF");
        write_bytes(files.filePath("recibo.pdf"), "%PDF");
        QDir::setCurrent(files.path());
        // The file picker starts in the folder last used: here, the test's own.
        QStandardPaths::setTestModeEnabled(true);
        // Both names are part of the application-specific paths and of the default settings
        // location, so they are set before the folder is remembered.
        QCoreApplication::setOrganizationName("Cartulo");
        QCoreApplication::setApplicationName("tst_idioma");
        lembrar_pasta_de_documentos(files.filePath("recibo.pdf"));
    }
    void cleanup()
    {
        // A helper armed by a test that failed early would otherwise answer a dialog of the next
        // test.
        drop_pending_modal_helpers();
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Cartulo's own icon on every window, at the sizes a desktop asks for.
    void windows_carry_the_icon()
    {
        usar_icone(*qApp);
        DataDir dir;
        Folhario window;
        QMessageBox box;
        // The casts give both elements one pointer type, which the braced list needs for its type
        // to be deduced.
        for (const QWidget *widget : {static_cast<QWidget *>(&window), static_cast<QWidget *>(&box)}) {
            const QIcon icon = widget->windowIcon();
            QVERIFY(!icon.isNull());
            // An icon made of images is not scaled up on request, so getting the full 256 by 256
            // back shows that an image that large is there.
            QCOMPARE(icon.pixmap(256, 256).size(), QSize(256, 256));
            QCOMPARE(icon.pixmap(16, 16).size(), QSize(16, 16));
        }
    }

    void question_box_buttons()
    {
        DataDir dir;
        save_entidades({{"ABC", "Empresa"}});
        store_rows({"ABC", "2020", "00", "00"}, {{5, "five"}});
        auto w = open_window();
        w->tabela()->setCurrentCell(0, 0);
        QStringList buttons;
        QString yes, no;
        // Starts true so that a run without a screenshot folder passes the check below.
        bool shot = true;
        on_next_modal<QMessageBox>([&](QMessageBox *box) {
            buttons = button_texts(box);
            yes = box->button(QMessageBox::Yes)->text();
            no = box->button(QMessageBox::No)->text();
            if (!capturas().isEmpty())
                shot = capture("pergunta.png");
            box->button(QMessageBox::No)->click();
        });
        w->btn_apagar()->click();
        QCOMPARE(yes, QStringLiteral("&Sim"));
        QCOMPARE(no, QStringLiteral("&Não"));
        QCOMPARE(buttons, (QStringList{"&Não", "&Sim"}));
        QVERIFY(shot);
        // Answering No must leave the row stored.
        QCOMPARE(stored_rows({"ABC", "2020", "00", "00"}), QStringList{"5|five"});
    }

    void warning_and_input_boxes()
    {
        DataDir dir;
        auto w = open_window();
        DialogEntidades dialog(w.get());
        QStringList input_buttons;
        on_next_modal<QInputDialog>([&](QInputDialog *input) {
            input_buttons = button_texts(input);
            input->reject();
        });
        dialog.adicionar();
        QCOMPARE(input_buttons, (QStringList{"Cancelar", "OK"}));

        QStringList warning_buttons;
        on_next_modal<QMessageBox>([&](QMessageBox *box) {
            warning_buttons = button_texts(box);
            box->accept();
        });
        w->btn_ver()->click(); // no document selected
        QCOMPARE(warning_buttons, QStringList{"OK"});
    }

    void file_dialog()
    {
        DataDir dir;
        auto conn = open_entity_year_db("ABC", "2020");
        DialogDocumento dialog(*conn, "ABC", "2020", "00", "00", std::nullopt);
        QStringList labels, buttons, tips;
        bool shot = true;
        on_next_modal<QFileDialog>([&](QFileDialog *files) {
            for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                labels << files->findChild<QLabel *>(name)->text();
            // Only the button box is searched, which keeps the tool buttons of the dialog out of
            // the list.
            buttons = button_texts(files->findChild<QDialogButtonBox *>("buttonBox"));
            for (const char *name : {"backButton", "forwardButton", "toParentButton", "newFolderButton",
                                     "listModeButton", "detailModeButton"})
                tips << files->findChild<QToolButton *>(name)->toolTip();
            if (!capturas().isEmpty())
                shot = capture("ficheiro.png");
            files->reject();
        });
        dialog.escolher_ficheiro();
        QCOMPARE(labels, (QStringList{"Procurar em:", "&Nome do ficheiro:", "Ficheiros do tipo:"}));
        QCOMPARE(buttons, (QStringList{"&Abrir", "Cancelar"}));
        QCOMPARE(tips, (QStringList{"Recuar", "Avançar", "Pasta superior", "Criar nova pasta", "Vista de lista",
                                    "Vista de detalhes"}));
        QVERIFY(shot);
    }

    void text_field_menu()
    {
        DataDir dir;
        auto conn = open_entity_year_db("ABC", "2020");
        DialogDocumento dialog(*conn, "ABC", "2020", "00", "00", LinhaDocumento{0, 1, "C:/x.pdf"});
        // The caller owns the menu; declared after the dialog, it is destroyed before the text
        // field it acts on.
        const std::unique_ptr<QMenu> menu(dialog.txt_loc->createStandardContextMenu());
        QStringList texts;
        // Disabled actions are listed too, so the texts do not depend on whether there is anything
        // to undo or paste.
        for (const QAction *action : menu->actions())
            if (!action->isSeparator())
                texts << action->text().section('\t', 0, 0); // without the shortcut shown beside it
        QCOMPARE(texts,
                 (QStringList{"&Anular", "&Refazer", "Cor&tar", "&Copiar", "Co&lar", "Eliminar", "Selecionar tudo"}));
    }

    void progress_dialog()
    {
        QProgressDialog progress;
        QCOMPARE(button_texts(&progress), QStringList{"Cancelar"});
    }

private:
    QTemporaryDir files;
};

QTEST_MAIN(TstIdioma)
#include "tst_idioma.moc"
