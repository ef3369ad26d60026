// SPDX-License-Identifier: GPL-3.0-or-later
#include "ultima_sessao.h"

#include "caminhos.h"
#include "ficheiros.h"
#include "texto.h"

#include <QFileInfo>

#include <stdexcept>

// Keeps the last selection as a JSON object and checks its form when reading it back. gravar goes
// through write_ultima_sessao, which serialises before the atomic write; carregar takes a missing
// file as no session and otherwise relies on read_ultima_sessao, whose exceptions pass through to
// the caller. The keys written here must match those looked up there, because an absent key reads
// as empty text and a mismatch would raise no error.
QByteArray ultima_sessao_to_json(const UltimaSessao &sessao)
{
    return json_text({{"codigo_entidade", sessao.codigo_entidade.toStdString()},
                      {"exercicio", sessao.exercicio.toStdString()},
                      {"mes", sessao.mes.toStdString()},
                      {"diario", sessao.diario.toStdString()}});
}

void write_ultima_sessao(const UltimaSessao &sessao)
{
    write_file_atomically(ULTIMA_SESSAO_FILE, ultima_sessao_to_json(sessao));
}

UltimaSessao read_ultima_sessao()
{
    const auto bytes = read_whole_file(ULTIMA_SESSAO_FILE);
    if (!bytes)
        throw std::runtime_error("Não foi possível ler o ficheiro.");
    const auto json = parse_json_file_bytes(*bytes);
    if (!json)
        throw std::runtime_error("O ficheiro não contém JSON válido em UTF-8.");
    if (!json->is_object())
        throw std::runtime_error("O ficheiro não contém um objeto JSON.");

    const auto member = [&json](const char *key) {
        const auto it = json->find(key);
        if (it == json->end())
            return QString();
        // A number is refused, not converted: "mes": 3 throws, while "mes": " 03 " gives "03".
        if (!it->is_string())
            throw std::runtime_error(std::string("O valor de \"") + key + "\" não é texto.");
        return trimmed_text(QString::fromStdString(it->get<std::string>()));
    };
    // The values fill the struct by position, so they must follow its declaration order; all four
    // are QString, and a swap would still compile.
    return {member("codigo_entidade"), member("exercicio"), member("mes"), member("diario")};
}

std::optional<UltimaSessao> UltimaSessao::carregar()
{
    if (!QFileInfo::exists(ULTIMA_SESSAO_FILE))
        return std::nullopt;
    return read_ultima_sessao();
}

void UltimaSessao::gravar() const
{
    write_ultima_sessao(*this);
}

QString UltimaSessao::nome_entidade(const QList<Entidade> &entidades) const
{
    const Entidade *entidade = find_entidade(entidades, codigo_entidade);
    return entidade ? entidade->nome : QString();
}
