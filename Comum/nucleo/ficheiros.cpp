// SPDX-License-Identifier: GPL-3.0-or-later
#include "ficheiros.h"

#include "falhas.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>

#include <stdexcept>

namespace {

// Windows refuses to replace a file while another program has it open, even just to read it (the other program
// of the pair, a virus scanner, a backup); such holds last a moment, so the replacement is tried again for a
// while. Elsewhere a reader never stands in the way, and a failed replacement would fail again.
#ifdef Q_OS_WIN
constexpr int replace_retry_ms = 3000;
#else
constexpr int replace_retry_ms = 0;
#endif

} // namespace

void write_file_atomically(const QString &path, const QByteArray &bytes)
{
    // QSaveFile would replace the link's target, wherever it is.
    if (QFileInfo(path).isSymbolicLink())
        throw FalhaArmazem(TipoFalha::LigacaoSimbolica, path, QFileInfo(path).symLinkTarget().toStdString());
    const QDeadlineTimer deadline(replace_retry_ms);
    for (;;) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw FalhaArmazem(TipoFalha::Outra, path, file.errorString().toStdString());
        if (file.commit())
            return;
        if (deadline.hasExpired())
            throw FalhaArmazem(TipoFalha::Outra, path, file.errorString().toStdString());
        QThread::msleep(25);
    }
}

std::optional<QByteArray> read_whole_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

bool ha_entrada(const QString &path)
{
    const QFileInfo entrada(path);
    return entrada.exists() || entrada.isSymLink();
}

std::optional<QByteArray> read_existing_file(const QString &path)
{
    if (!ha_entrada(path))
        return std::nullopt;
    const QFileInfo entrada(path);
    if (!entrada.exists())
        throw FalhaArmazem(TipoFalha::LigacaoSimbolica, path,
                           "a link to " + entrada.symLinkTarget().toStdString() + ", which cannot be reached");
    if (!entrada.isFile())
        throw FalhaArmazem(TipoFalha::Ilegivel, path, entrada.isDir() ? "a folder, not a file" : "not a regular file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FalhaArmazem(TipoFalha::Ilegivel, path, file.errorString().toStdString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FalhaArmazem(TipoFalha::Ilegivel, path, file.errorString().toStdString());
    return bytes;
}

bool is_strict_utf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder runs when its result is taken, and only then knows whether the bytes were valid.
    const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

QByteArray json_text(const nlohmann::ordered_json &value)
{
    const std::string text = value.dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // A raw line feed only ever stands between lines: inside strings it is written as \n.
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(text.size() + text.size() / 16));
    for (const char c : text) {
        if (c == '\n')
            bytes.append('\r');
        bytes.append(c);
    }
    return bytes;
}

std::optional<nlohmann::ordered_json> parse_json_file_bytes(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    if (!is_strict_utf8(bytes))
        return std::nullopt;
    auto value = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}
