// SPDX-License-Identifier: GPL-3.0-or-later
#include "registo_entidades.h"

#include "caminhos.h"
#include "falhas.h"
#include "ficheiros.h"
#include "texto.h"
#include "trinco_registo.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

// How often a change whose lock was taken over while it stalled is made again before it gives up: each round took
// longer than the take-over time, so a share that stalls again and again makes the change fail, said, within a
// minute or so.
constexpr int tentativas_sem_trinco = 3;

// The registry as it stands: a missing file is an empty one.
QList<Entidade> ler_registo()
{
    const auto bytes = read_existing_file(ENTIDADES_FILE);
    return bytes ? ler_entidades(*bytes, ENTIDADES_FILE) : QList<Entidade>{};
}

// The registry as it stands, for a writer: a symbolic link in its place is refused first, whatever it leads to,
// since it would never be written through.
QList<Entidade> ler_registo_para_escrever()
{
    if (QFileInfo(ENTIDADES_FILE).isSymLink())
        throw FalhaArmazem(TipoFalha::LigacaoSimbolica, ENTIDADES_FILE,
                           QFileInfo(ENTIDADES_FILE).symLinkTarget().toStdString());
    return ler_registo();
}

} // namespace

QByteArray entidades_to_json(const QList<Entidade> &entidades)
{
    auto array = nlohmann::ordered_json::array();
    for (const Entidade &e : entidades)
        array.push_back({{"codigo", e.codigo.toStdString()}, {"nome", e.nome.toStdString()}});
    return json_text(array);
}

QList<Entidade> ler_entidades(const QByteArray &bytes, const QString &ficheiro)
{
    if (bytes.isEmpty())
        return {};
    const nlohmann::ordered_json json = ler_json_estrito(bytes, ficheiro);
    if (!json.is_array())
        throw ConteudoDanificado(ficheiro, DefeitoConteudo::NaoELista, 0, "not a JSON array");
    QList<Entidade> entidades;
    qint64 n = 0;
    for (const auto &element : json) {
        ++n;
        const bool entidade = element.is_object() && element.size() == 2 && element.contains("codigo") &&
                              element.contains("nome") && element["codigo"].is_string() && element["nome"].is_string();
        if (!entidade)
            throw ConteudoDanificado(ficheiro, DefeitoConteudo::ElementoInvalido, n,
                                     "element " + std::to_string(n) +
                                         " is not an object of two strings, "
                                         "\"codigo\" and \"nome\"");
        entidades.append({QString::fromStdString(element["codigo"].get_ref<const std::string &>()),
                          QString::fromStdString(element["nome"].get_ref<const std::string &>())});
    }
    return entidades;
}

std::optional<QList<Entidade>> parse_entidades(const QByteArray &bytes)
{
    try {
        return ler_entidades(bytes, QString());
    } catch (const ConteudoDanificado &) {
        return std::nullopt;
    }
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
    return ler_registo();
}

void save_entidades(const QList<Entidade> &entidades)
{
    (void)ler_registo_para_escrever();
    write_file_atomically(ENTIDADES_FILE, entidades_to_json(entidades));
}

QList<Entidade> update_entidades(const std::function<bool(QList<Entidade> &)> &change, const AoGravarRegisto &ao_gravar)
{
    for (int tentativa = 1;; ++tentativa) {
        const TrincoRegisto trinco(ENTIDADES_FILE + QStringLiteral(".lock"));
        // A registry that cannot be read, or is damaged, is no empty list: the change fails and the file stays as
        // it is, for someone to mend.
        QList<Entidade> entidades = ler_registo_para_escrever();
        const QList<Entidade> antes = entidades;
        if (!change(entidades))
            return entidades;
        const std::function<void()> confirmar = ao_gravar ? ao_gravar(antes, entidades) : nullptr;
        if (write_file_atomically(ENTIDADES_FILE, entidades_to_json(entidades), [&] { return trinco.ainda_nosso(); })) {
            if (confirmar)
                confirmar();
            return entidades;
        }
        // Another program took the lock over while this change stalled, and may have written its own list: the
        // record of this attempt is dropped (rolled back) with `confirmar`, and the change is made again.
        if (tentativa == tentativas_sem_trinco)
            throw FalhaArmazem(TipoFalha::Bloqueado, ENTIDADES_FILE + QStringLiteral(".lock"),
                               "the lock was taken over by another program while the change was under way");
    }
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
