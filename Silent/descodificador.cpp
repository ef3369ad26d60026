// SPDX-License-Identifier: GPL-3.0-or-later
#include "descodificador.h"

#include <algorithm>
#include <array>

namespace {

// Code page 1252 from 0x80 to 0x9F; 0 marks the five bytes it leaves undefined. Every other byte stands for the
// code point of the same value.
constexpr std::array<char16_t, 32> cp1252_80_9f = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Length of the UTF-8 sequence a lead byte opens, 0 for a byte that cannot open one.
int sequence_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only open overlong forms of values below 0x80.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    // Continuation bytes (0x80 to 0xBF), 0xC0, 0xC1 and everything from 0xF5 up end here.
    return 0;
}

// Whether the second byte of a sequence is allowed after its lead: this rules out overlong forms, surrogates
// and code points beyond U+10FFFF.
bool second_byte_ok(unsigned char lead, unsigned char second)
{
    switch (lead) {
    // 0xE0 0x80 would spell a value under 0x800, which two bytes already hold, so the range starts
    // at 0xA0.
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    // 0xED 0xA0 would begin U+D800, the first surrogate, so the range stops at 0x9F.
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return second >= 0x80 && second <= 0xBF;
    }
}

QString refusal(unsigned char byte, qint64 position, Codificacao codificacao, const char *why)
{
    return QStringLiteral("o byte 0x%1 na posição %2 não é %3 válido (%4)")
        .arg(byte, 2, 16, QLatin1Char('0'))
        .arg(position)
        .arg(QLatin1String(nome_codificacao(codificacao)), QString::fromUtf8(why));
}

// Why UTF-8 refuses the sequence that `bytes` opens (its lead byte and up to three more, fewer only at the end of
// the file); nothing when it is valid.
const char *utf8_fault(const QByteArray &bytes)
{
    // The sequence must hold at least its lead byte; this is read before any check of the size.
    const auto lead = static_cast<unsigned char>(bytes[0]);
    const int length = sequence_length(lead);
    if (length == 0)
        return "byte inicial inválido";
    for (int k = 1; k < length; ++k) {
        if (k >= bytes.size())
            return "sequência incompleta no fim do ficheiro";
        const auto next = static_cast<unsigned char>(bytes[k]);
        // Only the second byte has a range that depends on the lead; later ones need just the top
        // bits 10.
        if (k == 1 ? !second_byte_ok(lead, next) : (next & 0xC0) != 0x80)
            return "sequência inválida";
    }
    return nullptr;
}

} // namespace

std::optional<PrimeiroByteAlto> primeiro_byte_alto(QIODevice &file)
{
    constexpr qint64 pedaco = 65536;
    if (!file.seek(0))
        throw ErroLeitura(file.errorString().toStdString());
    qint64 start = 0;
    for (;;) {
        const QByteArray bytes = file.read(pedaco);
        // An empty read means either the end or a failure, and only atEnd() tells them apart;
        // without the check a read error would pass for a file with no high byte.
        if (bytes.isEmpty()) {
            if (!file.atEnd())
                throw ErroLeitura(file.errorString().toStdString());
            return std::nullopt;
        }
        const auto high = std::find_if(bytes.begin(), bytes.end(), [](char b) { return (b & 0x80) != 0; });
        if (high == bytes.end()) {
            start += bytes.size();
            continue;
        }
        const qsizetype at = high - bytes.begin();
        // Near the end of a chunk mid() gives fewer than four bytes, so the rest is read from the
        // file. A high byte at index 65535 yields one byte here and up to three more from the next
        // read, which keeps a chunk boundary from looking like a cut sequence.
        QByteArray sequence = bytes.mid(at, 4);
        if (sequence.size() < 4)
            sequence += file.read(4 - sequence.size());
        // Positions count from zero over the whole file: index 10 of the second chunk is 65536 +
        // 10 = 65546.
        PrimeiroByteAlto result{start + at, {}};
        if (const char *why = utf8_fault(sequence))
            result.falha_utf8 = refusal(static_cast<unsigned char>(*high), result.posicao, Codificacao::Utf8, why);
        return result;
    }
}

const char *nome_codificacao(Codificacao codificacao)
{
    return codificacao == Codificacao::Utf8 ? "utf-8" : "cp1252";
}

TextoDescodificado::TextoDescodificado(QIODevice &file, Codificacao codificacao) : file(file), codificacao(codificacao)
{
}

void TextoDescodificado::refuse(unsigned char byte, qint64 position, const char *why) const
{
    throw ErroLeitura(refusal(byte, position, codificacao, why).toStdString());
}

// Each call reads one block and hands it to the decoder. True means the file had bytes, not that
// text was added: a block holding only the start of a sequence appends nothing yet.
bool TextoDescodificado::next_block(QString &out)
{
    if (ended)
        return false;
    const QByteArray bytes = file.read(bloco);
    if (bytes.isEmpty() && !file.atEnd())
        throw ErroLeitura(file.errorString().toStdString());
    // A short block is not taken as the last; only an empty read is. That extra round still
    // reaches the UTF-8 decoder, which then refuses a sequence left waiting in pending.
    const bool final = bytes.isEmpty();
    if (codificacao == Codificacao::Utf8)
        decode_utf8(bytes, final, out);
    else
        decode_cp1252(bytes, out);
    // Moved on only after decoding, since the decoders work out the positions in their messages
    // from where this block starts.
    offset += bytes.size();
    ended = final;
    return !final;
}

void TextoDescodificado::decode_cp1252(const QByteArray &bytes, QString &out)
{
    // Each byte gives exactly one UTF-16 unit, so the text is sized once and filled in place. On a
    // refusal it is cut back to this length, leaving the caller's earlier text as it was.
    const qsizetype start = out.size();
    out.resize(start + bytes.size());
    QChar *to = out.data() + start;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // 0xE9 stays U+00E9, while 0x80 goes through the table and becomes U+20AC.
        char16_t unit = byte;
        if (byte >= 0x80)
            ascii = false;
        if (byte >= 0x80 && byte <= 0x9F) {
            unit = cp1252_80_9f[byte - 0x80];
            if (unit == 0) {
                out.truncate(start);
                refuse(byte, offset + i, "indefinido nesta codificação");
            }
        }
        to[i] = QChar(unit);
    }
}

void TextoDescodificado::decode_utf8(const QByteArray &block, bool final, QString &out)
{
    const QByteArray bytes = pending.isEmpty() ? block : pending + block;
    // The joined bytes begin before this block when some were held over: with offset 8192 and one
    // pending byte, index 0 is file position 8191.
    const qint64 base = offset - pending.size();
    const qsizetype start = out.size();
    out.reserve(start + bytes.size());
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    const auto at = [&bytes](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < n) {
        const unsigned char lead = at(i);
        if (lead < 0x80) {
            out.append(QChar(lead));
            ++i;
            continue;
        }
        ascii = false;
        const int length = sequence_length(lead);
        if (length == 0) {
            out.truncate(start);
            refuse(lead, base + i, "byte inicial inválido");
        }
        // Check what the block holds of the sequence; a sequence cut by the block's end waits for the next one.
        for (int k = 1; k < length; ++k) {
            // With 0xE2 0x82 at the end of one block and 0xAC at the start of the next, both bytes
            // wait in pending and the text before them stays in the output.
            if (i + k >= n) {
                if (final) {
                    out.truncate(start);
                    refuse(lead, base + i, "sequência incompleta no fim do ficheiro");
                }
                pending = bytes.mid(i);
                return;
            }
            // Bytes at hand are checked before the missing ones are waited for, so pending only
            // holds a valid beginning, three bytes at most.
            const unsigned char next = at(i + k);
            if (k == 1 ? !second_byte_ok(lead, next) : (next & 0xC0) != 0x80) {
                out.truncate(start);
                refuse(lead, base + i, "sequência inválida");
            }
        }
        // The shift leaves the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. 0xE2 0x82 0xAC gives 0x2, then 0x82, then 0x20AC.
        char32_t cp = lead & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            cp = (cp << 6) | (at(i + k) & 0x3F);
        // A QChar holds 16 bits, so higher code points take a surrogate pair: U+1F600 becomes
        // 0xD83D 0xDE00.
        if (cp < 0x10000) {
            out.append(QChar(static_cast<char16_t>(cp)));
        } else {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        }
        i += length;
    }
    // Reached only when all the bytes were consumed; the cut-sequence path returns earlier to keep
    // what it stored.
    pending.clear();
}
