#pragma once

#include <QObject>

class QFileSystemWatcher;
class QTimer;

// Tells when another program (the importer, another desk) changed the registry on disk. The registry is replaced
// whole (a new file put in its place), so its folder is watched too, and a burst of changes is told once.
class VigiaRegisto : public QObject
{
    Q_OBJECT

public:
    explicit VigiaRegisto(QObject *parent = nullptr);

signals:
    void alterado();

private:
    void vigiar();

    QFileSystemWatcher *vigia_ = nullptr;
    QTimer *espera_ = nullptr;
};
