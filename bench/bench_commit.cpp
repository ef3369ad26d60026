// SPDX-License-Identifier: GPL-3.0-or-later
// What one commit costs the store: look-up-then-insert with a commit per row, in the store's own mode (WAL,
// synchronous=NORMAL) and in SQLite's default rollback journal, against the same rows in one transaction.
//
//   python3 ../shared/bench/gen_csv.py --rows 100000 /tmp/rows.csv
//   build/bench/bench_commit /tmp/rows.csv
//
// The generated CSV is read with a small splitter (quoted fields, no line breaks inside them), enough to feed
// the same keys and locations to all three runs.
#include "base_documentos.h"
#include "caminhos.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/Transaction.h>

#include <cstdio>

namespace {

struct Linha
{
    ChaveDocumento chave;
    QString loc;
};

// Splits one generated line: quoted fields with doubled quotes, no line breaks inside fields.
QStringList split_line(const QString &line)
{
    QStringList fields{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted && c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
            fields.last() += c;
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (c == u',' && !quoted) {
            fields.append(QString());
        } else {
            fields.last() += c;
        }
    }
    return fields;
}

QList<Linha> read_rows(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Linha> rows;
    file.readLine(); // header
    while (!file.atEnd()) {
        const QStringList f = split_line(QString::fromUtf8(file.readLine()).remove(u'\r').remove(u'\n'));
        if (f.size() >= 7)
            rows.append({{{f[0], f[2], f[3], f[4]}, f[5].toLongLong()}, f[6]});
    }
    return rows;
}

using Mode = void (*)(SQLite::Database &);

double run(const QList<Linha> &rows, const char *label, bool one_transaction, Mode mode)
{
    QTemporaryDir root;
    set_data_paths(root.filePath("Par"));
    create_data_dirs();
    std::map<std::pair<QString, QString>, std::unique_ptr<BaseDocumentos>> cache;
    std::map<BaseDocumentos *, std::unique_ptr<SQLite::Transaction>> transactions;
    QElapsedTimer timer;
    timer.start();
    for (const Linha &row : rows) {
        auto &conn = cache[{row.chave.grupo.codigo, row.chave.grupo.exercicio}];
        if (!conn) {
            conn = open_entity_year_db(row.chave.grupo.codigo, row.chave.grupo.exercicio);
            mode(conn->db());
            if (one_transaction)
                transactions[conn.get()] = std::make_unique<SQLite::Transaction>(conn->db());
        }
        const auto stored = conn->find_doc_location(row.chave);
        if (!stored)
            conn->insert_doc(row.chave, row.loc);
        else if (!row.loc.isEmpty() && row.loc != *stored)
            conn->update_doc_location(row.chave, row.loc);
    }
    for (auto &[conn, transaction] : transactions)
        transaction->commit();
    transactions.clear();
    cache.clear();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double rate = rows.size() / seconds;
    std::printf("%-44s %8lld rows %8.2f s %10.0f rows/s\n", label, static_cast<long long>(rows.size()), seconds, rate);
    return rate;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_commit ROWS.csv\n");
        return 2;
    }
    const auto rows = read_rows(QString::fromLocal8Bit(argv[1]));
    if (rows.isEmpty()) {
        std::fprintf(stderr, "no rows read\n");
        return 1;
    }
    const double wal = run(rows, "commit per row, WAL + synchronous=NORMAL", false, [](SQLite::Database &) {});
    const double rollback = run(rows, "commit per row, default rollback journal", false, [](SQLite::Database &db) {
        db.exec("PRAGMA journal_mode = DELETE");
        db.exec("PRAGMA synchronous = FULL");
    });
    const double single = run(rows, "one transaction per database", true, [](SQLite::Database &) {});
    std::printf("\nWAL / default journal: %.1fx   WAL / one transaction: %.3f   default / one transaction: %.4f\n",
                wal / rollback, wal / single, rollback / single);
    return 0;
}
