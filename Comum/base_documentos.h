#pragma once

#include "falhas.h"
#include "ligacao.h"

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

// A row as the window lists it: the document and the row's own identity in its database, which is what the window's
// commands act on (two rows may carry one number).
struct LinhaDocumento
{
    qint64 id = 0;
    qint64 numero = 0;
    QString loc_url;

    friend bool operator==(const LinhaDocumento &, const LinhaDocumento &) = default;
};

// What storing a typed document came to.
struct ResultadoGravacao
{
    enum class Estado {
        Gravado,      // written and committed
        Repetido,     // not written: the group lists the number in more other rows than were accepted
        Desaparecido, // not written: the row to change is no longer there (another program deleted it)
    };
    Estado estado = Estado::Gravado;
    qint64 id = 0;     // the row written
    int repetidas = 0; // the group's other rows with the number, when Repetido
};

// The file of an entity code and year: BASES_DIR/CODE_YEAR.db.
QString db_file_path(const QString &codigo, const QString &exercicio);

// How much write-ahead log a connection lets build up before copying it back into the database.
constexpr qint64 intervalo_checkpoint_bytes = 4 * 1024 * 1024;

// Creates the table `documentos` and its indexes where missing, and commits.
void ensure_table_and_indexes(SQLite::Database &db);

// One open connection to an entity-year database, opened as abrir_escrita() opens files. Each change is its own
// transaction, committed before the call returns. Failures throw FalhaArmazem: its kind, this file and the
// database engine's own text.
class BaseDocumentos
{
public:
    // `espera`, when given, must outlive the connection.
    explicit BaseDocumentos(const QString &path, Gravacao gravacao = Gravacao::Segura,
                            EsperaBloqueio *espera = nullptr);

    SQLite::Database &db() { return db_; }

    // Number and location of every row of the group, by ascending number.
    QList<Documento> select_docs(const GrupoDocumentos &grupo);
    // The same rows with their identities, in the same order.
    QList<LinhaDocumento> select_linhas(const GrupoDocumentos &grupo);
    // The location of the first row with the key, or nothing when no row has it.
    std::optional<QString> find_doc_location(const ChaveDocumento &chave);
    void insert_doc(const ChaveDocumento &chave, const QString &loc_url);
    // Renumbers (and relocates) every row of the group numbered `numero_antigo`.
    void update_doc(const GrupoDocumentos &grupo, qint64 numero_antigo, qint64 numero_novo, const QString &loc_url);
    void update_doc_location(const ChaveDocumento &chave, const QString &loc_url);
    void delete_doc(const ChaveDocumento &chave);

    // Stores a document typed by a person: the row `id` takes the number and location or, without an id, a row is
    // added to the group. The number is checked and the row written in one write transaction, so what the person
    // was asked about is what is stored: when the group's other rows with the number (none counted when a row
    // keeps its own number) are more than `repetidas_aceites`, nothing is written and the answer says how many.
    ResultadoGravacao gravar_documento(const GrupoDocumentos &grupo, std::optional<qint64> id, qint64 numero,
                                       const QString &loc_url, int repetidas_aceites);
    // Deletes the row `id`; false when it was no longer there.
    bool delete_row(qint64 id);
    // Puts rows back as they were, identities included (what an undo of a deletion stores), in one transaction.
    void restore_rows(const GrupoDocumentos &grupo, const QList<LinhaDocumento> &linhas);

    // One row's location to change: from `antiga` (as it was read) to `nova`.
    struct NovaLocalizacao
    {
        qint64 id = 0;
        QString antiga;
        QString nova;
    };
    // Changes the locations in one transaction; a row whose location is no longer `antiga` (another program
    // changed it meanwhile) is left alone. Returns how many rows changed.
    int replace_locations(const QList<NovaLocalizacao> &alteracoes);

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

private:
    // Statements are prepared once per connection and reused: the importer runs the same few for every record.
    SQLite::Statement &statement(std::optional<SQLite::Statement> &slot, const char *sql);
    // Runs one operation, turning the engine's exceptions into the store's own.
    template <class Operacao> auto guarded(Operacao operacao) -> decltype(operacao());

    QString path_;
    EsperaBloqueio *espera_ = nullptr;
    // Before the connection, so that they outlive it.
    std::function<void(qint64)> log_observer_;
    qint64 log_page_bytes_ = 0;
    SQLite::Database db_;
    std::optional<SQLite::Statement> select_stmt_, find_stmt_, insert_stmt_, update_stmt_, update_loc_stmt_,
        delete_stmt_, begin_stmt_, commit_stmt_;
    // Runs `operacao` in one write transaction, taken up front (waiting for another program as any write does),
    // and commits it; rolls back when it throws.
    template <class Operacao> auto write_transaction(Operacao operacao) -> decltype(operacao());
};

// Opens, creating it when missing, the database of the code and year, with the full schema. Throws
// CodigoRecusado for a code that cannot name a file, FalhaArmazem when the file cannot be opened or is not a
// database (the connection is then closed).
std::unique_ptr<BaseDocumentos> open_entity_year_db(const QString &codigo, const QString &exercicio,
                                                    Gravacao gravacao = Gravacao::Segura,
                                                    EsperaBloqueio *espera = nullptr);
