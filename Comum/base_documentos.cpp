#include "base_documentos.h"

#include "caminhos.h"
#include "modo_diario.h"

#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <algorithm>

namespace {

// How long a connection waits for a lock held by the other program before its operation fails.
constexpr int busy_timeout_ms = 5000;

constexpr const char *key_condition =
    " WHERE codigo_entidade = ? AND exercicio = ? AND mes = ? AND diario = ? AND numero_doc = ?";

void bind_text(SQLite::Statement &stmt, int index, const QString &text)
{
    stmt.bind(index, text.toStdString());
}

// Binds the group's four values from `first` on.
void bind_group(SQLite::Statement &stmt, int first, const GrupoDocumentos &grupo)
{
    bind_text(stmt, first, grupo.codigo);
    bind_text(stmt, first + 1, grupo.exercicio);
    bind_text(stmt, first + 2, grupo.mes);
    bind_text(stmt, first + 3, grupo.diario);
}

void bind_key(SQLite::Statement &stmt, int first, const ChaveDocumento &chave)
{
    bind_group(stmt, first, chave.grupo);
    stmt.bind(first + 4, static_cast<int64_t>(chave.numero));
}

QString column_text(const SQLite::Column &column)
{
    return column.isNull() ? QString() : QString::fromUtf8(column.getText());
}

int &new_database_page_size()
{
    static int bytes = tamanho_pagina_novas_bases;
    return bytes;
}

// The path the file is opened by. Nothing is ever written through a symbolic link inside the data folder: the
// engine refuses a link anywhere in the path it is given (the file itself, dangling or not, or a folder above
// it), and the files it keeps beside the database are checked here. The folders above the data folder are the
// installation's own business, so they are given resolved.
std::string open_path(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString companion = path + QLatin1String(suffix);
        if (QFileInfo(companion).isSymLink())
            throw FalhaArmazem(TipoFalha::LigacaoSimbolica, companion, "symbolic link");
    }
    QString opened = path;
    const QString base_prefix = BASE_DIR + QLatin1Char('/');
    if (path.startsWith(base_prefix)) {
        const QFileInfo base(BASE_DIR);
        const QString above = QFileInfo(base.absolutePath()).canonicalFilePath();
        if (!above.isEmpty())
            opened = above + QLatin1Char('/') + base.fileName() + path.mid(BASE_DIR.size());
    }
    return opened.toStdString();
}

} // namespace

void set_new_database_page_size(int bytes)
{
    new_database_page_size() = bytes > 0 ? bytes : tamanho_pagina_novas_bases;
}

QString db_file_path(const QString &codigo, const QString &exercicio)
{
    return BASES_DIR + QLatin1Char('/') + codigo + QLatin1Char('_') + exercicio + QStringLiteral(".db");
}

void ensure_table_and_indexes(SQLite::Database &db)
{
    SQLite::Transaction transaction(db);
    db.exec("CREATE TABLE IF NOT EXISTS documentos ("
            "id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "codigo_entidade TEXT, "
            "exercicio INTEGER, "
            "mes TEXT, "
            "diario TEXT, "
            "numero_doc INTEGER NOT NULL CHECK (numero_doc BETWEEN 1 AND 999999), "
            "loc_url TEXT)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_doc_mes_diario ON documentos (mes, diario)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_doc_numero ON documentos (numero_doc)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_doc_loc ON documentos (loc_url)");
    transaction.commit();
}

BaseDocumentos::BaseDocumentos(const QString &path)
try : path_(path),
    db_(open_path(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, busy_timeout_ms) {
    // Takes effect only on a new, empty file (before anything is written to it); a file that exists keeps the
    // page size it was made with.
    db_.exec("PRAGMA page_size = " + std::to_string(new_database_page_size()));
    if (modo_diario() == ModoDiario::Wal) {
        // Write-ahead logging: a commit costs one append instead of a journal round trip, committed rows survive
        // a crash of either program, and readers do not wait for the other program's writes.
        db_.exec("PRAGMA journal_mode = WAL");
        db_.exec("PRAGMA synchronous = NORMAL");
    } else {
        use_rollback_journal();
    }
    ensure_table_and_indexes(db_);
    set_checkpoint_interval(intervalo_checkpoint_bytes);
} catch (const SQLite::Exception &e) {
    rethrow_as_falha(e, path);
}

void BaseDocumentos::use_rollback_journal()
{
    // The mode is stored in the file: one left in write-ahead mode is switched back before anything else is
    // done, which needs every other connection to it closed. While another program keeps it open the switch
    // cannot happen, and the opening fails rather than use the write-ahead log over the network. (A file locked
    // by a writer already fails the reading of its mode, as Bloqueado.)
    if (db_.execAndGet("PRAGMA journal_mode").getString() == "wal") {
        try {
            db_.exec("PRAGMA journal_mode = DELETE");
        } catch (const SQLite::Exception &e) {
            if (e.getErrorCode() == SQLITE_BUSY || e.getErrorCode() == SQLITE_LOCKED)
                throw FalhaArmazem(TipoFalha::EmUsoNoModoLocal, path_, e.what());
            throw;
        }
    }
    db_.exec("PRAGMA synchronous = FULL");
}

template <class Operacao> auto BaseDocumentos::guarded(Operacao operacao) -> decltype(operacao())
{
    try {
        return operacao();
    } catch (const SQLite::Exception &e) {
        rethrow_as_falha(e, path_);
    }
}

SQLite::Statement &BaseDocumentos::statement(std::optional<SQLite::Statement> &slot, const char *sql)
{
    if (!slot)
        slot.emplace(db_, sql);
    else
        slot->tryReset(); // after a failed step this repeats the failure's code, already reported
    slot->clearBindings();
    return *slot;
}

QList<Documento> BaseDocumentos::select_docs(const GrupoDocumentos &grupo)
{
    return guarded([&] {
        auto &stmt = statement(select_stmt_, "SELECT numero_doc, loc_url FROM documentos"
                                             " WHERE codigo_entidade = ? AND exercicio = ? AND mes = ? AND diario = ?"
                                             " ORDER BY numero_doc ASC, id ASC");
        bind_group(stmt, 1, grupo);
        QList<Documento> docs;
        while (stmt.executeStep())
            docs.append({stmt.getColumn(0).getInt64(), column_text(stmt.getColumn(1))});
        stmt.tryReset(); // ends the read at once
        return docs;
    });
}

std::optional<QString> BaseDocumentos::find_doc_location(const ChaveDocumento &chave)
{
    return guarded([&] {
        static const std::string sql = std::string("SELECT loc_url FROM documentos") + key_condition + " LIMIT 1";
        auto &stmt = statement(find_stmt_, sql.c_str());
        bind_key(stmt, 1, chave);
        std::optional<QString> loc;
        if (stmt.executeStep())
            loc = column_text(stmt.getColumn(0));
        stmt.tryReset(); // ends the read at once
        return loc;
    });
}

void BaseDocumentos::insert_doc(const ChaveDocumento &chave, const QString &loc_url)
{
    return guarded([&] {
        auto &stmt = statement(insert_stmt_, "INSERT INTO documentos"
                                             " (codigo_entidade, exercicio, mes, diario, numero_doc, loc_url)"
                                             " VALUES (?, ?, ?, ?, ?, ?)");
        bind_key(stmt, 1, chave);
        bind_text(stmt, 6, loc_url);
        stmt.exec();
    });
}

void BaseDocumentos::update_doc(const GrupoDocumentos &grupo, qint64 numero_antigo, qint64 numero_novo,
                                const QString &loc_url)
{
    return guarded([&] {
        static const std::string sql = std::string("UPDATE documentos SET numero_doc = ?, loc_url = ?") + key_condition;
        auto &stmt = statement(update_stmt_, sql.c_str());
        stmt.bind(1, static_cast<int64_t>(numero_novo));
        bind_text(stmt, 2, loc_url);
        bind_key(stmt, 3, {grupo, numero_antigo});
        stmt.exec();
    });
}

void BaseDocumentos::update_doc_location(const ChaveDocumento &chave, const QString &loc_url)
{
    return guarded([&] {
        static const std::string sql = std::string("UPDATE documentos SET loc_url = ?") + key_condition;
        auto &stmt = statement(update_loc_stmt_, sql.c_str());
        bind_text(stmt, 1, loc_url);
        bind_key(stmt, 2, chave);
        stmt.exec();
    });
}

void BaseDocumentos::delete_doc(const ChaveDocumento &chave)
{
    return guarded([&] {
        static const std::string sql = std::string("DELETE FROM documentos") + key_condition;
        auto &stmt = statement(delete_stmt_, sql.c_str());
        bind_key(stmt, 1, chave);
        stmt.exec();
    });
}

BaseDocumentos::Fusao BaseDocumentos::merge_doc_location(const ChaveDocumento &chave, const QString &loc_url)
{
    return guarded([&] {
        statement(begin_stmt_, "BEGIN IMMEDIATE").exec();
        try {
            Fusao result = Fusao::Inalterado;
            const auto stored = find_doc_location(chave);
            if (!stored) {
                insert_doc(chave, loc_url);
                result = Fusao::Inserido;
            } else if (!loc_url.isEmpty() && loc_url != *stored) {
                update_doc_location(chave, loc_url);
                result = Fusao::Atualizado;
            }
            statement(commit_stmt_, "COMMIT").exec();
            return result;
        } catch (...) {
            if (sqlite3_get_autocommit(db_.getHandle()) == 0)
                sqlite3_exec(db_.getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    });
}

int BaseDocumentos::page_size()
{
    return guarded([&] { return db_.execAndGet("PRAGMA page_size").getInt(); });
}

void BaseDocumentos::set_checkpoint_interval(qint64 log_bytes)
{
    return guarded([&] {
        const qint64 pages = std::max<qint64>(1, log_bytes / page_size());
        db_.exec("PRAGMA wal_autocheckpoint = " + std::to_string(pages));
    });
}

void BaseDocumentos::observe_log(std::function<void(qint64)> observer)
{
    // Each frame of the log is a page and its 24-byte header; the file starts with a 32-byte header.
    log_page_bytes_ = page_size() + 24;
    log_observer_ = std::move(observer);
    sqlite3_wal_hook(
        db_.getHandle(),
        [](void *self, sqlite3 *, const char *, int pages) {
            auto *base = static_cast<BaseDocumentos *>(self);
            try {
                base->log_observer_(32 + pages * base->log_page_bytes_);
            } catch (...) {
                // The commit is done: nothing here may undo or fail it.
            }
            return SQLITE_OK;
        },
        this);
}

bool BaseDocumentos::checkpoint_truncate()
{
    return sqlite3_wal_checkpoint_v2(db_.getHandle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) ==
           SQLITE_OK;
}

std::unique_ptr<BaseDocumentos> open_entity_year_db(const QString &codigo, const QString &exercicio)
{
    for (const QChar c : codigo) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'\0')
            throw CodigoRecusado(codigo);
    }
    return std::make_unique<BaseDocumentos>(db_file_path(codigo, exercicio));
}
