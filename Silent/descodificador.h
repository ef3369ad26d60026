// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <optional>
#include <stdexcept>

// A failure while reading the CSV file: bytes its encoding refuses, or a field over the size limit.
class ErroLeitura : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class Codificacao { Utf8, Cp1252 };

// "utf-8" or "cp1252", as the debug lines name them.
const char *nome_codificacao(Codificacao codificacao);

// Where the first byte above 0x7F stands in a file, and why UTF-8 refuses the sequence it opens (empty when the
// sequence is valid UTF-8).
struct PrimeiroByteAlto
{
    qint64 posicao = 0;
    QString falha_utf8;
};

// Reads the file from its start to its first byte above 0x7F; nothing when it holds none. The file is left
// positioned anywhere. Throws ErroLeitura when the file cannot be read.
std::optional<PrimeiroByteAlto> primeiro_byte_alto(QIODevice &file);

// The text of a file, decoded strictly in blocks of 8192 bytes as it is read, so memory stays flat whatever the
// file's size. A block holding bytes the encoding refuses fails as a whole; a UTF-8 sequence cut by a block's
// end is completed from the next block. Nothing is dropped or translated: a byte-order mark stays as U+FEFF and
// line ends reach the reader as they are.
class TextoDescodificado
{
public:
    static constexpr qint64 bloco = 8192;

    TextoDescodificado(QIODevice &file, Codificacao codificacao);

    // Appends the next block's text to `out`; false once the file has ended. Throws ErroLeitura.
    bool next_block(QString &out);

    // Whether every byte decoded so far was below 0x80, so that the text read so far says nothing of the encoding.
    bool so_ascii() const { return ascii; }

private:
    void decode_utf8(const QByteArray &bytes, bool final, QString &out);
    void decode_cp1252(const QByteArray &bytes, QString &out);
    [[noreturn]] void refuse(unsigned char byte, qint64 position, const char *why) const;

    QIODevice &file;
    Codificacao codificacao;
    qint64 offset = 0;  // file position of the block being decoded
    QByteArray pending; // the start of a UTF-8 sequence that the previous block cut
    bool ended = false;
    bool ascii = true;
};
