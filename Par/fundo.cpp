// SPDX-License-Identifier: GPL-3.0-or-later
#include "fundo.h"

#include "desistencia.h"
#include "dialog_espera.h"
#include "falhas.h"

#include <QApplication>
#include <QEventLoop>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace {

// Thrown by Progresso::parar_se_cancelado. Not a std::exception, so that work catching those lets it through.
struct Interrompido
{
};

// Between two attempts, for a failure that came at once rather than after the engine's own wait.
constexpr int pausa_entre_tentativas_ms = 250;
// How often the waiting dialog reads the work's progress.
constexpr int leitura_do_progresso_ms = 100;

// Another program (or desk) holds what the work needs, past the store's own wait: the failure that waiting longer
// mends. Both stores throw only their own failures, whose kinds say so.
bool bloqueado(const std::exception_ptr &falha)
{
    try {
        std::rethrow_exception(falha);
    } catch (const FalhaArmazem &e) {
        return e.tipo() == TipoFalha::Bloqueado;
    } catch (const FalhaServidor &e) {
        return e.tipo() == TipoFalhaServidor::Bloqueado;
    } catch (...) {
        return false;
    }
}

// The server cancelled the statement because the person stopped waiting: like a wait for a lock given up, it
// stored nothing.
bool cancelada(const std::exception_ptr &falha)
{
    try {
        std::rethrow_exception(falha);
    } catch (const FalhaServidor &e) {
        return e.tipo() == TipoFalhaServidor::Cancelada;
    } catch (...) {
        return false;
    }
}

// The server went away: the next attempt makes the connection again.
bool servidor_perdido(const std::exception_ptr &falha)
{
    try {
        std::rethrow_exception(falha);
    } catch (const FalhaServidor &e) {
        return e.tipo() == TipoFalhaServidor::Inalcancavel;
    } catch (...) {
        return false;
    }
}

} // namespace

void Progresso::indicar(const QString &texto)
{
    QMutexLocker lock(&mutex_);
    estado_.texto = texto;
}

void Progresso::indicar_fracao(double fracao)
{
    QMutexLocker lock(&mutex_);
    estado_.fracao = fracao;
}

void Progresso::parar_se_cancelado() const
{
    if (cancelado())
        throw Interrompido{};
}

Progresso::Estado Progresso::ler() const
{
    QMutexLocker lock(&mutex_);
    return estado_;
}

void Progresso::cancelar()
{
    QMutexLocker lock(&mutex_);
    cancelado_ = true;
    acordar_.wakeAll();
}

void Progresso::pausa(int ms)
{
    QMutexLocker lock(&mutex_);
    if (!cancelado_)
        acordar_.wait(&mutex_, ms);
}

// One piece of work, from the moment it is asked for until the window has its outcome.
struct Fundo::Chamada
{
    enum class Fim {
        Feito,
        Cancelado, // no attempt succeeded, and none will: nothing was stored
        Falhou,
    };

    std::function<void(Progresso &)> trabalho;
    Repeticao repeticao = Repeticao::Nunca;
    Progresso progresso;
    // Written by the worker before it hands the call back.
    Fim fim = Fim::Cancelado;
    std::exception_ptr falha;
    // The window's side.
    std::function<void(std::exception_ptr)> ao_terminar;
    bool concluida = false;
    QEventLoop *loop = nullptr;
    QPointer<DialogEspera> dialogo;
};

Fundo::Fundo(QWidget *janela) : QObject(janela), janela_(janela)
{
    trabalhador_.setMaxThreadCount(1);
    // One thread for the window's life: the server's connection is always used from the same one.
    trabalhador_.setExpiryTimeout(-1);
}

Fundo::~Fundo()
{
    // A call already writing is let finish (its change is committed or rolled back, never cut off); the others
    // do not start.
    fechando_ = true;
    for (const auto &chamada : std::as_const(pendentes_))
        chamada->progresso.cancelar();
    trabalhador_.waitForDone();
    // Their answers, queued to this object, die with it: the waits still open are ended here.
    const auto restantes = std::exchange(pendentes_, {});
    for (const auto &chamada : restantes) {
        chamada->concluida = true;
        if (chamada->dialogo)
            chamada->dialogo->hide();
        if (chamada->loop)
            chamada->loop->quit();
    }
}

bool Fundo::esperar(const QString &aguardado, std::function<void(Progresso &)> tentativa, Repeticao repeticao)
{
    // From the worker itself it would wait for itself.
    Q_ASSERT(QThread::currentThread() == thread());
    auto chamada = std::make_shared<Chamada>();
    chamada->trabalho = std::move(tentativa);
    chamada->repeticao = repeticao;
    QEventLoop loop;
    chamada->loop = &loop;
    lancar(chamada);

    // The window may close while the loop runs: its destructor then ends the call, and nothing of this object is
    // touched after that.
    if (!chamada->concluida) {
        QTimer relogio;
        relogio.setSingleShot(true);
        connect(&relogio, &QTimer::timeout, &loop, &QEventLoop::quit);
        relogio.start(atraso_do_dialogo);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!chamada->concluida) {
        Chamada *c = chamada.get();
        // Over the window, or over whichever dialog the person is in (the program's worker belongs to no window).
        QWidget *sobre = janela_ ? janela_ : QApplication::activeModalWidget();
        if (!sobre)
            sobre = QApplication::activeWindow();
        c->dialogo = new DialogEspera(aguardado, sobre);
        connect(c->dialogo, &DialogEspera::cancelar_pedido, c->dialogo, [c] { c->progresso.cancelar(); });
        QTimer leitura;
        connect(&leitura, &QTimer::timeout, &loop, [c] {
            if (c->dialogo) {
                const Progresso::Estado estado = c->progresso.ler();
                c->dialogo->mostrar_progresso(estado.texto, estado.fracao);
            }
        });
        leitura.start(leitura_do_progresso_ms);
        c->dialogo->show();
        loop.exec();
    }
    if (!chamada->concluida) {
        // Only the program's end leaves the loops while the work still runs (quitting ends every loop at once):
        // the work is let finish here, so that what it did is known and said.
        if (chamada->dialogo)
            chamada->dialogo->hide();
        trabalhador_.waitForDone();
    }
    chamada->loop = nullptr;
    delete chamada->dialogo.data();

    switch (chamada->fim) {
    case Chamada::Fim::Feito:
        return true;
    case Chamada::Fim::Cancelado:
        return false;
    case Chamada::Fim::Falhou:
        break;
    }
    std::rethrow_exception(chamada->falha);
}

void Fundo::enfileirar(std::function<void(Progresso &)> trabalho, std::function<void(std::exception_ptr)> ao_terminar)
{
    auto chamada = std::make_shared<Chamada>();
    chamada->trabalho = std::move(trabalho);
    chamada->ao_terminar = std::move(ao_terminar);
    lancar(chamada);
}

void Fundo::lancar(const std::shared_ptr<Chamada> &chamada)
{
    pendentes_.append(chamada);
    trabalhador_.start([this, chamada] {
        executar(*chamada);
        QMetaObject::invokeMethod(
            this, [this, chamada] { concluir(chamada); }, Qt::QueuedConnection);
    });
}

void Fundo::executar(Chamada &chamada)
{
    using Fim = Chamada::Fim;
    const auto inicio = std::chrono::steady_clock::now();
    // The store's own waits (a server made to answer again) end too when the person cancels.
    const Desistencia desistencia([&chamada] { return chamada.progresso.cancelado(); });
    for (;;) {
        // Checked before every attempt, never during one: an attempt is let finish.
        if (chamada.progresso.cancelado()) {
            chamada.fim = Fim::Cancelado;
            return;
        }
        try {
            chamada.trabalho(chamada.progresso);
            chamada.fim = Fim::Feito;
            return;
        } catch (const Interrompido &) {
            chamada.fim = Fim::Cancelado;
            return;
        } catch (...) {
            chamada.falha = std::current_exception();
        }
        const bool por_bloqueio =
            bloqueado(chamada.falha) || (chamada.repeticao == Repeticao::Leitura && servidor_perdido(chamada.falha));
        // The person stopped waiting for the lock, and the attempt that waited for it stored nothing.
        if ((por_bloqueio || cancelada(chamada.falha)) && chamada.progresso.cancelado()) {
            chamada.falha = nullptr;
            chamada.fim = Fim::Cancelado;
            return;
        }
        if (!por_bloqueio || chamada.repeticao == Repeticao::Nunca ||
            std::chrono::steady_clock::now() - inicio >= espera_por_bloqueio) {
            chamada.fim = Fim::Falhou;
            return;
        }
        chamada.progresso.pausa(pausa_entre_tentativas_ms);
    }
}

void Fundo::concluir(const std::shared_ptr<Chamada> &chamada)
{
    pendentes_.removeOne(chamada);
    chamada->concluida = true;
    // The dialog goes as soon as the work ends, even while a call started meanwhile still waits above it.
    if (chamada->dialogo)
        chamada->dialogo->hide();
    if (chamada->loop)
        chamada->loop->quit();
    if (chamada->ao_terminar)
        chamada->ao_terminar(chamada->falha);
}
