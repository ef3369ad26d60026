// SPDX-License-Identifier: GPL-3.0-or-later
#include "cache_ligacoes.h"

#include "saida.h"

#include <QDir>
#include <QtGlobal>

#include <algorithm>

#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

// Past this many open connections their memory (about 100 KB each, with the statements and the log's index) would
// outweigh what reopening costs.
constexpr std::size_t ligacoes_no_maximo = 1000;

} // namespace

std::size_t maximo_ligacoes()
{
    std::size_t maximo = ligacoes_no_maximo;
#ifdef Q_OS_UNIX
    // The limit as the program runs with it: the importer raises its own to the most it may have at start.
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

CacheLigacoes::CacheLigacoes(std::size_t maximo, qint64 orcamento_log, qint64 espera_ms)
    : maximo_(std::max<std::size_t>(maximo, 1)), orcamento_log_(orcamento_log), espera_ms_(espera_ms)
{
    // The page caches of all the open databases share one budget of memory too: past it, each reuses its own
    // pages rather than take more.
    sqlite3_soft_heap_limit64(16 * 1024 * 1024);
}

CacheLigacoes::~CacheLigacoes()
{
    clear();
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
        make_room(it);
    while (abertas_.size() >= maximo_)
        make_room(abertas_.find(uso_.back()));
    uso_.push_front(chave);
    Entrada &entrada = abertas_[chave];
    entrada.conn = std::move(conn);
    entrada.uso = uso_.begin();
    // A log left when this database was closed earlier is now this connection's again.
    if (const auto deixado = deixados_.find(chave); deixado != deixados_.end()) {
        entrada.log = deixado->second;
        deixados_.erase(deixado);
    }
    entrada.conn->observe_log([this, &entrada](qint64 em_uso) { log_grew(entrada, em_uso); });
    return *entrada.conn;
}

EsperaBloqueio &CacheLigacoes::espera(const QString &code, qint64 year)
{
    const auto [it, nova] = esperas_.try_emplace({code, year});
    if (nova) {
        it->second.restante_ms = espera_ms_;
        it->second.ficheiro = db_file_path(code, QString::number(year));
        it->second.ao_esperar = [this](const QString &ficheiro) {
            if (ao_esperar_)
                ao_esperar_(ficheiro);
        };
    }
    return it->second;
}

void CacheLigacoes::clear()
{
    // Closing the last connection to a database copies its log back and removes it.
    abertas_.clear();
    uso_.clear();
    for (const auto &[chave, bytes] : std::exchange(deixados_, {})) {
        try {
            open_entity_year_db(chave.first, QString::number(chave.second), Gravacao::Rapida,
                                &espera(chave.first, chave.second));
        } catch (const std::exception &) {
            // The log keeps its committed rows beside the database; the next program that opens it reads them.
        }
    }
    total_log_ = 0;
}

void CacheLigacoes::set_log(qint64 &log, qint64 bytes)
{
    total_log_ += bytes - log;
    log = bytes;
}

void CacheLigacoes::log_grew(Entrada &entrada, qint64 em_uso)
{
    if (em_uso >= intervalo_checkpoint_bytes)
        entrada.conn->checkpoint(BaseDocumentos::Checkpoint::Passivo);
    set_log(entrada.log, entrada.conn->log_file_bytes());
    while (total_log_ > orcamento_log_ && copy_back_largest()) {
    }
}

bool CacheLigacoes::copy_back_largest()
{
    auto aberta = std::max_element(abertas_.begin(), abertas_.end(),
                                   [](const auto &a, const auto &b) { return a.second.log < b.second.log; });
    auto deixado = std::max_element(deixados_.begin(), deixados_.end(),
                                    [](const auto &a, const auto &b) { return a.second < b.second; });
    if (deixado != deixados_.end() && (aberta == abertas_.end() || deixado->second > aberta->second.log)) {
        try {
            // Opened on its own and closed at once: the close copies the log back unless another program has the
            // database open, in which case that program's connection will.
            auto conn = open_entity_year_db(deixado->first.first, QString::number(deixado->first.second),
                                            Gravacao::Rapida, &espera(deixado->first.first, deixado->first.second));
            if (!conn->checkpoint(BaseDocumentos::Checkpoint::Truncar)) {
                conn->keep_log_on_close();
                return false;
            }
        } catch (const std::exception &) {
            return false;
        }
        total_log_ -= deixado->second;
        deixados_.erase(deixado);
        return true;
    }
    if (aberta == abertas_.end() || aberta->second.log == 0)
        return false;
    if (!aberta->second.conn->checkpoint(BaseDocumentos::Checkpoint::Truncar))
        return false; // another program is reading it; a later commit tries again
    set_log(aberta->second.log, aberta->second.conn->log_file_bytes());
    return true;
}

void CacheLigacoes::make_room(std::map<Chave, Entrada>::iterator it)
{
    Entrada &entrada = it->second;
    entrada.conn->keep_log_on_close();
    // The log (and its index) stays beside the database: counted until it is copied back.
    deixados_[it->first] = entrada.log;
    uso_.erase(entrada.uso);
    abertas_.erase(it);
    ++fechos_por_falta_de_lugar_;
}

BaseDocumentos &get_connection(CacheLigacoes &cache, const QString &code, qint64 year, bool debug)
{
    if (BaseDocumentos *conn = cache.find(code, year))
        return *conn;
    const QString exercicio = QString::number(year);
    debug_line(debug, QStringLiteral("base_path = ") + QDir::toNativeSeparators(db_file_path(code, exercicio)));
    return cache.insert(code, year, open_entity_year_db(code, exercicio, Gravacao::Rapida, &cache.espera(code, year)));
}
