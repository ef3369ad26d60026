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
    write_file_atomically(path, bytes, {});
}

bool write_file_atomically(const QString &path, const QByteArray &bytes, const std::function<bool()> &ainda_pode)
{
    // QSaveFile would replace the link's target, wherever it is.
    if (QFileInfo(path).isSymbolicLink())
        throw FalhaArmazem(TipoFalha::LigacaoSimbolica, path, QFileInfo(path).symLinkTarget().toStdString());
    const QDeadlineTimer deadline(replace_retry_ms);
    for (;;) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
            throw FalhaArmazem(TipoFalha::Outra, path, file.errorString().toStdString());
        // Asked after the slow part (the bytes on their way to a share), so that only the rename follows.
        if (ainda_pode && !ainda_pode()) {
            file.cancelWriting();
            return false;
        }
        if (file.commit())
            return true;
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

namespace {

// Follows a parse only to learn whether one whole JSON value stands at the start of the bytes.
struct SoValida
{
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(nlohmann::ordered_json::number_integer_t) { return true; }
    bool number_unsigned(nlohmann::ordered_json::number_unsigned_t) { return true; }
    bool number_float(nlohmann::ordered_json::number_float_t, const std::string &) { return true; }
    bool string(std::string &) { return true; }
    bool binary(nlohmann::ordered_json::binary_t &) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(std::string &) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }
};

bool parece_utf16(const QByteArray &bytes)
{
    // A mark of either order, or the NUL bytes that UTF-16 puts beside every ASCII letter (JSON starts with one).
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ||
           (bytes.size() >= 2 && (bytes[0] == '\0' || bytes[1] == '\0'));
}

} // namespace

nlohmann::ordered_json ler_json_estrito(const QByteArray &bytes, const QString &ficheiro)
{
    const qsizetype marca = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const QByteArray texto = bytes.mid(marca);
    if (parece_utf16(texto))
        throw ConteudoDanificado(ficheiro, DefeitoConteudo::Utf16, 0, "UTF-16 text");
    if (!is_strict_utf8(texto))
        throw ConteudoDanificado(ficheiro, DefeitoConteudo::NaoUtf8, 0, "not UTF-8");
    try {
        return nlohmann::ordered_json::parse(texto.begin(), texto.end());
    } catch (const nlohmann::ordered_json::parse_error &e) {
        // The parser stops past the last byte when the text ends part-way; a whole value followed by something
        // else is told apart by reading only the first value.
        const qint64 onde = static_cast<qint64>(e.byte) + marca;
        if (e.byte > static_cast<std::size_t>(texto.size()))
            throw ConteudoDanificado(ficheiro, DefeitoConteudo::Incompleto, 0, e.what());
        SoValida so_valida;
        if (nlohmann::ordered_json::sax_parse(texto.begin(), texto.end(), &so_valida,
                                              nlohmann::ordered_json::input_format_t::json, /*strict=*/false))
            throw ConteudoDanificado(ficheiro, DefeitoConteudo::TextoDepois, onde, e.what());
        throw ConteudoDanificado(ficheiro, DefeitoConteudo::Sintaxe, onde, e.what());
    }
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
