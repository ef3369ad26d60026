#include "vigia_registo.h"

#include "arquivo_atual.h"
#include "caminhos.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

VigiaRegisto::VigiaRegisto(QObject *parent) : QObject(parent), espera_(new QTimer(this))
{
    if (arquivo_atual().no_servidor()) {
        // The server tells nothing of its own accord: the registry is asked for again every few seconds (one
        // small query), and the window compares it with what it shows. Not while the server is found gone:
        // reaching it again waits, and the window must not stop answering for a question nobody asked; the next
        // command reaches it again and says what is wrong.
        espera_->setInterval(intervalo_no_servidor_ms);
        connect(espera_, &QTimer::timeout, this, [this] {
            if (arquivo_atual().ao_alcance())
                emit alterado();
        });
        espera_->start();
        return;
    }
    vigia_ = new QFileSystemWatcher(this);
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
