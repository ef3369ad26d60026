#include "abrir_documento.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

QString open_document_location(const QString &loc)
{
    if (loc.startsWith(QLatin1String("http"))) {
        const QUrl url(loc);
        if (!url.isValid())
            return QStringLiteral("Endereço inválido: %1 (%2)").arg(loc, url.errorString());
        if (!QDesktopServices::openUrl(url))
            return QStringLiteral("O navegador não abriu o endereço %1").arg(loc);
        return {};
    }

    QString path = loc;
    if (const QUrl url(loc); url.isLocalFile())
        path = url.toLocalFile();
    if (path.isEmpty())
        return QStringLiteral("O documento não tem localização.");
    const QFileInfo file(QDir::fromNativeSeparators(path));
    if (!file.exists())
        return QStringLiteral("O ficheiro não existe: %1").arg(loc);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath())))
        return QStringLiteral("Nenhuma aplicação abriu o ficheiro %1").arg(loc);
    return {};
}
