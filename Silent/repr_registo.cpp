// SPDX-License-Identifier: GPL-3.0-or-later
#include "repr_registo.h"

namespace {

// Printable as itself: everything but controls, format characters, surrogates, private use, unassigned code
// points and separators, the ASCII space excepted.
bool printable(char32_t cp)
{
    // The ASCII space is itself a Separator_Space, so it must pass before the switch, which
    // refuses that category and with it the no-break space.
    if (cp == U' ')
        return true;
    switch (QChar::category(cp)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Separator_Space:
        return false;
    default:
        return true;
    }
}

void append_escape(QString &out, char32_t cp)
{
    if (cp < 0x100)
        out += QStringLiteral("\\x%1").arg(static_cast<uint>(cp), 2, 16, QLatin1Char('0'));
    else if (cp < 0x10000)
        out += QStringLiteral("\\u%1").arg(static_cast<uint>(cp), 4, 16, QLatin1Char('0'));
    else
        out += QStringLiteral("\\U%1").arg(static_cast<uint>(cp), 8, 16, QLatin1Char('0'));
}

} // namespace

QString repr_campo(const QString &field)
{
    // When the field holds both kinds of quote, single quotes enclose it and those inside are
    // escaped.
    const QChar quote = field.contains(u'\'') && !field.contains(u'"') ? u'"' : u'\'';
    QString out;
    out.reserve(field.size() + 2);
    out += quote;
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field[i];
        char32_t cp = c.unicode();
        if (c.isHighSurrogate() && i + 1 < field.size() && field[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, field[i + 1]);
            ++i;
        }
        // Both characters are printable, so they have to be caught before the printable() test;
        // the other kind of quote goes out as it is.
        if (cp == quote.unicode() || cp == U'\\') {
            out += u'\\';
            out += QChar(static_cast<char16_t>(cp));
        } else if (cp == U'\t') {
            out += QStringLiteral("\\t");
        } else if (cp == U'\n') {
            out += QStringLiteral("\\n");
        } else if (cp == U'\r') {
            out += QStringLiteral("\\r");
        } else if (!printable(cp)) {
            append_escape(out, cp);
        } else if (cp >= 0x10000) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(static_cast<char16_t>(cp));
        }
    }
    out += quote;
    return out;
}

QString repr_registo(const QStringList &fields)
{
    QString out(u'[');
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += QStringLiteral(", ");
        out += repr_campo(fields[i]);
    }
    out += u']';
    return out;
}
