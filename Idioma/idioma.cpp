// SPDX-License-Identifier: GPL-3.0-or-later
#include "idioma.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

bool usar_portugues(QCoreApplication &app)
{
    // The locale names the file types in the file dialog, among others, in Portuguese too.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Portugal));
    auto *traducao = new QTranslator(&app);
    if (!traducao->load(QStringLiteral(":/traducoes/qt_pt_PT.qm"))) {
        delete traducao;
        return false;
    }
    return QCoreApplication::installTranslator(traducao);
}
