// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

class QWidget;

// Whether work that failed because another program holds the database is run again.
enum class Repeticao {
    // Again and again, for about a minute in all or until the person cancels, as the importer waits: only for work
    // that is one transaction, so that a failed attempt left nothing behind.
    SeBloqueado,
    // Work that only reads: also again when the server was found gone, for the next attempt makes the connection
    // again (and waits for the server to come back) while the window says so. A change is never repeated for that:
    // a connection lost on its commit leaves unknown whether it was stored.
    Leitura,
    // Once.
    Nunca,
};

// What work running in the background tells the window (a line, how far it got) and hears from it (the person
// cancelled). Called from the worker, read by the window: every member is safe from either thread.
class Progresso
{
public:
    // A line about what is being done; an empty one shows none.
    void indicar(const QString &texto);
    // How far the work got, from 0 to 1; a negative value when it cannot tell.
    void indicar_fracao(double fracao);

    // Whether the person pressed Cancelar (or the window is closing).
    bool cancelado() const { return cancelado_.load(); }
    // For work that only reads (a search, an export to a file it writes at the end): stops it between two steps
    // once cancelled, as if it had never run.
    void parar_se_cancelado() const;

    struct Estado
    {
        QString texto;
        double fracao = -1;
    };
    Estado ler() const;

private:
    friend class Fundo;
    void cancelar();
    // Waits up to `ms`, less when cancelled meanwhile.
    void pausa(int ms);

    mutable QMutex mutex_;
    QWaitCondition acordar_;
    Estado estado_;
    std::atomic<bool> cancelado_{false};
};

// What work asked for with Fundo::pedir came to: its result, or what it threw.
template <class T> struct Desfecho
{
    std::optional<T> resultado;
    std::exception_ptr falha;

    // The result; what the work threw, thrown again here.
    T &valor()
    {
        if (falha)
            std::rethrow_exception(falha);
        return *resultado;
    }
};

namespace fundo_detalhe {

template <class F> decltype(auto) invocar(F &trabalho, Progresso &progresso)
{
    if constexpr (std::is_invocable_v<F &, Progresso &>)
        return std::invoke(trabalho, progresso);
    else
        return std::invoke(trabalho);
}

// What work returns, as a value (std::monostate for none).
template <class F>
using Valor =
    std::conditional_t<std::is_void_v<decltype(invocar(std::declval<F &>(), std::declval<Progresso &>()))>,
                       std::monostate,
                       std::remove_cvref_t<decltype(invocar(std::declval<F &>(), std::declval<Progresso &>()))>>;

template <class F, class T> void guardar(F &trabalho, Progresso &progresso, std::optional<T> &resultado)
{
    if constexpr (std::is_void_v<decltype(invocar(trabalho, progresso))>) {
        invocar(trabalho, progresso);
        resultado.emplace();
    } else {
        resultado.emplace(invocar(trabalho, progresso));
    }
}

} // namespace fundo_detalhe

// The window's store calls, run off its thread so that a database another program holds, or a server gone away,
// never freezes it: the window keeps painting and says what it waits for. One worker thread runs one call at a
// time, in the order asked: the server's store keeps one connection, which two threads must never use at once.
class Fundo : public QObject
{
    Q_OBJECT

public:
    // How long a call runs before the window says what it waits for; until then typing and clicks are held back
    // (and delivered afterwards), so a quick call looks as it always did.
    static constexpr std::chrono::milliseconds atraso_do_dialogo{800};
    // How long, in all, work is run again while another program holds what it needs: the importer's wait.
    static constexpr std::chrono::milliseconds espera_por_bloqueio{60000};

    // `janela`: the window the waiting dialog comes up over; without one (a worker the whole program shares), over
    // the dialog or window the person is in at the time.
    explicit Fundo(QWidget *janela);
    // Waits for the call running on the worker; those not started yet are dropped as cancelled.
    ~Fundo() override;

    // Runs `trabalho` (callable with no argument, or with a Progresso &) on the worker and waits for it here, the
    // window painting and its timers running: after atraso_do_dialogo a DialogEspera over the window says
    // "A aguardar pela base de dados <aguardado> …" and offers Cancelar. Returns what the work returned
    // (std::monostate for void), or nothing when the person cancelled before it stored anything; what it threw is
    // thrown again here, with its own type. Called on the window's thread only. The window's timers and queued
    // events run meanwhile: a call made from one of them while another waits runs after it.
    template <class F>
    [[nodiscard]] auto correr(const QString &aguardado, F &&trabalho, Repeticao repeticao = Repeticao::SeBloqueado)
        -> std::optional<fundo_detalhe::Valor<F>>
    {
        using T = fundo_detalhe::Valor<F>;
        std::optional<T> resultado;
        // The worker is done with these references before esperar() returns.
        auto tentativa = [&trabalho, &resultado](Progresso &progresso) {
            resultado.reset();
            fundo_detalhe::guardar(trabalho, progresso, resultado);
        };
        if (!esperar(aguardado, tentativa, repeticao))
            return std::nullopt;
        return resultado;
    }

    // Queues `trabalho` on the worker without waiting, and later calls `ao_terminar(Desfecho<T>)` here, on the
    // window's thread: for work nobody waits on (the registry read again every few seconds). Run once, with no
    // dialog; dropped when the window closes before it starts. The answer may come while a correr() waits.
    template <class F, class Done> void pedir(F trabalho, Done ao_terminar)
    {
        using T = fundo_detalhe::Valor<F>;
        auto desfecho = std::make_shared<Desfecho<T>>();
        // std::function copies what it holds: the work and the answer are shared, not copied.
        auto obra = std::make_shared<F>(std::move(trabalho));
        auto fim = std::make_shared<Done>(std::move(ao_terminar));
        enfileirar(
            [obra, desfecho](Progresso &progresso) { fundo_detalhe::guardar(*obra, progresso, desfecho->resultado); },
            [fim, desfecho](std::exception_ptr falha) {
                desfecho->falha = std::move(falha);
                (*fim)(std::move(*desfecho));
            });
    }

    // Whether a call is running or waiting for the worker: a poller skips its tick rather than queue behind it.
    bool ocupado() const { return !pendentes_.isEmpty(); }

private:
    struct Chamada;

    // Runs `tentativa` on the worker (again while another program holds the database, as `repeticao` says) and
    // waits for it: false when cancelled before an attempt succeeded; the last failure is thrown again.
    bool esperar(const QString &aguardado, std::function<void(Progresso &)> tentativa, Repeticao repeticao);
    void enfileirar(std::function<void(Progresso &)> trabalho, std::function<void(std::exception_ptr)> ao_terminar);
    void lancar(const std::shared_ptr<Chamada> &chamada);
    // On the worker.
    void executar(Chamada &chamada);
    // Back on the window's thread.
    void concluir(const std::shared_ptr<Chamada> &chamada);

    QWidget *janela_ = nullptr;
    QThreadPool trabalhador_;
    std::atomic<bool> fechando_{false};
    QList<std::shared_ptr<Chamada>> pendentes_;
};
