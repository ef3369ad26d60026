// SPDX-License-Identifier: GPL-3.0-or-later
#include "base_documentos.h"
#include "data_dir.h"
#include "dialog_espera.h"
#include "fundo.h"
#include "modal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <atomic>
#include <cstdint>

namespace {

const GrupoDocumentos abc_2024{"ABC", "2024", "03", "12"};

// A window that counts its timer's ticks and the paints it gets: it was not frozen while they went on.
class Janela : public QWidget
{
public:
    Janela()
    {
        resize(300, 200);
        connect(&relogio, &QTimer::timeout, this, [this] {
            ++ticks;
            update();
        });
        relogio.start(20);
    }

    int ticks = 0;
    int pinturas = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++pinturas; }

private:
    QTimer relogio;
};

void create_database()
{
    open_entity_year_db("ABC", "2024");
}

// Another program in the middle of a write: it holds the database's write lock until it commits or rolls back.
std::unique_ptr<SQLite::Database> another_program_writing()
{
    auto db = std::make_unique<SQLite::Database>(db_file_path("ABC", "2024").toStdString(), SQLite::OPEN_READWRITE);
    db->exec("BEGIN IMMEDIATE");
    return db;
}

int rows_numbered(qint64 numero)
{
    SQLite::Database db(db_file_path("ABC", "2024").toStdString());
    SQLite::Statement query(db, "SELECT count(*) FROM documentos WHERE numero_doc = ?");
    query.bind(1, static_cast<int64_t>(numero));
    query.executeStep();
    return query.getColumn(0).getInt();
}

// What the waiting dialog showed when it came up, and how far the window had got by then.
struct DialogoVisto
{
    qint64 aos_ms = -1;
    QString titulo;
    QString texto;
    int ticks = 0;
    int pinturas = 0;
};

} // namespace

class TstFundo : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        drop_pending_modal_helpers();
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The importer holds the year's database past the store's own 5 seconds: the window says what it waits for,
    // keeps painting, and files the document once the lock is let go.
    void a_held_database_is_waited_for_with_the_window_alive()
    {
        DataDir dir;
        create_database();
        Janela janela;
        janela.show();
        auto *fundo = new Fundo(&janela);
        auto outro = another_program_writing();

        QElapsedTimer relogio;
        relogio.start();
        DialogoVisto visto;
        on_next_modal<DialogEspera>([&](DialogEspera *dialogo) {
            visto = {relogio.elapsed(), dialogo->windowTitle(), dialogo->lbl_texto->text(), janela.ticks,
                     janela.pinturas};
            // Past the first attempt's wait, so that the write is run again.
            QTimer::singleShot(espera_bloqueio_ms + 500, &janela, [&] { outro->exec("COMMIT"); });
        });
        std::atomic<int> tentativas = 0;
        const auto gravado = fundo->correr(QStringLiteral("ABC_2024.db"), [&] {
            ++tentativas;
            return open_entity_year_db("ABC", "2024")->gravar_documento(abc_2024, std::nullopt, 7, "sete.pdf", 0);
        });

        QVERIFY(gravado);
        QCOMPARE(gravado->estado, ResultadoGravacao::Estado::Gravado);
        QVERIFY(visto.aos_ms > 0 && visto.aos_ms < 2500);
        QCOMPARE(visto.titulo, QStringLiteral("Cartulo"));
        QCOMPARE(visto.texto, QStringLiteral("A aguardar pela base de dados ABC_2024.db …"));
        QVERIFY2(visto.ticks > 10, "the window's timer stood still before the dialog");
        QVERIFY2(janela.ticks > visto.ticks + 100, "the window's timer stood still under the dialog");
        QVERIFY2(janela.pinturas > visto.pinturas, "the window was not painted under the dialog");
        QVERIFY(tentativas >= 2);
        QCOMPARE(rows_numbered(7), 1);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!fundo->ocupado());
    }

    // Cancelar (here its keyboard letter, Alt+C) lets the attempt in flight end, then stores nothing and says
    // nothing more.
    void cancelling_while_held_stores_nothing()
    {
        DataDir dir;
        create_database();
        Janela janela;
        janela.show();
        auto *fundo = new Fundo(&janela);
        auto outro = another_program_writing();

        QString texto_ao_cancelar;
        bool botao_ativo = true;
        on_next_modal<DialogEspera>([&](DialogEspera *dialogo) {
            dialogo->activateWindow();
            // The letter works in the window the person is in: the dialog, once the system made it active.
            for (int i = 0; i < 200 && QApplication::activeWindow() != dialogo; ++i)
                QTest::qWait(10);
            QTest::keyClick(dialogo, Qt::Key_C, Qt::AltModifier);
            // A button's letter presses it as a click would be seen: a moment later.
            for (int i = 0; i < 100 && dialogo->btn_cancelar->isEnabled(); ++i)
                QTest::qWait(10);
            texto_ao_cancelar = dialogo->lbl_texto->text();
            botao_ativo = dialogo->btn_cancelar->isEnabled();
            // Closing it again is the same Cancelar: it stays until the attempt ends.
            dialogo->close();
        });
        std::atomic<int> tentativas = 0;
        const auto gravado = fundo->correr(QStringLiteral("ABC_2024.db"), [&] {
            ++tentativas;
            open_entity_year_db("ABC", "2024")->insert_doc({abc_2024, 7}, "sete.pdf");
        });
        outro->exec("ROLLBACK");

        QVERIFY(!gravado);
        QCOMPARE(texto_ao_cancelar, QStringLiteral("A cancelar …"));
        QVERIFY(!botao_ativo);
        QCOMPARE(tentativas.load(), 1);
        QCOMPARE(rows_numbered(7), 0);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A long read (a search through many years) says how far it got, and stops between two steps on Cancelar.
    void progress_is_shown_and_a_read_stops_on_cancel()
    {
        Janela janela;
        janela.show();
        auto *fundo = new Fundo(&janela);

        QString linha;
        int valor = -1;
        int maximo = -1;
        on_next_modal<DialogEspera>([&](DialogEspera *dialogo) {
            QTimer::singleShot(400, dialogo, [&, dialogo] {
                linha = dialogo->lbl_progresso->text();
                valor = dialogo->barra->value();
                maximo = dialogo->barra->maximum();
                dialogo->btn_cancelar->click();
            });
        });
        std::atomic<int> passos = 0;
        const auto lido = fundo->correr(QStringLiteral("ABC"), [&](Progresso &progresso) {
            for (int ano = 0; ano < 200; ++ano) {
                progresso.parar_se_cancelado();
                progresso.indicar(QStringLiteral("Exercício %1").arg(2000 + ano));
                progresso.indicar_fracao(ano / 200.0);
                ++passos;
                QThread::msleep(25);
            }
            return passos.load();
        });

        QVERIFY(!lido);
        QVERIFY(passos < 200);
        QVERIFY(linha.startsWith(QStringLiteral("Exercício 20")));
        QCOMPARE(maximo, 1000);
        QVERIFY(valor > 0 && valor < 1000);
    }

    // A failure no wait mends is thrown at once, as itself; a call made while another waits runs after it; a
    // poller's answer comes back on the window's thread.
    void failures_nesting_and_polling()
    {
        DataDir dir;
        write_bytes(db_file_path("ABC", "2024"), QByteArray(4096, 'x'));
        Janela janela;
        auto *fundo = new Fundo(&janela);

        int tentativas = 0;
        std::optional<TipoFalha> tipo;
        try {
            (void)fundo->correr(QStringLiteral("ABC_2024.db"), [&] {
                ++tentativas;
                open_entity_year_db("ABC", "2024")->insert_doc({abc_2024, 7}, "sete.pdf");
            });
        } catch (const FalhaArmazem &e) {
            tipo = e.tipo();
        }
        QCOMPARE(tipo, std::optional(TipoFalha::NaoEBaseDeDados));
        QCOMPARE(tentativas, 1);

        QStringList ordem;
        std::optional<int> interior;
        bool ocupado = false;
        QTimer::singleShot(50, &janela, [&] {
            ocupado = fundo->ocupado();
            interior = fundo->correr(QStringLiteral("ABC_2024.db"), [&] {
                ordem << "interior";
                return 42;
            });
        });
        const auto exterior = fundo->correr(QStringLiteral("ABC_2024.db"), [&] {
            QThread::msleep(300);
            ordem << "exterior";
            return 1;
        });
        QCOMPARE(exterior, std::optional(1));
        QCOMPARE(interior, std::optional(42));
        QVERIFY(ocupado);
        QCOMPARE(ordem, (QStringList{"exterior", "interior"}));

        std::optional<int> lido;
        std::optional<QString> falha;
        bool no_fio_da_janela = false;
        fundo->pedir([] { return 5; },
                     [&](Desfecho<int> desfecho) {
                         lido = desfecho.valor();
                         no_fio_da_janela = QThread::currentThread() == qApp->thread();
                     });
        fundo->pedir([]() -> int { throw std::runtime_error("lido mal"); },
                     [&](Desfecho<int> desfecho) {
                         try {
                             desfecho.valor();
                         } catch (const std::runtime_error &e) {
                             falha = QString::fromUtf8(e.what());
                         }
                     });
        QTRY_VERIFY(falha);
        QCOMPARE(lido, std::optional(5));
        QVERIFY(no_fio_da_janela);
        QCOMPARE(falha, std::optional(QStringLiteral("lido mal")));
    }

    // The window closing while work runs waits for it: nothing it uses goes away under it.
    void closing_waits_for_the_work()
    {
        auto *janela = new QWidget;
        auto *fundo = new Fundo(janela);
        std::atomic<bool> comecou = false;
        std::atomic<bool> terminou = false;
        bool respondido = false;
        fundo->pedir(
            [&] {
                comecou = true;
                QThread::msleep(300);
                terminou = true;
            },
            [&](Desfecho<std::monostate>) { respondido = true; });
        QTRY_VERIFY(comecou);
        delete janela;
        QVERIFY(terminou);
        QVERIFY(!respondido);
    }

    // The program quitting (its last window closed) while a change runs: the change is let finish and its result
    // is what the caller gets, never a "cancelled" for work that stored something.
    void quitting_while_a_change_runs_returns_what_it_did()
    {
        QWidget janela;
        auto *fundo = new Fundo(&janela);
        QTimer::singleShot(100, [] { QCoreApplication::exit(0); });
        const auto feito = fundo->correr(
            QStringLiteral("ABC"),
            [] {
                QThread::msleep(400);
                return 7;
            },
            Repeticao::Nunca);
        QCOMPARE(feito, std::optional(7));

        // The test goes on running loops: the quit asked above is spent in one.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
};

QTEST_MAIN(TstFundo)
#include "tst_fundo.moc"
