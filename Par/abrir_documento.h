#pragma once

#include <QString>

// Hands a document's location to the desktop: a location beginning with "http" (lower case) to the web browser,
// anything else to the desktop's opener as a local file (a file: URL is taken as the file it names).
// Returns the reason it could not be opened, or an empty text when the desktop took it.
QString open_document_location(const QString &loc);
