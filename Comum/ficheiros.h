#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// Replaces the file's content as a whole: the new bytes go to a temporary file in the same folder, which then
// takes the old file's place, so a crash part-way or a reader in the other program sees the old file or the new
// one, never a mix. A replacement refused because another program holds the file open for a moment is tried
// again for a few seconds. Throws FalhaArmazem with the system's reason on failure.
void write_file_atomically(const QString &path, const QByteArray &bytes);

// The whole file, or nothing when it does not exist or cannot be read.
std::optional<QByteArray> read_whole_file(const QString &path);

// The files' JSON form: 4-space indents, CR LF line breaks, characters outside ASCII written as themselves,
// an empty array or object as [] or {}, and no line break after the last line.
QByteArray json_text(const nlohmann::ordered_json &value);

// Parses a JSON file's bytes, which must be strict UTF-8 without a byte-order mark; nothing when they are not
// (a zero-byte file included).
std::optional<nlohmann::ordered_json> parse_json_file_bytes(const QByteArray &bytes);
