// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QGuiApplication;

// Makes Cartulo's icon the icon of every window the application shows from now on.
void usar_icone(QGuiApplication &app);
