// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "caminhos.h"
#include "falhas.h"
#include "gravacao.h"
#include "operacao.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

// An office that outgrows a shared folder keeps its register on a PostgreSQL server. The data folder's
// servidor.json (servidor_json_path()) says so and how to reach it: {"ligacao": "<libpq connection string>"};
// without that file the register stays in the folder's own files. Failures throw FalhaServidor.

struct ConfiguracaoServidor
{
    QString ligacao; // the libpq connection string, without a password
};

// Nothing when the data folder has no servidor.json (the register is the folder's files). Throws FalhaServidor
// (Configuracao) when the file is there but cannot be read, is not a JSON object with a non-empty string
// "ligacao" that libpq can parse, or names a password: passwords come from libpq's own means (a password file,
// PGPASSWORD) or are asked for at start, never from a file others can read in the data folder.
std::optional<ConfiguracaoServidor> ler_configuracao_servidor();

// The schema version these programs write; a database of a higher one is refused, never changed.
inline constexpr int versao_esquema = 4;

// One row of a result: each column's text, nothing for NULL.
using LinhaServidor = std::vector<std::optional<QString>>;

// A column's text, empty for NULL; a column's integer, 0 for NULL.
inline QString texto_da_coluna(const std::optional<QString> &valor)
{
    return valor.value_or(QString());
}
inline qint64 inteiro_da_coluna(const std::optional<QString> &valor)
{
    return valor ? valor->toLongLong() : 0;
}

// The rows of one statement read where libpq keeps them, for results too large to copy row by row: a search
// that finds every document of an entity. Columns are UTF-8 text, as the connection asks for.
class ResultadoServidor
{
public:
    explicit ResultadoServidor(pg_result *resultado);
    int linhas() const;
    int colunas() const;
    bool nulo(int linha, int coluna) const;
    // A column's bytes, empty for NULL; they live as long as this result.
    std::string_view bytes(int linha, int coluna) const;
    // A column's text, empty for NULL.
    QString texto(int linha, int coluna) const;
    // A column's integer, 0 for NULL.
    qint64 inteiro(int linha, int coluna) const;

private:
    friend class LigacaoServidor;
    std::unique_ptr<pg_result, void (*)(pg_result *)> resultado_;
};

// One connection to the server. Every value reaches the server as a statement parameter, never inside the
// statement's text. Statements outside an explicit transaction commit at once.
class LigacaoServidor
{
public:
    // Connects, with `senha` when given (a password asked for at start), waiting at most 10 seconds unless the
    // connection string sets connect_timeout, to commit as `gravacao` says. Throws FalhaServidor.
    explicit LigacaoServidor(const ConfiguracaoServidor &configuracao, const QString &senha = QString(),
                             Gravacao gravacao = Gravacao::Segura);
    ~LigacaoServidor();
    LigacaoServidor(const LigacaoServidor &) = delete;
    LigacaoServidor &operator=(const LigacaoServidor &) = delete;

    // Runs one statement with its parameters and returns its rows. Throws FalhaServidor.
    std::vector<LinhaServidor> executar(const char *sql, const std::vector<std::optional<QString>> &parametros = {});
    // The same, with the rows left as the server sent them.
    ResultadoServidor consultar(const char *sql, const std::vector<std::optional<QString>> &parametros = {});

    // Whether the connection stands: false once the server was found gone, until a statement makes it again.
    bool ligada() const;

    // A statement that has heard nothing from the server for this long asks it, on a second connection, whether
    // it still answers; if that connection gets no answer within the connection time (10 seconds unless the
    // connection string says otherwise), the server is taken as gone and the statement fails as for a lost
    // connection. A server that is only busy (a long statement, another desk's lock) answers, and is waited for.
    static constexpr int sonda_apos_ms = 15000;
    // When the person stops waiting for a statement: how long the server may take to take the request to cancel it
    // (a connection and a few bytes, quick on any working network), and then to answer.
    static constexpr int entrega_do_cancelamento_ms = 1000;
    static constexpr int resposta_ao_cancelamento_ms = 3000;

    // Runs `passos` in one transaction and commits it; rolls back when it throws (a connection already lost
    // needs nothing: the server rolled back itself).
    template <class Passos> auto transacao(Passos passos) -> decltype(passos())
    {
        executar("BEGIN");
        em_transacao_ = true;
        operacao_na_transacao_ = false;
        try {
            if constexpr (std::is_void_v<decltype(passos())>) {
                passos();
                executar("COMMIT");
                em_transacao_ = false;
            } else {
                auto resultado = passos();
                executar("COMMIT");
                em_transacao_ = false;
                return resultado;
            }
        } catch (...) {
            desfazer_transacao();
            throw;
        }
    }

    // Whether a transaction of transacao() is open.
    bool em_transacao() const { return em_transacao_; }

    // How long the next statements wait for another session's lock before they fail as Bloqueado: 5 seconds unless
    // told otherwise. Said to the server only when it changes.
    void definir_espera_bloqueio(qint64 ms);

    // The operation the connection's next changes belong to, for the server's history: set for the session, so that
    // a run of commits of one operation (an import) tells it once.
    void usar_operacao(const Operacao &operacao);

    // Waits until every commit this connection made is on the server's disk (those made without waiting for it, as
    // the importer's are). Throws FalhaServidor.
    void tornar_duravel();

    // Creates the schema on first use and checks its version, under a lock so that two programs starting together
    // create it once. Throws FalhaServidor (EsquemaMaisRecente for a newer schema). `ate` stops at an older version,
    // as older programs left it: what an upgrade starts from.
    void garantir_esquema(int ate = versao_esquema);

    // The register's own connection, the one the window's store calls use: each statement checks that it is not
    // sent from the window's thread (see thread_da_janela.h).
    void vigiar_thread_da_janela() { vigiada_ = true; }

private:
    // The schema's undo links: the column `desfaz` of historico_operacoes and the function that fills it.
    void criar_ligacao_dos_desfazimentos();
    void desfazer_transacao() noexcept;
    // A connection lost between transactions (the server restarted, the network dropped) is made again before the
    // next statement: the connection waits for the server to come back, up to a minute in all over its life, then
    // tries again at most every few seconds, so that a server that stays away costs each statement no wait. One
    // lost inside a transaction is not made again there: that transaction's work is gone, and it fails. A person
    // who stops waiting (desistiu()) ends the wait at the next attempt.
    void restabelecer();
    // Sets what every connection of the programs works with.
    void preparar();
    // Sends one statement and waits for its result, giving up on a server that stops answering (throws
    // FalhaServidor Inalcancavel and leaves the connection lost); throws when it cannot be sent. A person who stops
    // waiting has the server cancel the statement (its failure is then Cancelada, see consultar()). Nothing when the
    // connection failed after it was sent: libpq says why. `decisiva`: the statement commits once carried out (see
    // FalhaServidor::talvez_feita()).
    pg_result *pedir(const char *sql, const std::vector<const char *> &valores, bool decisiva);
    // Whether the server answers a connection of its own within the connection time.
    bool servidor_responde() const;

    pg_conn *ligacao_ = nullptr;
    // How to connect again: libpq's keywords and values.
    std::vector<std::pair<QByteArray, QByteArray>> parametros_;
    // Given up by the programs (the server stopped answering, or the person stopped waiting) though libpq may not
    // know it: made again before the next statement outside a transaction, as a connection the server dropped.
    bool perdida_ = false;
    // Whether the server was asked to cancel the statement under way, because the person stopped waiting.
    bool cancelamento_pedido_ = false;
    // Whether the statements sent hear the person stop waiting (not a rollback).
    bool ouvir_desistencia_ = true;
    Gravacao gravacao_;
    bool vigiada_ = false;
    bool em_transacao_ = false;
    // The operation the session was last told of; empty on a new connection.
    QString operacao_definida_;
    // Whether it was told inside the transaction under way, and so is forgotten if that rolls back.
    bool operacao_na_transacao_ = false;
    // The lock wait asked for, and the one the session has (none on a new connection).
    qint64 espera_bloqueio_ms_ = 5000;
    std::optional<qint64> espera_bloqueio_definida_;
    std::chrono::steady_clock::time_point ultima_tentativa_{};
    std::chrono::milliseconds espera_restante_{60000};
};
