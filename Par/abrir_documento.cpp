// SPDX-License-Identifier: GPL-3.0-or-later
#include "abrir_documento.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

// Sorts a document's location into a URL or a local path and passes it to the desktop through
// QDesktopServices. open_document_location asks has_url_scheme first; file: URLs stay out of the
// URL branch and join the plain paths, so both get the existence check. Failures come back as text
// for the caller to show.
bool has_url_scheme(const QString &loc)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(loc).hasMatch();
}

QString open_document_location(const QString &loc)
{
    const bool file_url = loc.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
    if (has_url_scheme(loc) && !file_url) {
        const QUrl url(loc);
        if (!url.isValid())
            return QStringLiteral("Endereço inválido: %1 (%2)").arg(loc, url.errorString());
        if (!QDesktopServices::openUrl(url))
            return QStringLiteral("Nenhuma aplicação abriu o endereço %1").arg(loc);
        return {};
    }

    QString path = loc;
    if (file_url)
        path = QUrl(loc).toLocalFile();
    if (path.isEmpty())
        return QStringLiteral("O documento não tem localização.");
    const QFileInfo file(QDir::fromNativeSeparators(path));
    if (!file.exists())
        return QStringLiteral("O ficheiro não existe: %1").arg(loc);
    // Made absolute first: a relative path is resolved against the working directory, which a file
    // URL cannot express.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath())))
        return QStringLiteral("Nenhuma aplicação abriu o ficheiro %1").arg(loc);
    return {};
}
