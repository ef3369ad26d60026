// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "armazem_documentos.h"
#include "falhas.h"
#include "ligacao.h"

#include <QList>
#include <QString>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// The file of an entity code and year: BASES_DIR/CODE_YEAR.db.
QString db_file_path(const QString &codigo, const QString &exercicio);

// How much write-ahead log a connection lets build up before copying it back into the database.
constexpr qint64 intervalo_checkpoint_bytes = 4 * 1024 * 1024;

// Creates the table `documentos` and its indexes where missing, and commits.
void ensure_table_and_indexes(SQLite::Database &db);

// Creates the table of the history's operations where missing (in the caller's transaction, if any).
void ensure_history_operations_table(SQLite::Database &db);

// Creates the history's tables where missing (in the caller's transaction, if any).
void ensure_history_table(SQLite::Database &db);

// The columns of the history's lines, as they are written.
inline constexpr const char *colunas_historico = "operacao, quando, acao, codigo_entidade, exercicio, mes, diario, id,"
                                                 " numero_antes, local_antes, numero_depois, local_depois";

// One open connection to an entity-year database, opened as abrir_escrita() opens files. Each change is its own
// transaction, committed before the call returns. Every change to a document row, whichever statement makes it,
// is written to the file's history in that transaction: the connection's own triggers (kept outside the file, so
// that the file's layout is the documents' table and the history's) record it under operacao(). Writes made
// straight through db() are not recorded. Failures throw
// FalhaArmazem: its kind, this file and the database engine's own text.
class BaseDocumentos : public ArmazemDocumentos
{
public:
    // `espera`, when given, must outlive the connection.
    explicit BaseDocumentos(const QString &path, Gravacao gravacao = Gravacao::Segura,
                            EsperaBloqueio *espera = nullptr);

    SQLite::Database &db() { return db_; }

    QList<Documento> select_docs(const GrupoDocumentos &grupo) override;
    QList<LinhaDocumento> select_linhas(const GrupoDocumentos &grupo) override;
    std::optional<QString> find_doc_location(const ChaveDocumento &chave) override;
    void insert_doc(const ChaveDocumento &chave, const QString &loc_url) override;
    void update_doc(const GrupoDocumentos &grupo, qint64 numero_antigo, qint64 numero_novo,
                    const QString &loc_url) override;
    void update_doc_location(const ChaveDocumento &chave, const QString &loc_url) override;
    void delete_doc(const ChaveDocumento &chave) override;
    ResultadoGravacao gravar_documento(const GrupoDocumentos &grupo, const std::optional<LinhaDocumento> &vista,
                                       qint64 numero, const QString &loc_url, int repetidas_aceites) override;
    ResultadoRemocao delete_row(const LinhaDocumento &vista) override;
    QList<qint64> restore_rows(const GrupoDocumentos &grupo, const QList<LinhaDocumento> &linhas,
                               bool repetidos_aceites) override;
    int replace_locations(const QList<NovaLocalizacao> &alteracoes) override;
    // The write lock is taken as any write takes it (waiting for the other program), so the look-up and the change
    // cost one commit.
    Fusao merge_doc_location(const ChaveDocumento &chave, const QString &loc_url) override;
    QList<Reversao> reverter(const QList<MudancaHistorico> &mudancas, const OpcoesReversao &opcoes) override;
    void set_operacao(const Operacao &operacao) override;

    // How many bytes of write-ahead log may build up before they are copied back into the database. A long run
    // of commits (the importer) does better with fewer, larger checkpoints; the file and its guarantees are the
    // same.
    void set_checkpoint_interval(qint64 log_bytes);

    // The file's page size, in bytes.
    int page_size();

    // Told after each commit in write-ahead mode how many bytes of the log are in use. It replaces the automatic
    // checkpoint: the observer decides when to call checkpoint(). The log file is cut back to what is in use
    // whenever it starts over. Nothing removes the observer.
    void observe_log(std::function<void(qint64 log_bytes)> observer);
    enum class Checkpoint {
        Passivo, // copies back what no reader still needs; the log starts over at the next commit once all is copied
        Truncar, // copies back the whole log and empties the file, or does nothing when a reader is in the way
    };
    // Copies the log back into the database without ever waiting for another program: false when a reader or a
    // writer of another program stood in the way, and the log then stays for a later checkpoint.
    bool checkpoint(Checkpoint modo);
    // The size of the write-ahead log file beside the database (0 when there is none).
    qint64 log_file_bytes() const;
    // This connection will close without copying its log back: the log stays beside the database, committed, for
    // the next connection (which reads it), and closing costs no writing. Closing otherwise copies it back and
    // removes it when no other connection has the file open.
    void keep_log_on_close();

    const QString &path() const { return path_; }

protected:
    std::optional<Documento> linha_por_id(qint64 id) override;
    void apagar_por_id(qint64 id) override;
    void alterar_por_id(qint64 id, const Documento &documento) override;
    void inserir_com_id(const GrupoDocumentos &grupo, qint64 id, const Documento &documento) override;

private:
    // Gives the connection's statements the operation's number, as cartulo_operacao_n(), and the time, as
    // cartulo_agora().
    void definir_operacao();
    // Before a change, in its transaction: makes the history's tables where missing, the triggers that write each
    // change of a document row to it, and the operation's row. A file is given its history by its first change,
    // never by a read.
    void preparar_historico();
    // Statements are prepared once per connection and reused: the importer runs the same few for every record.
    SQLite::Statement &statement(std::optional<SQLite::Statement> &slot, const char *sql);
    // Runs one operation, turning the engine's exceptions into the store's own.
    template <class Passos> auto guarded(Passos passos) -> decltype(passos());

    QString path_;
    EsperaBloqueio *espera_ = nullptr;
    bool historico_pronto_ = false;
    // The operation's id, user, computer and program, made once per operation.
    std::array<QByteArray, 4> operacao_utf8_;
    // The operation's number in this file, once its row is there (0 before: a rollback takes the row away too).
    qint64 operacao_n_ = 0;
    // Before the connection, so that they outlive it.
    std::function<void(qint64)> log_observer_;
    qint64 log_page_bytes_ = 0;
    SQLite::Database db_;
    std::optional<SQLite::Statement> select_stmt_, find_stmt_, insert_stmt_, update_stmt_, update_loc_stmt_,
        delete_stmt_, begin_stmt_, commit_stmt_, operacao_stmt_, numero_stmt_;
    // Runs `passos` in one write transaction, taken up front (waiting for another program as any write does),
    // and commits it; rolls back when it throws.
    template <class Passos> auto write_transaction(Passos passos) -> decltype(passos());
};

// Opens, creating it when missing, the database of the code and year, with the full schema. Throws
// CodigoRecusado for a code that cannot name a file, FalhaArmazem when the file cannot be opened or is not a
// database (the connection is then closed).
std::unique_ptr<BaseDocumentos> open_entity_year_db(const QString &codigo, const QString &exercicio,
                                                    Gravacao gravacao = Gravacao::Segura,
                                                    EsperaBloqueio *espera = nullptr);
