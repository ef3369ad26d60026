// SPDX-License-Identifier: GPL-3.0-or-later
#include "icone.h"

#include <QGuiApplication>
#include <QIcon>

// Sets the application-wide window icon from an image embedded as a Qt resource.
void usar_icone(QGuiApplication &app)
{
    app.setWindowIcon(QIcon(QStringLiteral(":/icone/cartulo.png")));
}
