#pragma once

#include "falhas.h"

#include <QList>
#include <QString>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// The documents listed together: one entity, year, month and journal. The year is the decimal text of the
// year (the column's integer affinity stores and compares "2020" as 2020, so text and integer select alike).
struct GrupoDocumentos
{
    QString codigo;
    QString exercicio;
    QString mes;
    QString diario;
};

// The document numbers the register accepts; the table's CHECK constraint holds the same range.
constexpr qint64 numero_doc_minimo = 1;
constexpr qint64 numero_doc_maximo = 999999;

// One document's key: its group and its number.
struct ChaveDocumento
{
    GrupoDocumentos grupo;
    qint64 numero = 0;
};

// A listed document: its number and location (empty when none was given).
struct Documento
{
    qint64 numero = 0;
    QString loc_url;

    friend bool operator==(const Documento &, const Documento &) = default;
};

// The file of an entity code and year: BASES_DIR/CODE_YEAR.db.
QString db_file_path(const QString &codigo, const QString &exercicio);

// The page size a database file gets when the programs create it: set on the new, empty file before its schema.
// Small pages make every commit cheaper (each changed page is written whole); a file that exists keeps its own.
constexpr int tamanho_pagina_novas_bases = 1024;
// Another page size for the files created from now on (benchmarks compare them); 0 restores the default.
void set_new_database_page_size(int bytes);

// How much write-ahead log a connection lets build up before copying it back into the database.
constexpr qint64 intervalo_checkpoint_bytes = 4 * 1024 * 1024;

// Creates the table `documentos` and its indexes where missing, and commits.
void ensure_table_and_indexes(SQLite::Database &db);

// One open connection to an entity-year database. Each change is its own transaction, committed before the
// call returns. Failures throw FalhaArmazem: its kind, this file and the database engine's own text. The
// connection journals as modo_diario() decides (a file left in the other mode is switched), and refuses a
// symbolic link in the data folder (LigacaoSimbolica).
class BaseDocumentos
{
public:
    explicit BaseDocumentos(const QString &path);

    SQLite::Database &db() { return db_; }

    // Number and location of every row of the group, by ascending number.
    QList<Documento> select_docs(const GrupoDocumentos &grupo);
    // The location of the first row with the key, or nothing when no row has it.
    std::optional<QString> find_doc_location(const ChaveDocumento &chave);
    void insert_doc(const ChaveDocumento &chave, const QString &loc_url);
    // Renumbers (and relocates) every row of the group numbered `numero_antigo`.
    void update_doc(const GrupoDocumentos &grupo, qint64 numero_antigo, qint64 numero_novo, const QString &loc_url);
    void update_doc_location(const ChaveDocumento &chave, const QString &loc_url);
    void delete_doc(const ChaveDocumento &chave);

    enum class Fusao {
        Inserido,
        Atualizado,
        Inalterado,
    };
    // The importer's merge of one record, committed as one transaction: a new key is inserted; a stored one
    // takes the location when it is not empty and differs from the first row's. The write lock is taken up
    // front (waiting for the other program as any write does), so the look-up and the change cost one commit.
    Fusao merge_doc_location(const ChaveDocumento &chave, const QString &loc_url);

    // How many bytes of write-ahead log may build up before they are copied back into the database. A long run
    // of commits (the importer) does better with fewer, larger checkpoints; the file and its guarantees are the
    // same.
    void set_checkpoint_interval(qint64 log_bytes);

    // The file's page size, in bytes.
    int page_size();

    // Told after each commit in write-ahead mode how many bytes the log file now holds. It replaces the
    // automatic checkpoint: the observer decides when to call checkpoint_truncate(). Nothing removes it.
    void observe_log(std::function<void(qint64 log_bytes)> observer);
    // Copies the whole log back into the database and empties the log file, waiting for readers as any write
    // waits; false when the log could not be emptied (another program kept reading), and it then stays for a
    // later checkpoint.
    bool checkpoint_truncate();

    const QString &path() const { return path_; }

private:
    void use_rollback_journal();
    // Statements are prepared once per connection and reused: the importer runs the same few for every record.
    SQLite::Statement &statement(std::optional<SQLite::Statement> &slot, const char *sql);
    // Runs one operation, turning the engine's exceptions into the store's own.
    template <class Operacao> auto guarded(Operacao operacao) -> decltype(operacao());

    QString path_;
    // Before the connection, so that they outlive it.
    std::function<void(qint64)> log_observer_;
    qint64 log_page_bytes_ = 0;
    SQLite::Database db_;
    std::optional<SQLite::Statement> select_stmt_, find_stmt_, insert_stmt_, update_stmt_, update_loc_stmt_,
        delete_stmt_, begin_stmt_, commit_stmt_;
};

// Opens, creating it when missing, the database of the code and year, with the full schema. Throws
// CodigoRecusado for a code that cannot name a file, FalhaArmazem when the file cannot be opened or is not a
// database (the connection is then closed).
std::unique_ptr<BaseDocumentos> open_entity_year_db(const QString &codigo, const QString &exercicio);
