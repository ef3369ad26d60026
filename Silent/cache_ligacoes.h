// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base_documentos.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <utility>

// At most this much write-ahead log across the import's databases: with the log files' headers and shared
// indexes, the data folder grows past its final size by well under 64 MB, whatever the number of entity-years.
constexpr qint64 orcamento_log_bytes = 32 * 1024 * 1024;

// How long, in all, an import waits for each database that another program keeps locked. A lock freed within that
// time costs no record (the record under way waits on); once it is spent, the database's remaining records fail
// at once.
constexpr qint64 espera_por_base_ms = 60000;

// How many databases the import keeps open at once: as many as the limit on open files leaves room for (each
// open database holds three files), up to a bound that keeps the memory of their connections modest.
std::size_t maximo_ligacoes();

// The import's databases: one connection per entity code and year while they fit, the least recently used closed
// first to open another, and reopened when its code and year come back. Closing one to make room leaves its log
// beside it, committed, so that neither the closing nor the reopening copies anything back. The logs, those of
// the open connections and those left beside closed ones, share one budget: a log that reaches the checkpoint
// interval is copied back as far as readers allow, and while the logs together exceed the budget the largest is
// copied back and emptied. No checkpoint waits for another program: one that a reader stands in the way of is
// tried again at a later commit.
class CacheLigacoes
{
public:
    explicit CacheLigacoes(std::size_t maximo = maximo_ligacoes(), qint64 orcamento_log = orcamento_log_bytes,
                           qint64 espera_ms = espera_por_base_ms);
    CacheLigacoes(const CacheLigacoes &) = delete;
    CacheLigacoes &operator=(const CacheLigacoes &) = delete;
    ~CacheLigacoes();

    // The open connection of the code and year, now the most recently used one; nothing when it is not open.
    BaseDocumentos *find(const QString &code, qint64 year);
    // Keeps `conn` open for the code and year, closing the least recently used connection first when full.
    BaseDocumentos &insert(const QString &code, qint64 year, std::unique_ptr<BaseDocumentos> conn);
    // Closes every connection, copying every log of the run back (a database another program has open keeps
    // its log for that program's last connection to copy back).
    void clear();

    std::size_t size() const { return abertas_.size(); }
    bool contains(const QString &code, qint64 year) const { return abertas_.count({code, year}) > 0; }
    // The bytes of write-ahead log the run's databases hold, as last seen.
    qint64 log_bytes() const { return total_log_; }
    // How many databases were closed to make room for others.
    qint64 reaberturas() const { return fechos_por_falta_de_lugar_; }

    // Who is told when a record starts waiting for a database another program holds.
    void set_ao_esperar(std::function<void(const QString &ficheiro)> ao_esperar) { ao_esperar_ = std::move(ao_esperar); }
    // The wait left for the code and year's database, shared by every connection the run opens to it.
    EsperaBloqueio &espera(const QString &code, qint64 year);

private:
    using Chave = std::pair<QString, qint64>;
    struct Entrada
    {
        std::unique_ptr<BaseDocumentos> conn;
        std::list<Chave>::iterator uso;
        qint64 log = 0;
    };

    void log_grew(Entrada &entrada, qint64 em_uso);
    void set_log(qint64 &log, qint64 bytes);
    // Copies back the largest log of the run; false when nothing could be copied back now.
    bool copy_back_largest();
    // Closes a connection to make room, leaving its log beside the database.
    void make_room(std::map<Chave, Entrada>::iterator it);

    std::size_t maximo_;
    qint64 orcamento_log_;
    std::map<Chave, Entrada> abertas_;
    std::list<Chave> uso_; // most recently used first
    // The logs left beside databases closed to make room, by code and year, with their size.
    std::map<Chave, qint64> deixados_;
    qint64 total_log_ = 0;
    qint64 fechos_por_falta_de_lugar_ = 0;
    qint64 espera_ms_;
    std::function<void(const QString &)> ao_esperar_;
    std::map<Chave, EsperaBloqueio> esperas_;
};

// The cached connection for the code and year, opened (and cached) when it is not open. Throws when the database
// cannot be opened; nothing is cached then, so the next record of that code and year tries again.
BaseDocumentos &get_connection(CacheLigacoes &cache, const QString &code, qint64 year, bool debug);
