// SPDX-License-Identifier: GPL-3.0-or-later
#include "registo_entidades.h"

#include "caminhos.h"
#include "falhas.h"
#include "ficheiros.h"
#include "texto.h"
#include "trinco_registo.h"

#include <QDateTime>
#include <QFileInfo>

#include <stdexcept>

namespace {

// Keeps unparseable registry content before it is replaced, under a name that says what it is and when.
void set_aside(const QString &path, const QByteArray &bytes)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".corrompido-") + stamp;
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".corrompido-") + stamp + QLatin1Char('-') + QString::number(n);
    write_file_atomically(aside, bytes);
}

// Writes the list over the registry as it was read (`old`): content that does not parse is set aside first.
void replace_registry(const std::optional<QByteArray> &old, const QList<Entidade> &entidades)
{
    if (old && !old->isEmpty() && !parse_entidades(*old))
        set_aside(ENTIDADES_FILE, *old);
    write_file_atomically(ENTIDADES_FILE, entidades_to_json(entidades));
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
        if (codigo == element.end() || nome == element.end() || !codigo->is_string() || !nome->is_string())
            continue;
        entidades.append({QString::fromStdString(codigo->get_ref<const std::string &>()),
                          QString::fromStdString(nome->get_ref<const std::string &>())});
    }
    return entidades;
}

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
    replace_registry(read_existing_file(ENTIDADES_FILE), entidades);
}

QList<Entidade> update_entidades(const std::function<bool(QList<Entidade> &)> &change, const AoGravarRegisto &ao_gravar)
{
    const TrincoRegisto trinco(ENTIDADES_FILE + QStringLiteral(".lock"));
    // A registry that exists but cannot be read is no empty list: the change fails and the file stays as it is.
    const auto bytes = read_existing_file(ENTIDADES_FILE);
    QList<Entidade> entidades;
    if (bytes)
        entidades = parse_entidades(*bytes).value_or(QList<Entidade>{});
    const QList<Entidade> antes = entidades;
    if (change(entidades)) {
        const std::function<void()> confirmar = ao_gravar ? ao_gravar(antes, entidades) : nullptr;
        replace_registry(bytes, entidades);
        if (confirmar)
            confirmar();
    }
    return entidades;
}

QList<Entidade> add_entidade(const Entidade &entidade, bool *added)
{
    bool was_added = false;
    auto result = update_entidades([&](QList<Entidade> &entidades) {
        was_added = alteracao_registo::adicionar(entidades, entidade);
        return was_added;
    });
    if (added)
        *added = was_added;
    return result;
}

QList<Entidade> add_entidades(const QList<Entidade> &novas)
{
    return update_entidades([&](QList<Entidade> &entidades) { return alteracao_registo::adicionar(entidades, novas); });
}

QList<Entidade> rename_entidade(const QString &codigo, const QString &nome)
{
    return update_entidades(
        [&](QList<Entidade> &entidades) { return alteracao_registo::renomear(entidades, codigo, nome); });
}

QList<Entidade> remove_entidade(const QString &codigo)
{
    return update_entidades([&](QList<Entidade> &entidades) { return alteracao_registo::remover(entidades, codigo); });
}

namespace alteracao_registo {

bool adicionar(QList<Entidade> &entidades, const Entidade &entidade)
{
    if (find_entidade(entidades, entidade.codigo))
        return false;
    entidades.append(entidade);
    return true;
}

bool adicionar(QList<Entidade> &entidades, const QList<Entidade> &novas)
{
    bool changed = false;
    for (const Entidade &nova : novas)
        changed = adicionar(entidades, nova) || changed;
    return changed;
}

bool renomear(QList<Entidade> &entidades, const QString &codigo, const QString &nome)
{
    bool changed = false;
    for (Entidade &e : entidades) {
        if (e.codigo == codigo && e.nome != nome) {
            e.nome = nome;
            changed = true;
        }
    }
    return changed;
}

bool remover(QList<Entidade> &entidades, const QString &codigo)
{
    const QString wanted = upper_text(codigo);
    return entidades.removeIf([&](const Entidade &e) { return upper_text(e.codigo) == wanted; }) > 0;
}

} // namespace alteracao_registo
