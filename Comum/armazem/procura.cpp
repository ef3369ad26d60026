// SPDX-License-Identifier: GPL-3.0-or-later
#include "procura.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

// Tells whether the local files that locations name are gone, and puts years kept as text in
// order. local_em_falta() turns a location into a path through caminho_local() and asks the disk
// only when there is one. pastas_ keeps the answer for each folder as long as the verifier lives,
// so a folder that comes back later still counts as gone.
bool VerificadorCaminhos::em_falta(const QString &path)
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    auto it = pastas_.constFind(folder);
    if (it == pastas_.constEnd())
        it = pastas_.insert(folder, QFileInfo::exists(folder));
    // In a folder found gone, the file itself is never asked for.
    return !*it || !file.exists();
}

bool VerificadorCaminhos::local_em_falta(const QString &loc_url)
{
    const auto path = caminho_local(loc_url);
    return path && em_falta(*path);
}

bool ano_antes(const QString &a, const QString &b)
{
    // Length decides first: "999" comes before "2024", which text order alone would reverse.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::optional<QString> caminho_local(const QString &loc_url)
{
    if (loc_url.isEmpty())
        return std::nullopt;
    // A scheme (a letter, then letters, digits, +, - or ., then a colon) makes it a URL; a single letter before
    // the colon is a drive.
    const auto is_letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    const auto in_scheme = [&](QChar c) {
        return is_letter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
    };
    qsizetype i = 0;
    while (i < loc_url.size() && (i == 0 ? is_letter(loc_url[i]) : in_scheme(loc_url[i])))
        ++i;
    if (i >= 2 && i < loc_url.size() && loc_url[i] == u':') {
        if (loc_url.left(i).compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        const QString path = QUrl(loc_url).toLocalFile();
        return path.isEmpty() ? std::nullopt : std::optional(path);
    }
    return QDir::fromNativeSeparators(loc_url);
}
