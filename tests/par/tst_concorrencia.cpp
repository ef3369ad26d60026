// SPDX-License-Identifier: GPL-3.0-or-later
// The manager and the importer, as the two programs they are, adding entities to one registry at the same time.
#include "caminhos.h"
#include "data_dir.h"
#include "processo.h"
#include "registo_entidades.h"

#include <QTest>

class TstConcorrencia : public QObject
{
    Q_OBJECT

private slots:
    void no_entity_is_lost_between_the_two_programs()
    {
        Instalacao par(PAR_BINARY, "Par");
        // Both programs in one installation: the importer beside the manager.
        QDir().mkpath(par.path("Silent"));
        const QString silent = par.path("Silent/Cartulo3_Silent");
        QVERIFY(QFile::copy(SILENT_BINARY, silent));
        set_data_paths(par.path("Par"));

        QProcessEnvironment offscreen = Instalacao::no_display();
        offscreen.insert("QT_QPA_PLATFORM", "offscreen");

        QStringList expected;
        const int rounds = 12;
        for (int round = 0; round < rounds; ++round) {
            // The importer reads the registry at its start and adds its entities at its end; the manager
            // registers its own entity in between.
            QByteArray csv;
            const QString imported = QStringLiteral("IMP%1").arg(round);
            for (int i = 0; i < 1500; ++i)
                csv += imported.toUtf8() + ",Importada,2021,1,1," + QByteArray::number(i + 1) + ",x\n";
            const QString file = par.path(QStringLiteral("r%1.csv").arg(round));
            write_bytes(file, csv);

            QProcess importer;
            importer.setProcessEnvironment(Instalacao::no_display());
            importer.start(silent, {file});
            QVERIFY(importer.waitForStarted());

            const QString code = QStringLiteral("M%1").arg(round, 2, 10, QLatin1Char('0'));
            QProcess manager;
            manager.setProcessEnvironment(offscreen);
            manager.start(par.exe, {code, "Gestor"});
            QVERIFY(manager.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(find_entidade(load_entidades(), code), 20000);

            // A fast importer may have ended while the manager was being waited for.
            if (importer.state() != QProcess::NotRunning)
                QVERIFY(importer.waitForFinished(60000));
            QCOMPARE(importer.exitCode(), 0);
            manager.kill();
            manager.waitForFinished();
            expected << code << imported;
        }

        const QList<Entidade> entidades = load_entidades();
        QCOMPARE(entidades.size(), expected.size());
        for (const QString &code : expected)
            QVERIFY2(find_entidade(entidades, code), qPrintable(code + " was lost"));
    }
};

QTEST_GUILESS_MAIN(TstConcorrencia)
#include "tst_concorrencia.moc"
