// SPDX-License-Identifier: GPL-3.0-or-later
#include "vigia_registo.h"

#include "arquivo_atual.h"
#include "caminhos.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace {

// The registry file's size and time, empty while there is none.
QString marca_do_registo()
{
    const QFileInfo info(ENTIDADES_FILE);
    if (!info.exists())
        return {};
    return QString::number(info.size()) + u' ' + QString::number(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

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
    // A shared folder reached over the network sends no notice of another computer's changes: the file's size and
    // time are looked at too, every few seconds (no more than a look at the folder's entry).
    auto *olhar = new QTimer(this);
    olhar->setInterval(intervalo_na_pasta_ms);
    connect(olhar, &QTimer::timeout, this, [this] {
        if (const QString marca = marca_do_registo(); marca != marca_) {
            marca_ = marca;
            espera_->start();
        }
    });
    marca_ = marca_do_registo();
    olhar->start();
}

void VigiaRegisto::vigiar()
{
    if (!vigia_->directories().contains(BASE_DIR))
        vigia_->addPath(BASE_DIR);
    if (QFileInfo::exists(ENTIDADES_FILE) && !vigia_->files().contains(ENTIDADES_FILE))
        vigia_->addPath(ENTIDADES_FILE);
}
