// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

// A FUSE mirror of a folder (bindfs, with the file locks forwarded to the folder as a working share forwards
// them, and no caching of names nor of contents, since the test also changes the folder directly: a share's client
// drops what it cached when another machine writes, which the kernel's cache of a FUSE mount would not), unmounted
// when it goes.
class Espelho
{
public:
    Espelho(const QString &source, const QString &mount, bool so_leitura = false) : mount_(mount)
    {
        const QString bindfs = QStandardPaths::findExecutable("bindfs");
        if (bindfs.isEmpty()) {
            why_ = "bindfs is not installed";
            return;
        }
        QProcess process;
        QString options = "entry_timeout=0,attr_timeout=0,negative_timeout=0,direct_io";
        if (so_leitura)
            options += ",ro";
        process.start(bindfs, {"--multithreaded", "--enable-lock-forwarding", "-o", options, source, mount});
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            why_ = "bindfs could not mount here: " + QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
            return;
        }
        mounted_ = true;
    }
    ~Espelho()
    {
        if (mounted_)
            QProcess::execute("fusermount", {"-u", "-z", mount_});
    }
    bool mounted() const { return mounted_; }
    const QString &why() const { return why_; }

private:
    QString mount_;
    QString why_;
    bool mounted_ = false;
};

