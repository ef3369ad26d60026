// SPDX-License-Identifier: GPL-3.0-or-later
#include "ligacao.h"

#include "caminhos.h"
#include "falhas_sqlite.h"
#include "modo_diario.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <SQLiteCpp/Backup.h>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The databases this process has opened, for the tidying before it ends.
struct BasesUsadas
{
    QMutex mutex;
    QSet<QString> paths;
};

BasesUsadas &bases_usadas()
{
    static BasesUsadas usadas;
    return usadas;
}

void usada(const QString &path)
{
    BasesUsadas &usadas = bases_usadas();
    const QMutexLocker lock(&usadas.mutex);
    usadas.paths.insert(path);
}

bool tem_log(const QString &path)
{
    return QFileInfo::exists(path + QStringLiteral("-wal")) || QFileInfo::exists(path + QStringLiteral("-shm"));
}

int &new_database_page_size()
{
    static int bytes = tamanho_pagina_novas_bases;
    return bytes;
}

bool is_busy(const SQLite::Exception &e)
{
    return e.getErrorCode() == SQLITE_BUSY || e.getErrorCode() == SQLITE_LOCKED;
}

// The path the file is opened by. Nothing is ever opened through a symbolic link inside the data folder: the
// engine refuses a link anywhere in the path it is given (the file itself, dangling or not, or a folder above
// it), the files it keeps beside the database are checked here, and so are the folders between the data folder and
// the file, so that the failure names the link itself. The data folder and the folders above it are the
// installation's own business (a `base` that links to a folder on another disk keeps the data there), so they are
// given resolved.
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
        for (QString folder = QFileInfo(path).absolutePath(); folder.startsWith(base_prefix);
             folder = QFileInfo(folder).absolutePath()) {
            if (QFileInfo(folder).isSymLink())
                throw FalhaArmazem(TipoFalha::LigacaoSimbolica, folder, "symbolic link");
        }
        const QString base = QFileInfo(BASE_DIR).canonicalFilePath();
        if (!base.isEmpty())
            opened = base + path.mid(BASE_DIR.size());
    }
    return opened.toStdString();
}

// Switches a file left in write-ahead mode to the rollback journal. In exclusive locking mode the engine keeps the
// log's index in this program's memory instead of mapping the shared file beside the database (which, reached
// through a share, would be a second, unsynchronised copy of another machine's memory), and it takes that mode
// only under an exclusive lock, which no other connection to a write-ahead database lets it have. So either this
// program is alone with the file and copies the log back, or the file is in use and is left as it is.
void switch_to_rollback(const std::string &opened, const QString &path)
{
    SQLite::Database db(opened, SQLite::OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, espera_bloqueio_ms);
    db.exec("PRAGMA locking_mode = EXCLUSIVE");
    std::string mode;
    try {
        mode = db.execAndGet("PRAGMA journal_mode = DELETE").getString();
    } catch (const SQLite::Exception &e) {
        if (is_busy(e))
            throw FalhaArmazem(TipoFalha::EmUsoNoModoLocal, path, e.what());
        throw;
    }
    if (mode != "delete")
        throw FalhaArmazem(TipoFalha::EmUsoNoModoLocal, path, "journal_mode = " + mode);
    // The index file left by the last program that used the log, removed by name: nothing of it is opened or
    // closed here, so no lock of this process is touched. Nobody can be using it while this lock stands: a
    // connection of any program to a database in write-ahead mode, this program's own included (the engine counts
    // those itself), holds a shared lock on the database for as long as it is open, and the exclusive lock was
    // granted.
    QFile::remove(path + QStringLiteral("-shm"));
}

int wait_within_budget(void *arg, int vezes)
{
    auto *espera = static_cast<EsperaBloqueio *>(arg);
    if (espera->restante_ms <= 0)
        return 0;
    if (vezes == 0 && espera->ao_esperar)
        espera->ao_esperar(espera->ficheiro);
    const int passo = static_cast<int>(std::min<qint64>(espera->restante_ms, 20));
    sqlite3_sleep(passo);
    espera->restante_ms -= passo;
    return 1;
}

// Whether the database is in write-ahead mode with neither its log nor its index beside it, in a folder where
// this program cannot make them.
bool sem_log_nem_escrita(const QString &path)
{
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (folder.isWritable())
        return false;
    for (const char *suffix : {"-wal", "-shm"}) {
        const QFileInfo companion(path + QLatin1String(suffix));
        if (companion.exists() || companion.isSymLink())
            return false;
    }
    return cabecalho_em_wal(path);
}

// A path as a URI's path: '%', '?' and '#' escaped; on Windows a drive's path starts with '/'.
std::string uri_path(const std::string &path)
{
    std::string uri;
#ifdef _WIN32
    if (!path.empty() && path[0] != '/' && path[0] != '\\')
        uri += '/';
#endif
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            static const char hex[] = "0123456789ABCDEF";
            uri += '%';
            uri += hex[(static_cast<unsigned char>(c) >> 4) & 0xF];
            uri += hex[static_cast<unsigned char>(c) & 0xF];
        } else {
            uri += c == '\\' ? '/' : c;
        }
    }
    return uri;
}

// A copy's failure that the copy's own file caused (a full disk, a file that grew past what the system lets it, a
// folder that cannot be written) names that file; any other is the original's.
void falha_na_copia(SQLite::Database &copy, const SQLite::Exception &e, const QString &destino)
{
    const int erro = sqlite3_system_errno(copy.getHandle());
    if (e.getErrorCode() == SQLITE_FULL || erro == ENOSPC || erro == EFBIG
#ifdef EDQUOT
        || erro == EDQUOT
#endif
    )
        throw FalhaArmazem(TipoFalha::SemEspaco, destino, e.what());
    if (erro == EACCES || erro == EROFS || erro == EPERM)
        throw FalhaArmazem(TipoFalha::SemPermissao, destino, e.what());
    throw e;
}

} // namespace

void esperar_bloqueios(SQLite::Database &db, EsperaBloqueio *espera)
{
    if (espera)
        sqlite3_busy_handler(db.getHandle(), wait_within_budget, espera);
    else
        sqlite3_busy_timeout(db.getHandle(), espera_bloqueio_ms);
}

void set_new_database_page_size(int bytes)
{
    new_database_page_size() = bytes > 0 ? bytes : tamanho_pagina_novas_bases;
}

bool cabecalho_em_wal(const QString &path)
{
    // Read through the engine's own handle of the file. A handle of the program's own, closed afterwards, would
    // drop every lock this process holds on the file (record locks belong to the process, not to the handle),
    // and through a share that closing can reach the server after the engine has taken its next lock; the
    // engine keeps a closed connection's handle open while another of its connections holds locks on the file.
    // Opening reads nothing: the engine reads the file at its first statement, and none is run here.
    sqlite3 *db = nullptr;
    const std::string opened = open_path(path);
    bool wal = false;
    if (sqlite3_open_v2(opened.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) == SQLITE_OK) {
        sqlite3_file *file = nullptr;
        unsigned char header[20];
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file && file->pMethods &&
            file->pMethods->xRead(file, header, sizeof header, 0) == SQLITE_OK)
            wal = std::memcmp(header, "SQLite format 3\0", 16) == 0 && (header[18] == 2 || header[19] == 2);
    }
    sqlite3_close(db);
    return wal;
}

SQLite::Database abrir_escrita(const QString &path, Gravacao gravacao, EsperaBloqueio *espera)
{
    const DecisaoDiario decisao = decidir_diario();
    const std::string opened = open_path(path);
    usada(path);
    try {
        // Decided from the file's header before the engine opens it: once it has, reading a write-ahead
        // database would already map its index.
        if (decisao.modo == ModoDiario::Rollback && cabecalho_em_wal(path))
            switch_to_rollback(opened, path);
        SQLite::Database db(opened, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                            espera_bloqueio_ms);
        esperar_bloqueios(db, espera);
        // Takes effect only on a new, empty file (before anything is written to it); a file that exists keeps the
        // page size it was made with.
        db.exec("PRAGMA page_size = " + std::to_string(new_database_page_size()));
        if (decisao.modo == ModoDiario::Wal) {
            // Write-ahead logging: a commit costs one append instead of a journal round trip, committed rows
            // survive a crash of either program, and readers do not wait for the other program's writes.
            db.exec("PRAGMA journal_mode = WAL");
            db.exec(gravacao == Gravacao::Segura ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
        } else {
            // The rollback journal needs every commit on the disk before the journal goes.
            db.exec("PRAGMA synchronous = FULL");
        }
        return db;
    } catch (const SQLite::Exception &e) {
        rethrow_as_falha(e, path);
    }
}

std::optional<SQLite::Database> abrir_leitura(const QString &path)
{
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return std::nullopt;
    const DecisaoDiario decisao = decidir_diario();
    const std::string opened = open_path(path);
    usada(path);
    try {
        // As a write does: a year left in write-ahead mode by local programs that have ended is switched to the
        // rollback journal, never read through its log over the network; one a local program holds is refused.
        if (decisao.em_rede && cabecalho_em_wal(path))
            switch_to_rollback(opened, path);
        // Opened for writing, without creating anything: a read-only connection can neither copy back nor remove
        // the log files a write-ahead database gets while it is open, so it would leave them behind when the
        // writer closed first. query_only keeps every statement of this connection from changing the file.
        if (!decisao.em_rede && sem_log_nem_escrita(path)) {
            // A folder this program may not write (a read-only folder, or one of another user's): a write-ahead
            // database there can be read only as a file nobody changes, for the engine can make neither its
            // index nor its log beside it. With no log there, no connection has the file open in that mode, and
            // the file holds every committed row.
            const std::string uri = "file:" + uri_path(opened) + "?immutable=1";
            SQLite::Database db(uri, SQLite::OPEN_READONLY | SQLite::OPEN_URI | SQLITE_OPEN_NOFOLLOW,
                                espera_bloqueio_ms);
            return db;
        }
        SQLite::Database db(opened, SQLite::OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, espera_bloqueio_ms);
        db.exec("PRAGMA query_only = 1");
        return db;
    } catch (const SQLite::Exception &e) {
        rethrow_as_falha(e, path);
    }
}

qint64 copiar_base(const QString &origem, const QString &destino)
{
    auto source = abrir_leitura(origem);
    if (!source)
        throw FalhaArmazem(TipoFalha::Ilegivel, origem, "the file is gone");
    try {
        {
            SQLite::Database copy(destino.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE |
                                                             SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXCLUSIVE);
            try {
                SQLite::Backup backup(copy, *source);
                backup.executeStep(-1);
            } catch (const SQLite::Exception &e) {
                falha_na_copia(copy, e, destino);
            }
        }
        SQLite::Database copy(destino.toStdString(), SQLite::OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
        try {
            copy.exec("PRAGMA journal_mode = DELETE");
        } catch (const SQLite::Exception &e) {
            falha_na_copia(copy, e, destino);
        }
        if (!copy.tableExists("documentos"))
            return 0;
        return copy.execAndGet("SELECT count(*) FROM documentos").getInt64();
    } catch (const SQLite::Exception &e) {
        rethrow_as_falha(e, origem);
    }
}

bool base_em_uso(const QString &path)
{
    try {
        SQLite::Database db(open_path(path), SQLite::OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
        db.exec("PRAGMA locking_mode = EXCLUSIVE");
        db.exec("BEGIN EXCLUSIVE");
        db.exec("ROLLBACK");
        return false;
    } catch (const SQLite::Exception &e) {
        return is_busy(e);
    }
}

void arrumar_bases_usadas()
{
    QSet<QString> paths;
    {
        BasesUsadas &usadas = bases_usadas();
        const QMutexLocker lock(&usadas.mutex);
        paths = usadas.paths;
    }
    for (const QString &path : std::as_const(paths)) {
        for (int vez = 0; vez < 6 && tem_log(path); ++vez) {
            if (vez > 0)
                sqlite3_sleep(5 + static_cast<int>(QRandomGenerator::global()->bounded(40)));
            try {
                // Over a network no database is opened in write-ahead mode; and never one that is not there.
                if (decidir_diario().em_rede || !QFileInfo::exists(path) || !cabecalho_em_wal(path))
                    break;
                SQLite::Database db(open_path(path), SQLite::OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
                db.exec("PRAGMA query_only = 1");
                db.execAndGet("SELECT count(*) FROM sqlite_master");
            } catch (const std::exception &) {
                break; // nothing to mend here: the files stay as any program leaves them
            }
        }
    }
}
