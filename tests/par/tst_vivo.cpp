// The window's list follows the store: what another program or desk writes into the shown group appears without a
// key, with the current row kept on its document; on a local disk and through a shared folder (a FUSE mirror).
#include "data_dir.h"
#include "espelho.h"
#include "folhario_fixture.h"
#include "processo.h"

#include <QProcess>

#include <optional>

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

        auto w = open_window();
        clear_code(*w);
        type_code(*w, "ABC");
        w->cmb_exercicio()->setCurrentText("2020");
        w->cmb_mes()->setCurrentText("03");
        w->cmb_diario()->setCurrentText("05");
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
    }
};

QTEST_MAIN(TstVivo)
#include "tst_vivo.moc"
