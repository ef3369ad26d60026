#pragma once

#include "base_documentos.h"

#include <QString>

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <utility>

// At most this much write-ahead log across the import's open databases: with the log files' headers and shared
// indexes, the data folder grows past its final size by well under 64 MB, whatever the number of entity-years.
constexpr qint64 orcamento_log_bytes = 32 * 1024 * 1024;

// How many databases the import keeps open at once: up to 200, fewer where the limit on open files is lower
// (each open database holds three files).
std::size_t maximo_ligacoes();

// The import's open databases: one connection per entity code and year while they fit, the least recently used
// closed first to open another, and reopened when its code and year come back. Their write-ahead logs share one
// budget: a log that reaches the checkpoint interval is copied back and emptied, and while the logs together
// exceed the budget the largest is.
class CacheLigacoes
{
public:
    explicit CacheLigacoes(std::size_t maximo = maximo_ligacoes(), qint64 orcamento_log = orcamento_log_bytes);
    CacheLigacoes(const CacheLigacoes &) = delete;
    CacheLigacoes &operator=(const CacheLigacoes &) = delete;

    // The open connection of the code and year, now the most recently used one; nothing when it is not open.
    BaseDocumentos *find(const QString &code, qint64 year);
    // Keeps `conn` open for the code and year, closing the least recently used connection first when full.
    BaseDocumentos &insert(const QString &code, qint64 year, std::unique_ptr<BaseDocumentos> conn);
    // Closes every connection.
    void clear();

    std::size_t size() const { return abertas_.size(); }
    bool contains(const QString &code, qint64 year) const { return abertas_.count({code, year}) > 0; }
    // The bytes of write-ahead log the open connections hold, as their last commits reported them.
    qint64 log_bytes() const { return total_log_; }

private:
    using Chave = std::pair<QString, qint64>;
    struct Entrada
    {
        std::unique_ptr<BaseDocumentos> conn;
        std::list<Chave>::iterator uso;
        qint64 log = 0;
    };

    void log_grew(Entrada &entrada, qint64 bytes);
    void set_log(Entrada &entrada, qint64 bytes);
    void close(std::map<Chave, Entrada>::iterator it);

    std::size_t maximo_;
    qint64 orcamento_log_;
    std::map<Chave, Entrada> abertas_;
    std::list<Chave> uso_; // most recently used first
    qint64 total_log_ = 0;
};

// The cached connection for the code and year, opened (and cached) when it is not open. Throws when the database
// cannot be opened; nothing is cached then, so the next record of that code and year tries again.
BaseDocumentos &get_connection(CacheLigacoes &cache, const QString &code, qint64 year, bool debug);
