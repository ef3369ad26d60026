// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The text rules both programs share. Blanks are Unicode white space (a no-break space included), upper case
// is Unicode upper-casing, and digits are the Unicode decimal digits of any script, each standing for its value.

// The text without white space at either end.
QString trimmed_text(QStringView text);

// The text in Unicode upper case.
QString upper_text(QStringView text);

// Trimmed, then upper case: how entity codes are taken from what people type.
QString code_text(QStringView text);

// The number of characters (code points), as people count them.
qsizetype character_count(QStringView text);

// True for a non-empty text made only of decimal digits.
bool is_decimal_number(QStringView text);

// The decimal digits of the text, in order, written as ASCII digits; every other character is dropped.
QString decimal_digits_of(QStringView text);

// The value of a non-empty text made only of decimal digits (leading zeros allowed); nothing when the text holds
// anything else or the value does not fit a 64-bit integer.
std::optional<qint64> decimal_value(QStringView text);

// The value in decimal with at least two digits, zero-padded: 3 gives 03.
QString two_digits(qint64 value);
