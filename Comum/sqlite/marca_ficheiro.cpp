// SPDX-License-Identifier: GPL-3.0-or-later
#include "marca_ficheiro.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

// The database header: the change counter at byte 24 and the "version valid for" number at byte 92 are in it.
constexpr qint64 cabecalho_da_base = 100;
// The first copy of the log index's header: its change counter and the last valid frame are in it.
constexpr qint64 cabecalho_do_indice = 48;

void juntar_ficheiro(QByteArray &marca, const QString &path, qint64 bytes)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        marca += '-';
        return;
    }
    marca += QByteArray::number(info.size()) + ' ' + QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' ';
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        marca += file.read(bytes);
    marca += '|';
}

} // namespace

QByteArray marca_da_base(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    QByteArray marca;
    juntar_ficheiro(marca, path, cabecalho_da_base);
    juntar_ficheiro(marca, path + QStringLiteral("-wal"), 0);
    juntar_ficheiro(marca, path + QStringLiteral("-shm"), cabecalho_do_indice);
    return marca;
}
