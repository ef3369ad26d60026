// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QTimer;

// Tells when another program (the importer, another desk) may have changed the registry. On disk the registry is
// replaced whole (a new file put in its place), so its folder is watched too, and a burst of changes is told once;
// on the server it is read again at an interval.
class VigiaRegisto : public QObject
{
    Q_OBJECT

public:
    explicit VigiaRegisto(QObject *parent = nullptr);

    static constexpr int intervalo_no_servidor_ms = 2000;
    static constexpr int intervalo_na_pasta_ms = 2000;

signals:
    void alterado();

private:
    void vigiar();

    QFileSystemWatcher *vigia_ = nullptr;
    QTimer *espera_ = nullptr;
    // The registry file's size and time when last looked at (empty while there is none).
    QString marca_;
};
