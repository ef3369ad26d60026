// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// What a finished program left: its output, its exit status.
struct Resultado
{
    QByteArray out;
    QByteArray err;
    int code = -1;
    QProcess::ExitStatus status = QProcess::NormalExit;
};

// Waits for a started program, killing it past the time limit, and takes what it left.
inline Resultado wait_for_result(QProcess &process, int timeout_ms = 60000)
{
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
    }
    Resultado r;
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    r.code = process.exitCode();
    r.status = process.exitStatus();
    return r;
}

// A program copied into ROOT/<folder>, as installed, so that it finds its data in ROOT/base.
class Instalacao
{
public:
    Instalacao(const QString &binary, const QString &folder)
    {
        QDir().mkpath(root.filePath(folder));
        exe = root.filePath(folder + '/' + QFileInfo(binary).fileName());
        QFile::copy(binary, exe);
    }

    QString path(const QString &relative) const { return root.filePath(relative); }

    // The environment of a batch run: no display, so an interactive fallback shows itself by its "ERRO:" line
    // instead of waiting for a dialog.
    static QProcessEnvironment no_display()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        env.insert("LC_ALL", "C.UTF-8");
        return env;
    }

    void start(QProcess &process, const QStringList &args, const QString &cwd = {}) const
    {
        process.setProcessEnvironment(no_display());
        process.setWorkingDirectory(cwd.isEmpty() ? root.path() : cwd);
        process.start(exe, args);
    }

    Resultado run(const QStringList &args, const QString &cwd = {}, int timeout_ms = 60000) const
    {
        QProcess process;
        start(process, args, cwd);
        return wait_for_result(process, timeout_ms);
    }

    QTemporaryDir root;
    QString exe;
};
