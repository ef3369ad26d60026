#include "cache_ligacoes.h"

#include "importacao.h"

#include <QDir>
#include <QtGlobal>

#include <algorithm>

#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

std::size_t maximo_ligacoes()
{
    std::size_t maximo = 200;
#ifdef Q_OS_UNIX
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // Three files per database, and room for whatever else the program has open.
        const rlim_t folga = 64;
        const rlim_t cabem = limit.rlim_cur > folga ? (limit.rlim_cur - folga) / 3 : 1;
        maximo = static_cast<std::size_t>(std::clamp<rlim_t>(cabem, 1, maximo));
    }
#endif
    return maximo;
}

CacheLigacoes::CacheLigacoes(std::size_t maximo, qint64 orcamento_log)
    : maximo_(std::max<std::size_t>(maximo, 1)), orcamento_log_(orcamento_log)
{
    // The page caches of all the open databases share one budget of memory too: past it, each reuses its own
    // pages rather than take more.
    sqlite3_soft_heap_limit64(16 * 1024 * 1024);
}

BaseDocumentos *CacheLigacoes::find(const QString &code, qint64 year)
{
    const auto it = abertas_.find({code, year});
    if (it == abertas_.end())
        return nullptr;
    uso_.splice(uso_.begin(), uso_, it->second.uso);
    return it->second.conn.get();
}

BaseDocumentos &CacheLigacoes::insert(const QString &code, qint64 year, std::unique_ptr<BaseDocumentos> conn)
{
    const Chave chave{code, year};
    if (const auto it = abertas_.find(chave); it != abertas_.end())
        close(it);
    while (abertas_.size() >= maximo_)
        close(abertas_.find(uso_.back()));
    uso_.push_front(chave);
    Entrada &entrada = abertas_[chave];
    entrada.conn = std::move(conn);
    entrada.uso = uso_.begin();
    entrada.conn->observe_log([this, &entrada](qint64 bytes) { log_grew(entrada, bytes); });
    return *entrada.conn;
}

void CacheLigacoes::clear()
{
    while (!abertas_.empty())
        close(abertas_.begin());
}

void CacheLigacoes::set_log(Entrada &entrada, qint64 bytes)
{
    total_log_ += bytes - entrada.log;
    entrada.log = bytes;
}

void CacheLigacoes::log_grew(Entrada &entrada, qint64 bytes)
{
    set_log(entrada, bytes);
    if (entrada.log >= intervalo_checkpoint_bytes && entrada.conn->checkpoint_truncate())
        set_log(entrada, 0);
    while (total_log_ > orcamento_log_) {
        auto maior = std::max_element(abertas_.begin(), abertas_.end(),
                                      [](const auto &a, const auto &b) { return a.second.log < b.second.log; });
        if (!maior->second.conn->checkpoint_truncate())
            break; // another program is reading it; the next commit tries again
        set_log(maior->second, 0);
    }
}

void CacheLigacoes::close(std::map<Chave, Entrada>::iterator it)
{
    // Closing the last connection to a database copies its log back and removes the file.
    set_log(it->second, 0);
    uso_.erase(it->second.uso);
    abertas_.erase(it);
}

BaseDocumentos &get_connection(CacheLigacoes &cache, const QString &code, qint64 year, bool debug)
{
    if (BaseDocumentos *conn = cache.find(code, year))
        return *conn;
    const QString exercicio = QString::number(year);
    if (debug)
        write_line(QStringLiteral("DEBUG: base_path = ") + QDir::toNativeSeparators(db_file_path(code, exercicio)));
    return cache.insert(code, year, open_entity_year_db(code, exercicio));
}
