// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// A record as the debug lines show it: a list of quoted fields in square brackets, separated by ", ". A field is
// in single quotes, or in double quotes when it holds a single quote and no double quote; backslashes, the
// enclosing quote, tabs, line breaks and every other non-printable character are written as escapes
// (\t \n \r \\ \' \xhh \uhhhh \Uhhhhhhhh), so a byte-order mark shows as \ufeff and a no-break space as \xa0.
QString repr_registo(const QStringList &fields);

// One field as above, with its quotes.
QString repr_campo(const QString &field);
