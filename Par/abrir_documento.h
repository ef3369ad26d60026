// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Whether a location starts with a URL scheme: a letter, then letters, digits, "+", "-" or ".", two characters or
// more in all, then a colon. One letter before the colon is a drive (C:\...), so that location is a path.
bool has_url_scheme(const QString &loc);

// Hands a document's location to the desktop. A location with a URL scheme (http, HTTPS, mailto, ftp, in any
// case) goes to the desktop's opener as that URL; a plain path, or a file: URL, is first checked to exist and
// then opened as a local file. Returns the reason it could not be opened, or an empty text when the desktop
// took it.
QString open_document_location(const QString &loc);
