// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <SQLiteCpp/Database.h>

#include <memory>
#include <mutex>
#include <optional>

// A mark of a database file's committed state: two marks of one file differ when a transaction was committed
// between them (by any program, through any connection) or another file was put in its place (a restored copy).
// Empty when the file does not exist. Cheap enough to read every second, on a local disk or over a shared folder.
//
// It is read through the engine alone: a connection kept open between looks tells, with "PRAGMA data_version",
// whether anyone else committed since its last look, and the sizes and times of the file and its log, read without
// opening them, tell a file put in the database's place. The program never opens, reads or closes a database file
// or a file beside it itself: record locks belong to the process, so closing any handle of the file would drop the
// locks its connections hold, and the next program to close the database would take itself for the last one.
class MarcaDaBase
{
public:
    MarcaDaBase();
    ~MarcaDaBase();

    QByteArray marca(const QString &path);

private:
    struct Aberta;
    std::mutex mutex_;
    std::unique_ptr<Aberta> aberta_;
    quint64 ligacoes_ = 0;
};
