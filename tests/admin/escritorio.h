// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The administrators' program as an office has it: the programs installed side by side, their data folder, and
// what a test reads of it.
#include "data_dir.h"
#include "processo.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

inline QString text_of(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

// Every row of a database, "id|code|year|month|journal|number|location", by id.
inline QStringList rows_of(const QString &path, qint64 up_to_id = -1)
{
    SQLite::Database db(path.toStdString());
    SQLite::Statement query(db, "SELECT id, codigo_entidade, exercicio, mes, diario, numero_doc, loc_url"
                                " FROM documentos WHERE ? < 0 OR id <= ? ORDER BY id");
    query.bind(1, static_cast<int64_t>(up_to_id));
    query.bind(2, static_cast<int64_t>(up_to_id));
    QStringList rows;
    while (query.executeStep()) {
        QStringList row;
        for (int i = 0; i < 7; ++i)
            row << QString::fromUtf8(query.getColumn(i).getText());
        rows << row.join('|');
    }
    return rows;
}

inline qint64 max_id(const QString &path)
{
    SQLite::Database db(path.toStdString());
    return db.execAndGet("SELECT coalesce(max(id), 0) FROM documentos").getInt64();
}

// The three programs installed side by side in one root, as an office has them, sharing ROOT/base.
class Escritorio
{
public:
    Escritorio()
    {
        for (const auto &[folder, binary] : {std::pair{"Admin", ADMIN_BINARY}, std::pair{"Silent", SILENT_BINARY}}) {
            QDir().mkpath(root.filePath(folder));
            QFile::copy(binary, root.filePath(QString(folder) + '/' + QFileInfo(binary).fileName()));
        }
    }
    QString path(const QString &relative) const { return root.filePath(relative); }
    QString admin() const { return path("Admin/" + QFileInfo(ADMIN_BINARY).fileName()); }
    QString silent() const { return path("Silent/" + QFileInfo(SILENT_BINARY).fileName()); }

    Resultado run_admin(const QStringList &args) const
    {
        QProcess process;
        process.setProcessEnvironment(Instalacao::no_display());
        process.setWorkingDirectory(root.path());
        process.start(admin(), args);
        return wait_for_result(process, 120000);
    }

    QTemporaryDir root;
};

// The database files under a data folder, by name.
inline QStringList databases(const QString &base)
{
    return QDir(base + "/bases").entryList({"*.db"}, QDir::Files, QDir::Name);
}
