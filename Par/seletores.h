// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QStringList>

#include <optional>

class QComboBox;
class QLabel;
class QWidget;

// The window's selectors of year, month and journal, and what they list.

// A selector of fixed width showing up to ten items at a time.
QComboBox *selector(QWidget *parent, int width, const QStringList &items);
// 00 to `last`, two digits each.
QStringList two_digit_items(int last);
// A label whose mnemonic (Alt and the underlined letter) moves the focus to `buddy`.
QLabel *etiqueta(const QString &text, QWidget *buddy, QWidget *parent);

// Makes the item with exactly this text current, when there is one.
void select_text(QComboBox *combo, const QString &text);
// Decimal texts in the order of their values (no sign, and leading zeros only to a fixed width).
bool value_before(const QString &a, const QString &b);
// Puts an item with the text into the list where its value falls, unless one is there; its index. Nothing is read
// for the change.
int ensure_item(QComboBox *combo, const QString &text);

// The years the year selector lists for an entity: the usual ones, and every year for which the entity has a
// database, whatever the importer read, in the order of their values.
QStringList anos_da_entidade(const QString &codigo, const QStringList &usuais);

// Today, as the window takes it for the selectors' first start; tests fix it (an invalid date: none at all).
QDate hoje_do_folhario();
void set_hoje_para_testes(std::optional<QDate> dia);
