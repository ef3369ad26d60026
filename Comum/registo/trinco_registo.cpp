#include "trinco_registo.h"

#include "falhas.h"
#include "plataforma.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStorageInfo>
#include <QSysInfo>
#include <QThread>

bool TrincoRegisto::held_by_a_live_local_program() const
{
    qint64 pid = 0;
    QString host, app;
    return lock_.getLockInfo(&pid, &host, &app) && host == QSysInfo::machineHostName() && processo_ativo(pid);
}

TrincoRegisto::TrincoRegisto(const QString &ficheiro) : lock_(ficheiro)
{
    const QDeadlineTimer prazo(espera_ms);
    for (;;) {
        // QLockFile takes over a lock that names a process of this machine that no longer runs and, given an age,
        // a lock older than that; it removes such a lock only under a second lock of its own and after looking at
        // it again, so of two programs that find it, one removes it and takes the lock and the other sees the
        // new, live lock. The age is the lock file's modification time as the folder's file system keeps it. A
        // lock of a program of this machine that still runs is never taken, however old.
        lock_.setStaleLockTime(held_by_a_live_local_program() ? 0 : abandono_ms);
        if (lock_.tryLock(0))
            return;
        if (lock_.error() != QLockFile::LockFailedError || prazo.hasExpired())
            break;
        QThread::msleep(20);
    }
    if (lock_.error() != QLockFile::LockFailedError) {
        // QLockFile gives no reason of its own: the folder tells the usual ones.
        const QString folder = QFileInfo(ficheiro).absolutePath();
        const QStorageInfo disk(folder);
        if (lock_.error() == QLockFile::PermissionError || !QFileInfo(folder).isWritable())
            throw FalhaArmazem(TipoFalha::SemPermissao, ficheiro, "permission denied");
        if (disk.isValid() && disk.bytesAvailable() == 0)
            throw FalhaArmazem(TipoFalha::SemEspaco, ficheiro, "no space left on device");
        throw FalhaArmazem(TipoFalha::Outra, ficheiro, "cannot create the lock file");
    }
    qint64 pid = 0;
    QString host, app;
    std::string holder;
    if (lock_.getLockInfo(&pid, &host, &app))
        holder = QStringLiteral("%1 (pid %2) @ %3").arg(app).arg(pid).arg(host).toStdString();
    throw FalhaArmazem(TipoFalha::Bloqueado, ficheiro, holder);
}
