// SPDX-License-Identifier: GPL-3.0-or-later
// Two windows and the importer on one year, as an office's ordinary day: this window, another desk's window (a
// process of its own) and imports, each on its own month of the same year's database, round after round, on a
// local disk and through a shared folder (a FUSE mirror). Every location typed is stored once, every imported row
// is there, no desk meets a box, and the history replays to the rows.
#include "caminhos.h"
#include "dialog_documento.h"
#include "espelho.h"
#include "folhario_fixture.h"
#include "historico_ficheiros.h"
#include "modal.h"
#include "noutra_thread.h"
#include "processo.h"
#include "procura_ficheiros.h"

#include <QMap>
#include <QProcess>
#include <QTimer>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <optional>

namespace {

constexpr int rondas = 12;
constexpr int importados_por_ronda = 150;
// How long a desk takes to type a location.
constexpr int escrita_ms = 1300;

// Every row of the year: "month|number|location".
QStringList linhas_do_ano(const QString &db)
{
    // As a program reads it: waiting for the others' writes.
    SQLite::Database base(db.toStdString(), SQLite::OPEN_READONLY, 30000);
    SQLite::Statement query(base, "SELECT mes, numero_doc, loc_url FROM documentos ORDER BY mes, numero_doc, id");
    QStringList linhas;
    while (query.executeStep())
        linhas << QStringLiteral("%1|%2|%3")
                      .arg(QString::fromUtf8(query.getColumn(0).getText()))
                      .arg(query.getColumn(1).getInt64())
                      .arg(QString::fromUtf8(query.getColumn(2).getText()));
    return linhas;
}

} // namespace

class TstDuasMesas : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { drop_pending_modal_helpers(); }

    void two_windows_and_the_importer_lose_nothing_data()
    {
        QTest::addColumn<bool>("partilhada");
        QTest::newRow("local disk") << false;
        QTest::newRow("shared folder") << true;
    }

    void two_windows_and_the_importer_lose_nothing()
    {
        QFETCH(bool, partilhada);
        // The installation: the importer in src/Silent, its data in src/base; the desks reach the same folder
        // either there or through the mirror.
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath("src/Silent")) && QDir().mkpath(root.filePath("src/Par")));
        const QString silent = root.filePath("src/Silent/Cartulo3_Silent");
        QVERIFY(QFile::copy(SILENT_BINARY, silent));
        // Each desk is a computer of its own: a mount of its own (one mount's locks are all its own process's, as
        // one computer's are).
        std::optional<Espelho> espelho, espelho_da_outra;
        QString desk = root.filePath("src"), outra_desk = desk;
        if (partilhada) {
            QVERIFY(QDir().mkpath(root.filePath("mnt")) && QDir().mkpath(root.filePath("mnt2")));
            espelho.emplace(root.filePath("src"), root.filePath("mnt"));
            espelho_da_outra.emplace(root.filePath("src"), root.filePath("mnt2"));
            if (!espelho->mounted())
                QSKIP(qPrintable(espelho->why()));
            if (!espelho_da_outra->mounted())
                QSKIP(qPrintable(espelho_da_outra->why()));
            desk = root.filePath("mnt");
            outra_desk = root.filePath("mnt2");
        }
        set_data_paths(desk + "/Par");
        create_data_dirs();
        save_entidades({{"ABC", "Empresa"}});
        const QString db = root.filePath("src/base/bases/ABC_2024.db");

        // The other desk's window, on month 02.
        QProcess outra;
        outra.start(JANELA_HELPER, {outra_desk + "/Par", "ABC", "2024", "02", "01"});
        QVERIFY(outra.waitForStarted());
        // Its lines, as they come (a console may add blank ones, and CR LF on Windows).
        const auto linhas_da_outra = [&outra] {
            QStringList linhas;
            while (outra.canReadLine()) {
                const QString linha = QString::fromUtf8(outra.readLine().trimmed());
                if (!linha.isEmpty())
                    linhas << linha;
            }
            return linhas;
        };
        QStringList da_outra;
        QTRY_VERIFY_WITH_TIMEOUT(!(da_outra += linhas_da_outra()).isEmpty(), 30000);
        QCOMPARE(da_outra, QStringList{"pronta"});
        da_outra.clear();

        // This desk's window, on month 01.
        auto w = open_window();
        w->cmb_cod()->setCurrentText("ABC");
        select_text(w->cmb_exercicio(), "2024");
        select_text(w->cmb_mes(), "01");
        select_text(w->cmb_diario(), "01");
        AllBoxes caixas;

        QStringList esperadas;
        for (int ronda = 0; ronda < rondas; ++ronda) {
            // An import into month 03 runs while both desks file.
            QByteArray csv;
            for (int i = 1; i <= importados_por_ronda; ++i) {
                const int numero = ronda * importados_por_ronda + i;
                csv += "ABC,Empresa,2024,3,1," + QByteArray::number(numero) + ",/imp/" + QByteArray::number(numero) +
                       ".pdf\n";
                esperadas << QStringLiteral("03|%1|/imp/%1.pdf").arg(numero);
            }
            const QString ficheiro = root.filePath(QStringLiteral("r%1.csv").arg(ronda));
            write_bytes(ficheiro, csv);
            QProcess importador;
            importador.setProcessEnvironment(Instalacao::no_display());
            importador.start(silent, {"--batch", ficheiro});
            QVERIFY(importador.waitForStarted());

            const QString nossa = QStringLiteral("/a/%1.pdf").arg(ronda);
            const QString deles = QStringLiteral("/b/%1.pdf").arg(ronda);
            outra.write(("novo " + deles + "\n").toUtf8());
            QString numero;
            on_next_modal<DialogDocumento>([&](DialogDocumento *dialog) {
                numero = dialog->txt_num->text();
                // As a person types: the dialog stays up a while, the list's looks going on behind it.
                QTimer::singleShot(escrita_ms, dialog, [dialog, nossa] {
                    dialog->txt_loc->setText(nossa);
                    dialog->btn_gravar->click();
                });
            });
            w->btn_novo()->click();
            QCOMPARE(numero, QString::number(ronda + 1));
            esperadas << QStringLiteral("01|%1|%2").arg(numero, nossa);
            // The row just filed is in the file the moment the window says so, and in the window's list.
            QVERIFY2(linhas_do_ano(db).contains(esperadas.last()), qPrintable(esperadas.last()));
            QVERIFY(table_rows(w->tabela()).contains(numero + '|' + nossa));

            const qsizetype antes = da_outra.size();
            QTRY_VERIFY_WITH_TIMEOUT((da_outra += linhas_da_outra()).size() > antes, 30000);
            // It may have ended while the desks were waited for.
            if (importador.state() != QProcess::NotRunning)
                QVERIFY(importador.waitForFinished(120000));
            QCOMPARE(importador.exitStatus(), QProcess::NormalExit);
            QCOMPARE(importador.exitCode(), 0);
            esperadas << QStringLiteral("02|%1|%2").arg(ronda + 1).arg(deles);
        }
        outra.closeWriteChannel();
        QVERIFY(outra.waitForFinished(30000));
        for (const QString &linha : QString::fromUtf8(outra.readAll()).split('\n', Qt::SkipEmptyParts))
            if (!linha.trimmed().isEmpty())
                da_outra << linha.trimmed();
        QStringList gravadas_da_outra;
        for (int ronda = 0; ronda < rondas; ++ronda)
            gravadas_da_outra << QStringLiteral("gravado %1").arg(ronda + 1);
        QCOMPARE(da_outra, gravadas_da_outra);
        QCOMPARE(caixas.seen, QStringList{});
        w.reset();

        esperadas.sort();
        QStringList guardadas = linhas_do_ano(db);
        guardadas.sort();
        QCOMPARE(guardadas, esperadas);

        // The history, replayed line by line, gives the rows.
        QMap<qint64, QString> replay;
        const QList<MudancaHistorico> historico = noutra_thread([] {
            return historico_dos_ficheiros({"ABC", "2024", {}, {}, {}}).mudancas;
        });
        for (const MudancaHistorico &m : historico) {
            if (m.numero_depois)
                replay[m.id] = QStringLiteral("%1|%2|%3").arg(m.mes).arg(*m.numero_depois).arg(m.local_depois);
            else
                replay.remove(m.id);
        }
        QStringList replayed = replay.values();
        replayed.sort();
        QCOMPARE(replayed, esperadas);
    }
};

QTEST_MAIN(TstDuasMesas)
#include "tst_duas_mesas.moc"
