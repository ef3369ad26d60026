// SPDX-License-Identifier: GPL-3.0-or-later
#include "texto.h"

#include <limits>

namespace {

// Calls visit(code point) for each code point; an unpaired surrogate is passed as itself.
template <class Visit> bool each_code_point(QStringView text, Visit visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        // The bound is tested before text[i + 1] is read, so a high surrogate ending the text goes
        // out alone. The pair D83D DE00 becomes 1F600, and the extra ++i skips its second half.
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        // A visitor returning false ends the walk and makes the result false; an empty text gives
        // true without a visit.
        if (!visit(cp))
            return false;
    }
    return true;
}

} // namespace

QString trimmed_text(QStringView text)
{
    return text.trimmed().toString();
}

QString upper_text(QStringView text)
{
    return text.toString().toUpper();
}

QString code_text(QStringView text)
{
    return upper_text(text.trimmed());
}

qsizetype character_count(QStringView text)
{
    qsizetype count = 0;
    each_code_point(text, [&count](char32_t) {
        ++count;
        return true;
    });
    return count;
}

bool is_decimal_number(QStringView text)
{
    // Emptiness is tested apart because the walk over an empty text succeeds.
    return !text.isEmpty() && each_code_point(text, [](char32_t cp) { return QChar::isDigit(cp); });
}

QString decimal_digits_of(QStringView text)
{
    QString digits;
    each_code_point(text, [&digits](char32_t cp) {
        if (QChar::isDigit(cp))
            digits.append(QChar(u'0' + QChar::digitValue(cp)));
        return true;
    });
    return digits;
}

std::optional<qint64> decimal_value(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    const bool ok = each_code_point(text, [&value](char32_t cp) {
        if (!QChar::isDigit(cp))
            return false;
        const int digit = QChar::digitValue(cp);
        // Tested before multiplying, since signed overflow is undefined. With digit 7 the value
        // may reach 922337203685477580, giving exactly the maximum; with digit 8 the limit drops
        // to 922337203685477579, so 9223372036854775808 is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
        return true;
    });
    if (!ok)
        return std::nullopt;
    return value;
}

QString two_digits(qint64 value)
{
    // Two is a minimum width: 123 stays 123.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}
