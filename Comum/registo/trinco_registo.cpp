// SPDX-License-Identifier: GPL-3.0-or-later
#include "trinco_registo.h"

#include "falhas.h"
#include "plataforma.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QSysInfo>
#include <QThread>

#include <atomic>

namespace {

std::atomic<int> abandono_atual_ms{TrincoRegisto::abandono_ms};
std::atomic<bool> como_de_outra_maquina{false};

// The holder's part of a lock file: what it names, without its size or time.
QByteArray conteudo_do_trinco(const QString &ficheiro)
{
    QFile file(ficheiro);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

// What a lock file is, as far as a program can see it: its bytes (the holder's process, machine and program), its
// size and its time as the file system keeps it. A program that takes the lock anew writes a new file, so any of
// these changes; the time is only compared with itself, never with a clock.
QByteArray estado_do_trinco(const QString &ficheiro)
{
    QFile file(ficheiro);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QFileInfo info(file);
    return file.read(4096) + '\0' + QByteArray::number(info.size()) + '\0' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

void TrincoRegisto::definir_abandono_ms(int ms)
{
    abandono_atual_ms = ms;
}

void TrincoRegisto::tratar_como_de_outra_maquina(bool sim)
{
    como_de_outra_maquina = sim;
}

bool TrincoRegisto::ainda_nosso() const
{
    return !conteudo_.isEmpty() && conteudo_do_trinco(lock_->fileName()) == conteudo_;
}

TrincoRegisto::~TrincoRegisto()
{
    if (!ainda_nosso())
        (void)lock_.release();
}

std::optional<bool> TrincoRegisto::local_holder_runs() const
{
    qint64 pid = 0;
    QString host, app;
    if (como_de_outra_maquina || !lock_->getLockInfo(&pid, &host, &app) || host != QSysInfo::machineHostName())
        return std::nullopt;
    return processo_ativo(pid);
}

// Removes the abandoned lock, if it is still the one that was watched, and takes it. Under a second lock, so that
// of two programs that watched the same lock, the second finds the first one's new lock and leaves it.
bool TrincoRegisto::take_over(const QByteArray &visto)
{
    QLockFile guarda(lock_->fileName() + QStringLiteral(".rmlock"));
    // Held for the microseconds of a removal: one left behind names its dead process, or is of another machine
    // and was left by a crash at that very moment, and the lock stays to be waited for.
    guarda.setStaleLockTime(0);
    if (!guarda.tryLock(0))
        return false;
    if (estado_do_trinco(lock_->fileName()) != visto)
        return false;
    QFile::remove(lock_->fileName());
    return lock_->tryLock(0);
}

TrincoRegisto::TrincoRegisto(const QString &ficheiro) : lock_(std::make_unique<QLockFile>(ficheiro))
{
    tomar(ficheiro);
    conteudo_ = conteudo_do_trinco(ficheiro);
}

void TrincoRegisto::tomar(const QString &ficheiro)
{
    // QLockFile is never told an age: it would compare the file's time with this machine's clock. It still takes
    // over at once a lock that names a process of this machine that no longer runs.
    lock_->setStaleLockTime(0);
    const int abandono = abandono_atual_ms;
    const QDeadlineTimer prazo(abandono + espera_alem_do_abandono_ms);
    QByteArray visto;
    QElapsedTimer igual;
    for (;;) {
        if (lock_->tryLock(0))
            return;
        if (lock_->error() != QLockFile::LockFailedError || prazo.hasExpired())
            break;
        const QByteArray agora = estado_do_trinco(ficheiro);
        if (agora != visto || !igual.isValid()) {
            visto = agora;
            igual.start();
        }
        const std::optional<bool> local = local_holder_runs();
        if (local != true && (local == false || igual.hasExpired(abandono)) && take_over(visto))
            return;
        QThread::msleep(20);
    }
    if (lock_->error() != QLockFile::LockFailedError) {
        // QLockFile gives no reason of its own: the folder tells the usual ones.
        const QString folder = QFileInfo(ficheiro).absolutePath();
        const QStorageInfo disk(folder);
        if (lock_->error() == QLockFile::PermissionError || !QFileInfo(folder).isWritable())
            throw FalhaArmazem(TipoFalha::SemPermissao, ficheiro, "permission denied");
        if (disk.isValid() && disk.bytesAvailable() == 0)
            throw FalhaArmazem(TipoFalha::SemEspaco, ficheiro, "no space left on device");
        throw FalhaArmazem(TipoFalha::Outra, ficheiro, "cannot create the lock file");
    }
    qint64 pid = 0;
    QString host, app;
    std::string holder;
    if (lock_->getLockInfo(&pid, &host, &app))
        holder = QStringLiteral("%1 (pid %2) @ %3").arg(app).arg(pid).arg(host).toStdString();
    throw FalhaArmazem(TipoFalha::Bloqueado, ficheiro, holder);
}
