// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// A mark of a database file's committed state, read without the database engine and without any lock: two marks
// differ when a transaction was committed between them (by any program, through any connection). It is read from
// the file's header, whose change counter every commit in rollback-journal mode raises, and, in write-ahead-log
// mode, from the header of the log's shared index (the file beside the database ending in -shm), whose change
// counter and last frame every commit moves; the files' sizes and times are part of it too, so that a file put in
// the database's place (a restored copy) changes it as well. Empty when the file does not exist. A mark is cheap
// enough to read every second, on a local disk or over a shared folder.
QByteArray marca_da_base(const QString &path);
