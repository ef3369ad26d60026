// SPDX-License-Identifier: GPL-3.0-or-later
#include "seletores.h"

#include "arquivo_atual.h"
#include "texto.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>

// Builds the combo boxes and labels of the period selectors and keeps their decimal texts in value
// order. value_before is the shared ordering: ensure_item places a new item by it, and
// anos_da_entidade sorts by it the years merged from the caller's list and the store.
// hoje_do_folhario returns the date set_hoje_para_testes left, if one is set.
QComboBox *selector(QWidget *parent, int width, const QStringList &items)
{
    auto *combo = new QComboBox(parent);
    combo->setFixedWidth(width);
    combo->setMaxVisibleItems(10);
    combo->addItems(items);
    return combo;
}

QStringList two_digit_items(int last)
{
    QStringList items;
    for (int i = 0; i <= last; ++i)
        items << two_digits(i);
    return items;
}

QLabel *etiqueta(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

void select_text(QComboBox *combo, const QString &text)
{
    if (const int index = combo->findText(text); index >= 0)
        combo->setCurrentIndex(index);
}

bool value_before(const QString &a, const QString &b)
{
    // Padding the shorter text with zeros makes text order follow value: "9" against "10" compares
    // "09" with "10".
    const QString x = a.size() < b.size() ? QString(b.size() - a.size(), u'0') + a : a;
    const QString y = b.size() < a.size() ? QString(a.size() - b.size(), u'0') + b : b;
    // Equal values fall back on length, so "1" precedes "01" and only identical texts tie, as
    // std::sort needs.
    return x != y ? x < y : a.size() < b.size();
}

int ensure_item(QComboBox *combo, const QString &text)
{
    if (const int index = combo->findText(text); index >= 0)
        return index;
    // The scan relies on a list already in value order: "2021" stops at "2022" and goes in before
    // it.
    int at = 0;
    while (at < combo->count() && value_before(combo->itemText(at), text))
        ++at;
    // An insertion into an empty list or above the current item moves the current index, which
    // would emit a change signal.
    const QSignalBlocker blocker(combo);
    combo->insertItem(at, text);
    return at;
}

QStringList anos_da_entidade(const QString &codigo, const QStringList &usuais)
{
    QStringList anos = usuais;
    try {
        for (const QString &ano : arquivo_atual().anos_com_documentos(codigo)) {
            if (!anos.contains(ano))
                anos << ano;
        }
    } catch (const std::exception &) {
        // A code that names no file, or a folder that cannot be listed: the usual years; opening the group says
        // what is wrong.
    }
    std::sort(anos.begin(), anos.end(), value_before);
    return anos;
}

namespace {

std::optional<QDate> &hoje_fixado()
{
    static std::optional<QDate> dia;
    return dia;
}

} // namespace

QDate hoje_do_folhario()
{
    // An invalid date still counts as fixed; only std::nullopt brings back the system date.
    return hoje_fixado() ? *hoje_fixado() : QDate::currentDate();
}

void set_hoje_para_testes(std::optional<QDate> dia)
{
    hoje_fixado() = dia;
}
