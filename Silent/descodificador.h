#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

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

private:
    void decode_utf8(const QByteArray &bytes, bool final, QString &out);
    void decode_cp1252(const QByteArray &bytes, QString &out);
    [[noreturn]] void refuse(unsigned char byte, qint64 position, const char *why) const;

    QIODevice &file;
    Codificacao codificacao;
    qint64 offset = 0;  // file position of the block being decoded
    QByteArray pending; // the start of a UTF-8 sequence that the previous block cut
    bool ended = false;
};
