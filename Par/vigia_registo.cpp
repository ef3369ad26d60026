#include "vigia_registo.h"

#include "caminhos.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

VigiaRegisto::VigiaRegisto(QObject *parent)
    : QObject(parent), vigia_(new QFileSystemWatcher(this)), espera_(new QTimer(this))
{
    espera_->setSingleShot(true);
    espera_->setInterval(150);
    vigiar();
    connect(vigia_, &QFileSystemWatcher::directoryChanged, espera_, qOverload<>(&QTimer::start));
    connect(vigia_, &QFileSystemWatcher::fileChanged, espera_, qOverload<>(&QTimer::start));
    connect(espera_, &QTimer::timeout, this, [this] {
        vigiar();
        emit alterado();
    });
}

void VigiaRegisto::vigiar()
{
    if (!vigia_->directories().contains(BASE_DIR))
        vigia_->addPath(BASE_DIR);
    if (QFileInfo::exists(ENTIDADES_FILE) && !vigia_->files().contains(ENTIDADES_FILE))
        vigia_->addPath(ENTIDADES_FILE);
}
