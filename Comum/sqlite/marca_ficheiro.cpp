// SPDX-License-Identifier: GPL-3.0-or-later
#include "marca_ficheiro.h"

#include "ligacao.h"
#include "modo_diario.h"

#include <QDateTime>
#include <QFileInfo>

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

namespace {

// A file's size and time, from the directory: nothing is opened.
QByteArray sinais(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QByteArrayLiteral("-");
    return QByteArray::number(info.size()) + ' ' + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

// The connection kept for one file, with what the file looked like when it was opened and the last mark read.
struct MarcaDaBase::Aberta
{
    QString path;
    ModoDiario modo;
    QByteArray ficheiro; // the database file's size and time when the connection was opened
    SQLite::Database db;
    QByteArray ultima;
};

MarcaDaBase::MarcaDaBase() = default;
MarcaDaBase::~MarcaDaBase() = default;

QByteArray MarcaDaBase::marca(const QString &path)
{
    const std::lock_guard lock(mutex_);
    if (!QFileInfo::exists(path)) {
        aberta_.reset();
        return {};
    }
    const QByteArray ficheiro = sinais(path);
    const ModoDiario modo = decidir_diario().modo;
    // Another file, a file changed in place (every commit of the rollback journal, a checkpoint of the log), or a
    // folder that became shared: a connection of its own. One kept across a file put in the database's place would
    // go on reading the old one. A file unchanged since its connection was made keeps the header it had then, so
    // the header is looked at only here.
    if (!aberta_ || aberta_->path != path || aberta_->ficheiro != ficheiro || aberta_->modo != modo) {
        aberta_.reset();
        // A folder that became shared while the year is still in write-ahead mode: no connection is kept, for one
        // would keep the desks over the network from switching it to the rollback journal. The sizes and times of
        // the file and its log tell its commits meanwhile.
        if (modo == ModoDiario::Rollback && cabecalho_em_wal(path))
            return QByteArrayLiteral("wal ") + ficheiro + ' ' + sinais(path + QStringLiteral("-wal"));
        std::optional<SQLite::Database> db = abrir_leitura(path);
        if (!db)
            return {};
        // A look never waits for another program's lock: it tries again at the next one.
        sqlite3_busy_timeout(db->getHandle(), 0);
        aberta_.reset(new Aberta{path, modo, ficheiro, std::move(*db), {}});
        ++ligacoes_;
    }
    try {
        const qint64 versao = aberta_->db.execAndGet("PRAGMA data_version").getInt64();
        aberta_->ultima = QByteArray::number(ligacoes_) + ':' + QByteArray::number(versao) + ' ' + ficheiro + ' ' +
                          sinais(path + QStringLiteral("-wal"));
    } catch (const SQLite::Exception &e) {
        const int code = e.getErrorCode();
        // Held by another program for the moment: nothing new is known, and the last mark stands.
        if ((code == SQLITE_BUSY || code == SQLITE_LOCKED) && !aberta_->ultima.isEmpty())
            return aberta_->ultima;
        aberta_.reset();
        throw;
    }
    return aberta_->ultima;
}
