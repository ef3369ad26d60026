// SPDX-License-Identifier: GPL-3.0-or-later
#include "modo_diario.h"

#include "caminhos.h"
#include "falhas.h"

#include <QFile>
#include <QFileInfo>

namespace {

std::optional<ModoDiario> &modo_forcado()
{
    static std::optional<ModoDiario> modo;
    return modo;
}

std::optional<std::optional<quint64>> &tipo_forcado()
{
    static std::optional<std::optional<quint64>> tipo;
    return tipo;
}

bool disco_local(const QString &pasta)
{
    const auto tipo = tipo_forcado() ? *tipo_forcado() : tipo_disco(pasta);
    return tipo && tipo_disco_local(*tipo);
}

} // namespace

QString marca_rede_file()
{
    return BASE_DIR + QStringLiteral("/usada_em_rede");
}

DecisaoDiario decidir_diario()
{
    if (modo_forcado())
        return {*modo_forcado(), false};
    const QString marca = marca_rede_file();
    const auto marcada = [&] {
        const QFileInfo info(marca);
        return info.exists() || info.isSymLink();
    };
    // The folder of the databases, or the data folder while that one is missing (the opening then fails on its
    // own; an unreadable type must not mark the folder as shared).
    if (disco_local(QFileInfo::exists(BASES_DIR) ? BASES_DIR : BASE_DIR))
        return {marcada() ? ModoDiario::Rollback : ModoDiario::Wal, false};
    if (!marcada()) {
        // Created new and empty (never through a link): its presence is the record. Another desk may create it
        // at the same moment, which is as good.
        QFile file(marca);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            file.close();
        else if (!marcada())
            throw FalhaArmazem(QFileInfo(BASE_DIR).isWritable() ? TipoFalha::Outra : TipoFalha::SemPermissao, marca,
                               file.errorString().toStdString());
    }
    return {ModoDiario::Rollback, true};
}

ModoDiario modo_diario()
{
    return decidir_diario().modo;
}

void set_disk_type_for_tests(std::optional<std::optional<quint64>> tipo)
{
    tipo_forcado() = tipo;
}

void set_journal_mode_for_tests(std::optional<ModoDiario> modo)
{
    modo_forcado() = modo;
}
