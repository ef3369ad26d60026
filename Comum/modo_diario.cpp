#include "modo_diario.h"

#include "caminhos.h"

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

ModoDiario modo_diario()
{
    if (modo_forcado())
        return *modo_forcado();
    const QString marca = marca_rede_file();
    const QFileInfo info(marca);
    const bool marcada = info.exists() || info.isSymLink();
    // The folder of the databases, or the data folder while that one is missing (the opening then fails on its
    // own; an unreadable type must not mark the folder as shared).
    if (disco_local(QFileInfo::exists(BASES_DIR) ? BASES_DIR : BASE_DIR))
        return marcada ? ModoDiario::Rollback : ModoDiario::Wal;
    if (!marcada) {
        // Created new and empty (never through a link): its presence is the record. When it cannot be written,
        // the folder cannot take this program's changes either, and this program still uses the rollback journal.
        QFile file(marca);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            file.close();
    }
    return ModoDiario::Rollback;
}

void set_disk_type_for_tests(std::optional<std::optional<quint64>> tipo)
{
    tipo_forcado() = tipo;
}

void set_journal_mode_for_tests(std::optional<ModoDiario> modo)
{
    modo_forcado() = modo;
}
