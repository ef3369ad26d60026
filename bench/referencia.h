// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the benchmarks of the importer measure against: the same merge, with the importer's reader and cleaning,
// but one transaction per database, and a count of what a data folder holds.
#include "base_documentos.h"
#include "caminhos.h"
#include "importacao.h"

#include <QDir>
#include <QElapsedTimer>

#include <SQLiteCpp/Transaction.h>

#include <map>
#include <memory>

// Counts the documents stored across a data folder, and times a CSV merge in which each
// entity-year database stays open under one transaction until the input ends. Cleaned rows go to a
// cache keyed by code and year, where each entry pairs a connection with its transaction. Nothing
// is durable before the closing loop commits, so leaving early undoes the whole merge.
inline qint64 count_rows()
{
    qint64 total = 0;
    for (const QString &name : QDir(BASES_DIR).entryList({"*.db"}, QDir::Files)) {
        SQLite::Database db((BASES_DIR + '/' + name).toStdString());
        total += db.execAndGet("SELECT count(*) FROM documentos").getInt64();
    }
    return total;
}

// Seconds taken; `records` counts the records merged.
inline double one_transaction_per_database(const QString &csv, qint64 *records)
{
    QElapsedTimer timer;
    timer.start();
    auto opened = try_open_csv(csv, false);
    // A pair destroys its second member first, so a transaction still open rolls back while its
    // connection is alive. Swapping the two would break that.
    std::map<std::pair<QString, QString>,
             std::pair<std::unique_ptr<BaseDocumentos>, std::unique_ptr<SQLite::Transaction>>>
        cache;
    QStringList f;
    *records = 0;
    while (opened->leitor->next(f)) {
        if (f.size() < 7)
            continue;
        bool ok = false;
        const qint64 numero = clean(f[5]).toLongLong(&ok);
        if (!ok || numero < 1 || numero > 999999)
            continue;
        const QString code = clean(f[0]).toUpper();
        const QString year = QString::number(clean(f[2]).toLongLong());
        auto &[conn, transaction] = cache[{code, year}];
        if (!conn) {
            conn = open_entity_year_db(code, year);
            transaction = std::make_unique<SQLite::Transaction>(conn->db());
        }
        const ChaveDocumento chave{{code, year, QStringLiteral("%1").arg(clean(f[3]).toInt(), 2, 10, QChar('0')),
                                    QStringLiteral("%1").arg(clean(f[4]).toInt(), 2, 10, QChar('0'))},
                                   numero};
        const QString loc = clean(f[6]);
        // An empty location never overwrites a stored one, and an equal one is not written again;
        // both still count as merged records.
        const auto stored = conn->find_doc_location(chave);
        if (!stored)
            conn->insert_doc(chave, loc);
        else if (!loc.isEmpty() && loc != *stored)
            conn->update_doc_location(chave, loc);
        ++*records;
    }
    for (auto &[key, entry] : cache)
        entry.second->commit();
    // Closing the connections belongs to the time measured, so the cache is emptied before the
    // timer is read.
    cache.clear();
    return timer.nsecsElapsed() / 1e9;
}
