// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

// Replaces the file's content as a whole: the new bytes go to a temporary file in the same folder, which then
// takes the old file's place, so a crash part-way or a reader in the other program sees the old file or the new
// one, never a mix. A symbolic link at the path is refused (TipoFalha::LigacaoSimbolica), whether or not it
// leads anywhere: the store never writes through a link into a file it does not own. A replacement refused because
// another program holds the file open for a moment is tried again for a few seconds. Throws FalhaArmazem with the
// system's reason on failure.
void write_file_atomically(const QString &path, const QByteArray &bytes);

// The same, for a writer that must still hold something (a lock) when the file is replaced: `ainda_pode` is asked
// once the new bytes are written, right before each attempt to put them in place, and when it says no, nothing is
// replaced and the result is false.
bool write_file_atomically(const QString &path, const QByteArray &bytes, const std::function<bool()> &ainda_pode);

// The whole file, or nothing when it does not exist or cannot be read.
std::optional<QByteArray> read_whole_file(const QString &path);

// Whether anything at all stands at the path: a file, a folder, a pipe, or a link, even one that leads nowhere
// (to a share that is offline).
bool ha_entrada(const QString &path);

// The whole file, or nothing when nothing stands at the path. Anything there that cannot be read as a file throws
// FalhaArmazem: a link that leads nowhere (TipoFalha::LigacaoSimbolica), a folder, a pipe, a file without permission
// (TipoFalha::Ilegivel). Whoever means to replace it must not take it for an empty one. A pipe is never opened, so
// nothing waits on it.
std::optional<QByteArray> read_existing_file(const QString &path);

// True when the bytes are strict UTF-8: no overlong form, no encoded surrogate, nothing beyond U+10FFFF and no
// sequence cut short.
bool is_strict_utf8(const QByteArray &bytes);

// The files' JSON form: 4-space indents, CR LF line breaks, characters outside ASCII written as themselves,
// an empty array or object as [] or {}, and no line break after the last line.
QByteArray json_text(const nlohmann::ordered_json &value);

// Parses a JSON file's bytes strictly: UTF-8 (a byte-order mark at the start is passed over, as editors write
// one), one JSON value and nothing after it but blanks. Throws ConteudoDanificado, naming `ficheiro`, with what is
// wrong; a zero-byte file included (Incompleto), which the caller may take for empty before calling.
nlohmann::ordered_json ler_json_estrito(const QByteArray &bytes, const QString &ficheiro);

// Parses a JSON file's bytes, which must be strict UTF-8 without a byte-order mark; nothing when they are not
// (a zero-byte file included).
std::optional<nlohmann::ordered_json> parse_json_file_bytes(const QByteArray &bytes);
