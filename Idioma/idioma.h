// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCoreApplication;

// Puts the toolkit's own texts (Yes, No, Cancel, the file dialog, the text fields' menu) in European Portuguese,
// from the translation built into the program, and makes Portugal's locale the default one. Called by each
// program right after it creates its application object. False when the translation could not be loaded.
bool usar_portugues(QCoreApplication &app);
