// SPDX-License-Identifier: GPL-3.0-or-later
#include "base_documentos.h"

#include "caminhos.h"
#include "falhas_sqlite.h"

#include <QDateTime>
#include <QFileInfo>

#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

// Starts with a space so that it can follow any statement's text. Its five placeholders are in the
// order bind_key fills them. The table does not make these columns unique, so a statement using
// this condition can match several rows.
constexpr const char *key_condition =
    " WHERE codigo_entidade = ? AND exercicio = ? AND mes = ? AND diario = ? AND numero_doc = ?";

// Text goes in as UTF-8. A null QString is stored as empty text and not as NULL, since toStdString
// gives an empty string for both.
void bind_text(SQLite::Statement &stmt, int index, const QString &text)
{
    stmt.bind(index, text.toStdString());
}

// Binds the group's four values from `first` on.
void bind_group(SQLite::Statement &stmt, int first, const GrupoDocumentos &grupo)
{
    bind_text(stmt, first, grupo.codigo);
    // The column is INTEGER, but text can be bound: SQLite's column affinity turns "2024" into
    // 2024 both when storing and when comparing.
    bind_text(stmt, first + 1, grupo.exercicio);
    bind_text(stmt, first + 2, grupo.mes);
    bind_text(stmt, first + 3, grupo.diario);
}

// Takes five places from `first` on: with first = 3 the group fills 3 to 6 and the number 7.
void bind_key(SQLite::Statement &stmt, int first, const ChaveDocumento &chave)
{
    bind_group(stmt, first, chave.grupo);
    stmt.bind(first + 4, static_cast<int64_t>(chave.numero));
}

// NULL becomes a null QString, which Qt treats as equal to an empty one.
QString column_text(const SQLite::Column &column)
{
    return column.isNull() ? QString() : QString::fromUtf8(column.getText());
}

} // namespace

// Code "A1" and year "2024" give A1_2024.db inside BASES_DIR. The code is not checked here: call
// verificar_codigo before using the path.
QString db_file_path(const QString &codigo, const QString &exercicio)
{
    return BASES_DIR + QLatin1Char('/') + codigo + QLatin1Char('_') + exercicio + QStringLiteral(".db");
}

void ensure_table_and_indexes(SQLite::Database &db)
{
    // If a statement throws before the commit, the transaction's destructor rolls back, so the
    // table and its indexes appear together or not at all. This runs at every opening, and what
    // already exists is left as it is.
    SQLite::Transaction transaction(db);
    // AUTOINCREMENT keeps the id of a deleted row from being given to a new one, which
    // restore_rows and inserir_com_id need to put rows back under their old ids. The CHECK makes
    // SQLite refuse numbers such as 0 or 1000000.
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

// CREATE TABLE IF NOT EXISTS leaves an existing table untouched, even one with fewer columns, so
// the last column has to be looked for and added separately.
void ensure_history_operations_table(SQLite::Database &db)
{
    // Who made each operation, once per operation and file; its lines refer to it by number. `primeira` is the
    // first line it wrote here: its lines are found from there on, with no index to keep up on every change.
    db.exec("CREATE TABLE IF NOT EXISTS historico_operacoes ("
            "n INTEGER PRIMARY KEY, "
            "operacao TEXT NOT NULL UNIQUE, "
            "utilizador TEXT NOT NULL, "
            "computador TEXT NOT NULL, "
            "programa TEXT NOT NULL, "
            "primeira INTEGER NOT NULL, "
            "desfaz TEXT)");
    // An undo names the operation it undoes, so that undoing that one again is known for what it is. A file whose
    // history an earlier version made gets the column with the first change written to it now.
    if (db.execAndGet("SELECT count(*) FROM pragma_table_info('historico_operacoes') WHERE name = 'desfaz'").getInt() ==
        0)
        db.exec("ALTER TABLE historico_operacoes ADD COLUMN desfaz TEXT");
}

// The lines are written by the triggers made in preparar_historico: the `_antes` columns are NULL
// for a new row and the `_depois` ones for a deleted row.
void ensure_history_table(SQLite::Database &db)
{
    ensure_history_operations_table(db);
    // One line per change of a document row, in the order they were made. `quando` counts milliseconds since
    // 1970-01-01 UTC.
    db.exec("CREATE TABLE IF NOT EXISTS historico ("
            "seq INTEGER PRIMARY KEY, "
            "operacao INTEGER NOT NULL, "
            "quando INTEGER NOT NULL, "
            "acao TEXT NOT NULL, "
            "codigo_entidade TEXT, "
            "exercicio INTEGER, "
            "mes TEXT, "
            "diario TEXT, "
            "id INTEGER NOT NULL, "
            "numero_antes INTEGER, "
            "local_antes TEXT, "
            "numero_depois INTEGER, "
            "local_depois TEXT)");
}

// The try surrounds the member initialisers too, so a failure to open the file is also translated.
// The handler uses the parameter `path` because members must not be touched there. `espera` is
// kept as a plain pointer and used again by checkpoint(), so when given it must outlive this
// object.
BaseDocumentos::BaseDocumentos(const QString &path, Gravacao gravacao, EsperaBloqueio *espera)
try : path_(path), espera_(espera), db_(abrir_escrita(path, gravacao, espera)) {
    // Only the documents' table is made at opening; the history's tables wait for the first
    // change.
    ensure_table_and_indexes(db_);
    definir_operacao();
    set_checkpoint_interval(intervalo_checkpoint_bytes);
} catch (const SQLite::Exception &e) {
    rethrow_as_falha(e, path);
}

// The texts are converted once, in the order of the first four placeholders of the INSERT in
// preparar_historico. A number of 0 means that the operation has no row known in this file yet, so
// the next change looks for it or makes it.
void BaseDocumentos::set_operacao(const Operacao &operacao)
{
    ArmazemDocumentos::set_operacao(operacao);
    operacao_utf8_ = {operacao.id.toUtf8(), operacao.utilizador.toUtf8(), operacao.computador.toUtf8(),
                      operacao.programa.toUtf8()};
    operacao_n_ = 0;
}

// Registers on this connection the two functions that the history's triggers call, so it has to
// run before any change. The first gets `this` and reads operacao_n_ at the time of the call: a
// new operation needs no new triggers, but the object must stay at the same address while the
// connection is open.
void BaseDocumentos::definir_operacao()
{
    set_operacao(operacao());
    // cartulo_operacao_n(): the operation's number in this file.
    const int feita = sqlite3_create_function(
        db_.getHandle(), "cartulo_operacao_n", 0, SQLITE_UTF8, this,
        [](sqlite3_context *contexto, int, sqlite3_value **) {
            sqlite3_result_int64(contexto,
                                 static_cast<const BaseDocumentos *>(sqlite3_user_data(contexto))->operacao_n_);
        },
        nullptr, nullptr);
    // The C interface returns a code instead of throwing; raised as SQLiteCpp's own exception, it
    // reaches the constructor's handler like any other SQLite failure.
    if (feita != SQLITE_OK)
        throw SQLite::Exception(db_.getHandle(), feita);
    // cartulo_agora(): this computer's time, in milliseconds since 1970-01-01 UTC.
    const int agora = sqlite3_create_function(
        db_.getHandle(), "cartulo_agora", 0, SQLITE_UTF8, nullptr,
        [](sqlite3_context *contexto, int, sqlite3_value **) {
            sqlite3_result_int64(contexto, QDateTime::currentMSecsSinceEpoch());
        },
        nullptr, nullptr);
    if (agora != SQLITE_OK)
        throw SQLite::Exception(db_.getHandle(), agora);
}

// Must run before a change to `documentos`: without the triggers the change would leave no line in
// the history. The tables and triggers are made once per connection, the operation's row once per
// operation, and after that the call returns at once.
void BaseDocumentos::preparar_historico()
{
    if (!historico_pronto_) {
        ensure_history_table(db_);
        // Temporary triggers belong to this connection alone: the file keeps no trigger that a program without the
        // functions would trip over. Each records the row's values before and after the change, under the
        // operation's number in this file.
        const auto gatilho = [&](const char *nome, const char *quando, const char *acao, const char *antes,
                                 const char *depois, const char *linha) {
            // The values must stay in the order of colunas_historico. IS NOT treats NULL as an
            // ordinary value, so going from NULL to "a" counts as a change. Updating number 5 at
            // "a" to 5 at "b" records 5, "a", 5, "b"; writing 5 at "a" again records nothing.
            db_.exec(std::string("CREATE TEMP TRIGGER IF NOT EXISTS ") + nome + " AFTER " + quando +
                     " ON main.documentos" +
                     (std::string_view(acao) == "alterado"
                          ? " WHEN OLD.numero_doc IS NOT NEW.numero_doc OR OLD.loc_url IS NOT NEW.loc_url"
                          : "") +
                     " BEGIN INSERT INTO historico (" + colunas_historico +
                     ") VALUES (cartulo_operacao_n(),"
                     " cartulo_agora(), '" +
                     acao + "', " + linha + ".codigo_entidade, " + linha + ".exercicio, " + linha + ".mes, " + linha +
                     ".diario, " + linha + ".id, " + antes + ", " + depois + "); END");
        };
        gatilho("cartulo_historico_novo", "INSERT", "novo", "NULL, NULL", "NEW.numero_doc, NEW.loc_url", "NEW");
        gatilho("cartulo_historico_alterado", "UPDATE", "alterado", "OLD.numero_doc, OLD.loc_url",
                "NEW.numero_doc, NEW.loc_url", "NEW");
        // A DELETE trigger has no NEW row, so the group and the id come from OLD here.
        gatilho("cartulo_historico_apagado", "DELETE", "apagado", "OLD.numero_doc, OLD.loc_url", "NULL, NULL", "OLD");
        historico_pronto_ = true;
    }
    if (operacao_n_ != 0)
        return;
    // The operation's row, made before its first change here: its lines all come after `primeira`.
    auto &oferecer =
        statement(operacao_stmt_, "INSERT OR IGNORE INTO historico_operacoes"
                                  " (operacao, utilizador, computador, programa, primeira, desfaz)"
                                  " VALUES (?, ?, ?, ?, coalesce((SELECT max(seq) FROM historico), 0) + 1, ?)");
    for (int i = 0; i < 4; ++i)
        oferecer.bind(i + 1, operacao_utf8_[static_cast<size_t>(i)].toStdString());
    // bind with only an index binds NULL: an operation that undoes nothing has no `desfaz`.
    if (operacao().desfaz.isEmpty())
        oferecer.bind(5);
    else
        oferecer.bind(5, operacao().desfaz.toStdString());
    // When the history's last line is 41, `primeira` becomes 42; with an empty history it is 1. If
    // the file already has this operation, the UNIQUE column makes OR IGNORE skip the insert,
    // which is why the number is read back by a query and not taken from the last inserted row.
    oferecer.exec();
    auto &numero = statement(numero_stmt_, "SELECT n FROM historico_operacoes WHERE operacao = ?");
    numero.bind(1, operacao_utf8_[0].toStdString());
    numero.executeStep();
    operacao_n_ = numero.getColumn(0).getInt64();
    numero.tryReset();
}

// Runs the steps and turns SQLite's exceptions into this program's failures, with the file's path.
// Exceptions of other types pass through unchanged.
template <class Passos> auto BaseDocumentos::guarded(Passos passos) -> decltype(passos())
{
    try {
        return passos();
    } catch (const SQLite::Exception &e) {
        rethrow_as_falha(e, path_);
    }
}

// Prepares a statement on first use and keeps it in its slot for later calls. A slot must stay
// with one SQL text, because the text is ignored once the slot is filled. Clearing the bindings
// keeps values of an earlier call from reaching this one: a placeholder left unbound is NULL.
SQLite::Statement &BaseDocumentos::statement(std::optional<SQLite::Statement> &slot, const char *sql)
{
    if (!slot)
        slot.emplace(db_, sql);
    else
        slot->tryReset(); // after a failed step this repeats the failure's code, already reported
    slot->clearBindings();
    return *slot;
}

// Rows that share a number come in the order of their ids, so repeated documents keep the same
// order between readings.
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

// nullopt means that no row matches; a row without a location gives an empty string instead. When
// the number is repeated, LIMIT 1 takes one of the rows, with no order promised.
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

// Does not look for a repeated number; gravar_documento does that before calling this within its
// transaction. The trigger's history line belongs to the same INSERT, so the two are stored or
// fail together.
void BaseDocumentos::insert_doc(const ChaveDocumento &chave, const QString &loc_url)
{
    return guarded([&] {
        preparar_historico();
        auto &stmt = statement(insert_stmt_, "INSERT INTO documentos"
                                             " (codigo_entidade, exercicio, mes, diario, numero_doc, loc_url)"
                                             " VALUES (?, ?, ?, ?, ?, ?)");
        bind_key(stmt, 1, chave);
        bind_text(stmt, 6, loc_url);
        stmt.exec();
    });
}

// Changes every row that has the old number in the group: with two rows numbered 7, moving 7 to 9
// leaves two rows numbered 9. Matching no row is not an error.
void BaseDocumentos::update_doc(const GrupoDocumentos &grupo, qint64 numero_antigo, qint64 numero_novo,
                                const QString &loc_url)
{
    return guarded([&] {
        preparar_historico();
        static const std::string sql = std::string("UPDATE documentos SET numero_doc = ?, loc_url = ?") + key_condition;
        auto &stmt = statement(update_stmt_, sql.c_str());
        stmt.bind(1, static_cast<int64_t>(numero_novo));
        bind_text(stmt, 2, loc_url);
        // SET uses placeholders 1 and 2, so the key starts at 3.
        bind_key(stmt, 3, {grupo, numero_antigo});
        stmt.exec();
    });
}

void BaseDocumentos::update_doc_location(const ChaveDocumento &chave, const QString &loc_url)
{
    return guarded([&] {
        preparar_historico();
        static const std::string sql = std::string("UPDATE documentos SET loc_url = ?") + key_condition;
        auto &stmt = statement(update_loc_stmt_, sql.c_str());
        bind_text(stmt, 1, loc_url);
        bind_key(stmt, 2, chave);
        stmt.exec();
    });
}

// Removes every row with this number in the group; delete_row removes one row by its id.
void BaseDocumentos::delete_doc(const ChaveDocumento &chave)
{
    return guarded([&] {
        preparar_historico();
        static const std::string sql = std::string("DELETE FROM documentos") + key_condition;
        auto &stmt = statement(delete_stmt_, sql.c_str());
        bind_key(stmt, 1, chave);
        stmt.exec();
    });
}

// IMMEDIATE takes the write lock at the start, so no other connection can change what the steps
// read before they write. BEGIN is outside the try because there is nothing to undo if it fails.
// SQLite refuses a BEGIN within a transaction, so calls must not be nested. Steps that return
// early, without having changed a row, still end in COMMIT.
template <class Passos> auto BaseDocumentos::write_transaction(Passos passos) -> decltype(passos())
{
    statement(begin_stmt_, "BEGIN IMMEDIATE").exec();
    try {
        preparar_historico();
        if constexpr (std::is_void_v<decltype(passos())>) {
            passos();
            statement(commit_stmt_, "COMMIT").exec();
        } else {
            auto result = passos();
            // The result is handed back only after the commit; if that fails, the caller gets the
            // exception and not a result that was not stored.
            statement(commit_stmt_, "COMMIT").exec();
            return result;
        }
    } catch (...) {
        // After some errors, such as a full disk, SQLite has already rolled back by itself and is
        // in autocommit mode again; a second ROLLBACK would then be an error. The C call does not
        // throw, so the first exception is the one passed on.
        if (sqlite3_get_autocommit(db_.getHandle()) == 0)
            sqlite3_exec(db_.getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
        // Made in this transaction, the history's tables, its triggers and the operation's row went with it.
        historico_pronto_ = false;
        operacao_n_ = 0;
        throw;
    }
}

BaseDocumentos::Fusao BaseDocumentos::merge_doc_location(const ChaveDocumento &chave, const QString &loc_url)
{
    return guarded([&] { return write_transaction([&] { return fundir(chave, loc_url); }); });
}

// The statement is local, so its destructor ends the read; no reset is needed as with the kept
// ones.
QList<LinhaDocumento> BaseDocumentos::select_linhas(const GrupoDocumentos &grupo)
{
    return guarded([&] {
        SQLite::Statement stmt(db_, "SELECT id, numero_doc, loc_url FROM documentos"
                                    " WHERE codigo_entidade = ? AND exercicio = ? AND mes = ? AND diario = ?"
                                    " ORDER BY numero_doc ASC, id ASC");
        bind_group(stmt, 1, grupo);
        QList<LinhaDocumento> linhas;
        while (stmt.executeStep())
            linhas.append({stmt.getColumn(0).getInt64(), stmt.getColumn(1).getInt64(), column_text(stmt.getColumn(2))});
        return linhas;
    });
}

// Has no guard of its own: the calling method's guarded() translates the exceptions, and for a
// change its transaction keeps the row as read here until the write.
std::optional<Documento> BaseDocumentos::linha_por_id(qint64 id)
{
    SQLite::Statement current(db_, "SELECT numero_doc, loc_url FROM documentos WHERE id = ?");
    current.bind(1, static_cast<int64_t>(id));
    if (!current.executeStep())
        return std::nullopt;
    return Documento{current.getColumn(0).getInt64(),
                     current.getColumn(1).isNull() ? QString() : QString::fromUtf8(current.getColumn(1).getText())};
}

// Checks and writes in one transaction, in this order: the row must still exist, must still be as
// the caller saw it, and its number must not repeat more often than accepted. A refusal reports
// the state and changes no document.
ResultadoGravacao BaseDocumentos::gravar_documento(const GrupoDocumentos &grupo,
                                                   const std::optional<LinhaDocumento> &vista, qint64 numero,
                                                   const QString &loc_url, int repetidas_aceites)
{
    // The row to change; 0 for a new one (no row has it).
    const qint64 id = vista ? vista->id : 0;
    return guarded([&] {
        return write_transaction([&] {
            bool mesmo_numero = false;
            if (vista) {
                const std::optional<Documento> agora = linha_por_id(vista->id);
                if (!agora)
                    return ResultadoGravacao{ResultadoGravacao::Estado::Desaparecido, vista->id, 0, std::nullopt};
                if (!como_visto(*agora, *vista))
                    return ResultadoGravacao{ResultadoGravacao::Estado::Alterado, vista->id, 0, agora};
                // A row that keeps its number skips the count, so the location of an already
                // repeated document can be changed without a new question.
                mesmo_numero = agora->numero == numero;
            }
            if (!mesmo_numero) {
                static const std::string sql =
                    std::string("SELECT count(*) FROM documentos") + key_condition + " AND id <> ?";
                SQLite::Statement count(db_, sql);
                bind_key(count, 1, {grupo, numero});
                count.bind(6, static_cast<int64_t>(id));
                count.executeStep();
                const int repetidas = count.getColumn(0).getInt();
                // The caller says how many repetitions it has accepted. With two other rows
                // numbered 7 and one accepted, the answer is Repetido with 2; calling again with 2
                // writes the row, unless a third has appeared meanwhile.
                if (repetidas > repetidas_aceites)
                    return ResultadoGravacao{ResultadoGravacao::Estado::Repetido, id, repetidas, std::nullopt};
            }
            if (vista) {
                SQLite::Statement update(db_, "UPDATE documentos SET numero_doc = ?, loc_url = ? WHERE id = ?");
                update.bind(1, static_cast<int64_t>(numero));
                bind_text(update, 2, loc_url);
                update.bind(3, static_cast<int64_t>(id));
                update.exec();
                return ResultadoGravacao{ResultadoGravacao::Estado::Gravado, id, 0, std::nullopt};
            }
            insert_doc({grupo, numero}, loc_url);
            // The trigger's own insert into the history does not disturb this: when a trigger
            // ends, SQLite restores the last rowid, so this is the document's id.
            return ResultadoGravacao{ResultadoGravacao::Estado::Gravado, db_.getLastInsertRowid(), 0, std::nullopt};
        });
    });
}

// Returns the numbers that would be repeated, having inserted nothing, or an empty list once all
// rows are back. One row that fails, for instance because its id is in use, undoes the whole call.
QList<qint64> BaseDocumentos::restore_rows(const GrupoDocumentos &grupo, const QList<LinhaDocumento> &linhas,
                                           bool repetidos_aceites)
{
    return guarded([&] {
        return write_transaction([&] {
            if (!repetidos_aceites) {
                if (QList<qint64> repetidos = numeros_de_novo(grupo, linhas); !repetidos.isEmpty())
                    return repetidos;
            }
            SQLite::Statement insert(db_, "INSERT INTO documentos"
                                          " (id, codigo_entidade, exercicio, mes, diario, numero_doc, loc_url)"
                                          " VALUES (?, ?, ?, ?, ?, ?, ?)");
            for (const LinhaDocumento &linha : linhas) {
                // SQLite refuses new values on a statement that has run and was not reset. All
                // seven are bound again each time, so none is left over from the previous row.
                insert.reset();
                insert.bind(1, static_cast<int64_t>(linha.id));
                bind_key(insert, 2, {grupo, linha.numero});
                bind_text(insert, 7, linha.loc_url);
                insert.exec();
            }
            return QList<qint64>{};
        });
    });
}

// Returns how many rows were really changed. The old location is part of the condition, so a row
// that has moved on since the caller read it is skipped: three requests with one such row give 2.
// The lines added by the trigger are not counted.
int BaseDocumentos::replace_locations(const QList<NovaLocalizacao> &alteracoes)
{
    return guarded([&] {
        return write_transaction([&] {
            SQLite::Statement update(db_, "UPDATE documentos SET loc_url = ? WHERE id = ? AND loc_url = ?");
            int changed = 0;
            for (const NovaLocalizacao &alteracao : alteracoes) {
                update.reset();
                bind_text(update, 1, alteracao.nova);
                update.bind(2, static_cast<int64_t>(alteracao.id));
                bind_text(update, 3, alteracao.antiga);
                changed += update.exec();
            }
            return changed;
        });
    });
}

// This and the next two are the steps by which reverter_mudancas changes rows. They open no
// transaction and translate no exception; reverter() does both around them. An id that does not
// exist changes nothing.
void BaseDocumentos::apagar_por_id(qint64 id)
{
    SQLite::Statement apagar(db_, "DELETE FROM documentos WHERE id = ?");
    apagar.bind(1, static_cast<int64_t>(id));
    apagar.exec();
}

// Only the number and the location change; the row stays in its group.
void BaseDocumentos::alterar_por_id(qint64 id, const Documento &documento)
{
    SQLite::Statement alterar(db_, "UPDATE documentos SET numero_doc = ?, loc_url = ? WHERE id = ?");
    alterar.bind(1, static_cast<int64_t>(documento.numero));
    bind_text(alterar, 2, documento.loc_url);
    alterar.bind(3, static_cast<int64_t>(id));
    alterar.exec();
}

// The row returns under its former id; if that id is in use, the primary key makes the insert
// fail.
void BaseDocumentos::inserir_com_id(const GrupoDocumentos &grupo, qint64 id, const Documento &documento)
{
    SQLite::Statement inserir(db_, "INSERT INTO documentos"
                                   " (id, codigo_entidade, exercicio, mes, diario, numero_doc, loc_url)"
                                   " VALUES (?, ?, ?, ?, ?, ?, ?)");
    inserir.bind(1, static_cast<int64_t>(id));
    bind_key(inserir, 2, {grupo, documento.numero});
    bind_text(inserir, 7, documento.loc_url);
    inserir.exec();
}

// A simulation runs without a transaction, so it takes no write lock and makes no history tables.
// A real undo is a single transaction: if one step throws, none of the changes remains.
QList<Reversao> BaseDocumentos::reverter(const QList<MudancaHistorico> &mudancas, const OpcoesReversao &opcoes)
{
    return guarded([&] {
        if (opcoes.simular)
            return reverter_mudancas(mudancas, opcoes);
        return write_transaction([&] { return reverter_mudancas(mudancas, opcoes); });
    });
}

ResultadoRemocao BaseDocumentos::delete_row(const LinhaDocumento &vista)
{
    return guarded([&] {
        return write_transaction([&] {
            const std::optional<Documento> agora = linha_por_id(vista.id);
            if (!agora)
                return ResultadoRemocao{ResultadoRemocao::Estado::Desaparecido, std::nullopt};
            // Not deleted: the row as it is now goes back to the caller, who can show it and
            // decide again.
            if (!como_visto(*agora, vista))
                return ResultadoRemocao{ResultadoRemocao::Estado::Alterado, agora};
            SQLite::Statement stmt(db_, "DELETE FROM documentos WHERE id = ?");
            stmt.bind(1, static_cast<int64_t>(vista.id));
            stmt.exec();
            return ResultadoRemocao{ResultadoRemocao::Estado::Apagado, std::nullopt};
        });
    });
}

int BaseDocumentos::page_size()
{
    return guarded([&] { return db_.execAndGet("PRAGMA page_size").getInt(); });
}

void BaseDocumentos::set_checkpoint_interval(qint64 log_bytes)
{
    return guarded([&] {
        // The interval is counted in whole pages: 1000000 bytes with pages of 4096 give 244. At
        // least 1 is kept because 0 would turn automatic checkpoints off.
        const qint64 pages = std::max<qint64>(1, log_bytes / page_size());
        db_.exec("PRAGMA wal_autocheckpoint = " + std::to_string(pages));
    });
}

// Calls `observer` after each commit with the size the log has reached. SQLite keeps one such hook
// per connection and uses it for automatic checkpoints too, so from here on they stop and
// checkpoint() has to be called. Calling set_checkpoint_interval later would in turn remove the
// observer.
void BaseDocumentos::observe_log(std::function<void(qint64)> observer)
{
    // Each frame of the log is a page and its 24-byte header; the file starts with a 32-byte header.
    log_page_bytes_ = page_size() + 24;
    log_observer_ = std::move(observer);
    // Makes SQLite cut the log file down when the log starts over, instead of leaving it at its
    // largest size.
    guarded([&] { db_.exec("PRAGMA journal_size_limit = 0"); });
    sqlite3_wal_hook(
        db_.getHandle(),
        [](void *self, sqlite3 *, const char *, int pages) {
            auto *base = static_cast<BaseDocumentos *>(self);
            try {
                // With pages of 4096 bytes log_page_bytes_ is 4120, so a log of 10 pages is
                // reported as 32 + 41200 = 41232 bytes.
                base->log_observer_(32 + pages * base->log_page_bytes_);
            } catch (...) {
                // The commit is done: nothing here may undo or fail it.
            }
            return SQLITE_OK;
        },
        this);
}

bool BaseDocumentos::checkpoint(Checkpoint modo)
{
    // A checkpoint that may wait would stall a long run of commits behind any reader of another program.
    sqlite3 *handle = db_.getHandle();
    // With no waiting time a lock held by another connection makes the call return at once. The
    // waiting is set up again afterwards, since later writes on this connection depend on it.
    sqlite3_busy_timeout(handle, 0);
    const int result = sqlite3_wal_checkpoint_v2(
        handle, nullptr, modo == Checkpoint::Truncar ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE, nullptr,
        nullptr);
    esperar_bloqueios(db_, espera_);
    // For the passive mode true does not mean that the whole log was copied: pages that a reader
    // still holds back are left for a later checkpoint.
    return result == SQLITE_OK;
}

qint64 BaseDocumentos::log_file_bytes() const
{
    const QFileInfo log(path_ + QStringLiteral("-wal"));
    return log.exists() ? log.size() : 0;
}

// Normally the last connection to close copies the log into the database and deletes it. With this
// set the log file stays, and it must be kept beside the database, because it can hold commits
// that the database file does not have yet.
void BaseDocumentos::keep_log_on_close()
{
    sqlite3_db_config(db_.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

// The code is checked before it is used in a path, so a refused one opens and creates nothing.
std::unique_ptr<BaseDocumentos> open_entity_year_db(const QString &codigo, const QString &exercicio, Gravacao gravacao,
                                                    EsperaBloqueio *espera)
{
    verificar_codigo(codigo);
    return std::make_unique<BaseDocumentos>(db_file_path(codigo, exercicio), gravacao, espera);
}
