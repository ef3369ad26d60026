// SPDX-License-Identifier: GPL-3.0-or-later
#include "dobragem.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// The code points folded from a table: past them, a text is folded through QString.
constexpr char32_t fim_da_tabela = 0x370;

// One code point folded: at most a few bytes of UTF-8 (a combining mark gives nothing).
struct Dobrado
{
    char bytes[8] = {};
    unsigned char size = 0;
    bool fits = true;
};

// Each code point below fim_da_tabela folded, from the same rule as dobrar(), made once: the fast path and the
// slow one can never disagree.
const std::array<Dobrado, fim_da_tabela> &tabela()
{
    static const std::array<Dobrado, fim_da_tabela> folded = [] {
        std::array<Dobrado, fim_da_tabela> t{};
        for (char32_t cp = 0; cp < fim_da_tabela; ++cp) {
            const QByteArray bytes = dobrar(QString::fromUcs4(&cp, 1));
            if (bytes.size() > static_cast<qsizetype>(sizeof(t[cp].bytes))) {
                t[cp].fits = false;
                continue;
            }
            std::copy(bytes.cbegin(), bytes.cend(), t[cp].bytes);
            t[cp].size = static_cast<unsigned char>(bytes.size());
        }
        return t;
    }();
    return folded;
}

// Folds UTF-8 into `out` through the table; false when the text holds anything past it (or is not UTF-8).
bool fold_with_table(const unsigned char *text, qsizetype size, std::vector<char> &out, qsizetype &length)
{
    const auto &t = tabela();
    if (out.size() < static_cast<size_t>(size) * 4)
        out.resize(static_cast<size_t>(size) * 4 + 64);
    char *to = out.data();
    for (qsizetype i = 0; i < size;) {
        // Eight bytes of ASCII at a time (most of a register is ASCII): upper-case letters get their 0x20 bit.
        if (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, text + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                const std::uint64_t at_least_a = word + 0x3F3F3F3F3F3F3F3FULL; // high bit set from 'A' up
                const std::uint64_t past_z = word + 0x2525252525252525ULL;     // high bit set past 'Z'
                const std::uint64_t upper = at_least_a & ~past_z & 0x8080808080808080ULL;
                word |= upper >> 2;
                std::memcpy(to, &word, 8);
                to += 8;
                i += 8;
                continue;
            }
        }
        const unsigned char b = text[i];
        if (b < 0x80) {
            *to++ = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
            ++i;
            continue;
        }
        // Two bytes cover everything up to U+07FF, and so the whole table.
        if ((b & 0xE0) != 0xC0 || i + 1 >= size || (text[i + 1] & 0xC0) != 0x80)
            return false;
        const char32_t cp = (char32_t(b & 0x1F) << 6) | (text[i + 1] & 0x3F);
        if (cp >= fim_da_tabela || !t[cp].fits)
            return false;
        for (unsigned char k = 0; k < t[cp].size; ++k)
            *to++ = t[cp].bytes[k];
        i += 2;
    }
    length = to - out.data();
    return true;
}

} // namespace

QByteArray dobrar(QStringView texto)
{
    const QString decomposed = texto.toString().normalized(QString::NormalizationForm_D);
    QString sem_marcas;
    sem_marcas.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            sem_marcas.append(c);
    }
    return sem_marcas.toCaseFolded().toUtf8();
}

PartePorDobrar::PartePorDobrar(QStringView parte)
    : dobrada_(dobrar(parte)), procura_(dobrada_.constData(), dobrada_.constData() + dobrada_.size())
{
}

bool PartePorDobrar::contida_em(const char *utf8, qsizetype size) const
{
    if (dobrada_.isEmpty())
        return true;
    qsizetype length = 0;
    const char *begin = nullptr;
    const char *end = nullptr;
    QByteArray slow;
    if (fold_with_table(reinterpret_cast<const unsigned char *>(utf8), size, folded_, length)) {
        begin = folded_.data();
        end = begin + length;
    } else {
        slow = dobrar(QString::fromUtf8(utf8, size));
        begin = slow.constData();
        end = begin + slow.size();
    }
    return std::search(begin, end, procura_) != end;
}
