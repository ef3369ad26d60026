/*
 * Keeps the entity registry in a JSON file and makes each change to it as a locked
 * read-modify-write. The add, rename and remove functions pass an edit to update_entidades, which
 * takes the lock file, loads the list afresh, runs the edit and saves only if the edit reports a
 * change. Loading turns missing or unparseable content into an empty list, so saving first copies
 * unparseable bytes to a side file. Code lookups and removal compare upper-cased codes, while
 * renaming matches the code exactly.
 */
#include "registo_entidades.h"

#include "caminhos.h"
#include "falhas.h"
#include "ficheiros.h"
#include "texto.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <stdexcept>

namespace {

constexpr int lock_wait_ms = 5000;

// Keeps unparseable registry content before it is replaced, under a name that says what it is and when.
void set_aside_if_corrupt(const QString &path)
{
    const auto bytes = read_whole_file(path);
    // Missing or empty content leaves nothing worth keeping, and content that parses needs no
    // copy.
    if (!bytes || bytes->isEmpty() || parse_entidades(*bytes))
        return;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".corrompido-") + stamp;
    // The stamp only resolves to seconds, so a second copy within the same second gets "-1", the
    // next "-2", and no earlier copy is overwritten.
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".corrompido-") + stamp + QLatin1Char('-') + QString::number(n);
    write_file_atomically(aside, *bytes);
}

QList<Entidade> load_entidades_from(const QString &path)
{
    const auto bytes = read_whole_file(path);
    if (!bytes)
        return {};
    return parse_entidades(*bytes).value_or(QList<Entidade>{});
}

} // namespace

QByteArray entidades_to_json(const QList<Entidade> &entidades)
{
    auto array = nlohmann::ordered_json::array();
    // Each inner pair starts with a string, so the JSON library builds an object from the braces;
    // the ordered type keeps "codigo" before "nome".
    for (const Entidade &e : entidades)
        array.push_back({{"codigo", e.codigo.toStdString()}, {"nome", e.nome.toStdString()}});
    return json_text(array);
}

std::optional<QList<Entidade>> parse_entidades(const QByteArray &bytes)
{
    const auto json = parse_json_file_bytes(bytes);
    if (!json || !json->is_array())
        return std::nullopt;
    QList<Entidade> entidades;
    for (const auto &element : *json) {
        if (!element.is_object())
            continue;
        const auto codigo = element.find("codigo");
        const auto nome = element.find("nome");
        // The type checks must come before get_ref, which throws on a value that is not a string.
        // An element failing them is skipped and the others still load.
        if (codigo == element.end() || nome == element.end() || !codigo->is_string() || !nome->is_string())
            continue;
        entidades.append({QString::fromStdString(codigo->get_ref<const std::string &>()),
                          QString::fromStdString(nome->get_ref<const std::string &>())});
    }
    return entidades;
}

// The pointer refers into the caller's list: it is null when nothing matches, and must not be used
// after that list is changed or destroyed.
const Entidade *find_entidade(const QList<Entidade> &entidades, const QString &codigo)
{
    const QString wanted = upper_text(codigo);
    for (const Entidade &e : entidades) {
        if (upper_text(e.codigo) == wanted)
            return &e;
    }
    return nullptr;
}

void ensure_structure()
{
    if (QFileInfo::exists(ENTIDADES_FILE))
        return;
    // The edit leaves the list untouched; returning true is what gets the empty list written.
    update_entidades([](QList<Entidade> &) {
        // Checked again under the lock: the importer may have written the file in the meantime.
        return !QFileInfo::exists(ENTIDADES_FILE);
    });
}

QList<Entidade> load_entidades()
{
    return load_entidades_from(ENTIDADES_FILE);
}

void save_entidades(const QList<Entidade> &entidades)
{
    // Must precede the write, which replaces the bytes being copied.
    set_aside_if_corrupt(ENTIDADES_FILE);
    write_file_atomically(ENTIDADES_FILE, entidades_to_json(entidades));
}

QList<Entidade> update_entidades(const std::function<bool(QList<Entidade> &)> &change)
{
    QLockFile lock(ENTIDADES_FILE + QStringLiteral(".lock"));
    if (!lock.tryLock(lock_wait_ms)) {
        const QString lock_path = ENTIDADES_FILE + QStringLiteral(".lock");
        // This error means another holder kept the lock for the whole wait; the others mean the
        // lock file could not be made.
        if (lock.error() == QLockFile::LockFailedError) {
            qint64 pid = 0;
            QString host, app;
            std::string holder;
            if (lock.getLockInfo(&pid, &host, &app))
                holder = QStringLiteral("%1 (pid %2) @ %3").arg(app).arg(pid).arg(host).toStdString();
            throw FalhaArmazem(TipoFalha::Bloqueado, lock_path, holder);
        }
        throw FalhaArmazem(lock.error() == QLockFile::PermissionError ? TipoFalha::SemPermissao : TipoFalha::Outra,
                           lock_path, {});
    }
    // Loaded only once the lock is held, so the edit sees the last completed change. `change` must
    // not call update_entidades itself: the nested call would wait on this same lock and throw
    // Bloqueado.
    QList<Entidade> entidades = load_entidades();
    if (change(entidades))
        save_entidades(entidades);
    return entidades;
}

QList<Entidade> add_entidade(const Entidade &entidade, bool *added)
{
    bool was_added = false;
    auto result = update_entidades([&](QList<Entidade> &entidades) {
        was_added = !find_entidade(entidades, entidade.codigo);
        if (was_added)
            entidades.append(entidade);
        return was_added;
    });
    if (added)
        *added = was_added;
    return result;
}

QList<Entidade> add_entidades(const QList<Entidade> &novas)
{
    return update_entidades([&](QList<Entidade> &entidades) {
        bool changed = false;
        for (const Entidade &nova : novas) {
            // Searches the list as it grows, so "ab" followed by "AB" in `novas` adds only the
            // first.
            if (!find_entidade(entidades, nova.codigo)) {
                entidades.append(nova);
                changed = true;
            }
        }
        return changed;
    });
}

QList<Entidade> rename_entidade(const QString &codigo, const QString &nome)
{
    return update_entidades([&](QList<Entidade> &entidades) {
        bool changed = false;
        for (Entidade &e : entidades) {
            // Skipping names that already match avoids rewriting the file for nothing.
            if (e.codigo == codigo && e.nome != nome) {
                e.nome = nome;
                changed = true;
            }
        }
        return changed;
    });
}

QList<Entidade> remove_entidade(const QString &codigo)
{
    const QString wanted = upper_text(codigo);
    return update_entidades([&](QList<Entidade> &entidades) {
        // removeIf returns how many entries went; zero means no write.
        return entidades.removeIf([&](const Entidade &e) { return upper_text(e.codigo) == wanted; }) > 0;
    });
}
