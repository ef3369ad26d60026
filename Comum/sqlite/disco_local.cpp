// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the data folder is on a local disk: the one place that asks the operating system.
#include "modo_diario.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <sys/vfs.h>
#endif

#ifdef Q_OS_WIN

std::optional<quint64> tipo_disco(const QString &pasta)
{
    const QString path = QDir::toNativeSeparators(QFileInfo(pasta).absoluteFilePath());
    // A UNC path (\\server\share, \\?\UNC\server\share) names a share whatever its drive type says.
    if (path.startsWith(QLatin1String("\\\\?\\UNC\\"), Qt::CaseInsensitive) ||
        (path.startsWith(QLatin1String("\\\\")) && !path.startsWith(QLatin1String("\\\\?\\"))))
        return std::nullopt;
    const std::wstring wide = path.toStdWString();
    wchar_t volume[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(wide.c_str(), volume, MAX_PATH + 1))
        return std::nullopt;
    return static_cast<quint64>(GetDriveTypeW(volume));
}

bool tipo_disco_local(quint64 tipo)
{
    return tipo == DRIVE_FIXED || tipo == DRIVE_REMOVABLE;
}

#elif defined(Q_OS_LINUX)

std::optional<quint64> tipo_disco(const QString &pasta)
{
    struct statfs info
    {
    };
    if (::statfs(QFile::encodeName(pasta).constData(), &info) != 0)
        return std::nullopt;
    return static_cast<quint64>(static_cast<unsigned long>(info.f_type));
}

bool tipo_disco_local(quint64 tipo)
{
    switch (tipo) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0xF2F52010: // f2fs
    case 0x01021994: // tmpfs
    case 0x858458F6: // ramfs
    case 0x794C7630: // overlayfs (a container's own disk)
    case 0x3153464A: // jfs
    case 0x52654973: // reiserfs
    case 0x2FC12FC1: // zfs
    case 0xCA451A4E: // bcachefs
    case 0x4D44:     // vfat
    case 0x2011BAB0: // exfat
    case 0x5346544E: // ntfs
    case 0x7366746E: // ntfs3
        return true;
    default: // nfs, smb/cifs, fuse, 9p, and whatever this program does not know
        return false;
    }
}

#else

std::optional<quint64> tipo_disco(const QString &)
{
    return std::nullopt;
}

bool tipo_disco_local(quint64)
{
    return false;
}

#endif
