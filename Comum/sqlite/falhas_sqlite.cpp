// SPDX-License-Identifier: GPL-3.0-or-later
#include "falhas_sqlite.h"

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

namespace {

TipoFalha tipo_sqlite(const SQLite::Exception &e)
{
    // Tested before the switch because the primary code of this failure is SQLITE_CANTOPEN, which
    // would come out as Ilegivel.
    if (e.getExtendedErrorCode() == SQLITE_CANTOPEN_SYMLINK)
        return TipoFalha::LigacaoSimbolica;
    switch (e.getErrorCode()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return TipoFalha::Bloqueado;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return TipoFalha::NaoEBaseDeDados;
    case SQLITE_FULL:
        return TipoFalha::SemEspaco;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return TipoFalha::SemPermissao;
    case SQLITE_CANTOPEN:
        return TipoFalha::Ilegivel;
    default:
        return TipoFalha::Outra;
    }
}

} // namespace

TipoFalha tipo_falha(const std::exception &e)
{
    // A failure of the store already carries its kind, so only the engine's exceptions go through
    // the result-code table.
    if (const auto *falha = dynamic_cast<const FalhaArmazem *>(&e))
        return falha->tipo();
    if (const auto *sqlite = dynamic_cast<const SQLite::Exception *>(&e))
        return tipo_sqlite(*sqlite);
    return TipoFalha::Outra;
}

void rethrow_as_falha(const std::exception &e, const QString &ficheiro)
{
    // It already names its own file, so it is thrown on as it is and `ficheiro` goes unused.
    if (const auto *falha = dynamic_cast<const FalhaArmazem *>(&e))
        throw *falha;
    // An exception from elsewhere also leaves here as a FalhaArmazem, with kind Outra and its own
    // text.
    throw FalhaArmazem(tipo_falha(e), ficheiro, e.what());
}
