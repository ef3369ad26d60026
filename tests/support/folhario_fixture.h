// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base_documentos.h"
#include "caminhos.h"
#include "cod_entidade_combo.h"
#include "data_dir.h"
#include "folhario.h"
#include "modal.h"
#include "registo_entidades.h"
#include "seletores.h"
#include "texto.h"

#include <QComboBox>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include "tabela_documentos.h"
#include <QTest>

#include <memory>

// The rows the table shows, as "number|location".
inline QStringList table_rows(const TabelaDocumentos *tabela)
{
    QStringList rows;
    for (int r = 0; r < tabela->rowCount(); ++r)
        rows << tabela->cell_text(r, 0) + '|' + tabela->cell_text(r, 1);
    return rows;
}

// The rows stored for a group, as "number|location", by number.
// The rows the results table shows, as "year|month|journal|number|location".
inline QStringList result_rows(const QTableView *tabela)
{
    QStringList rows;
    const QAbstractItemModel *model = tabela->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        rows << cells.join('|');
    }
    return rows;
}

inline QStringList stored_rows(const GrupoDocumentos &grupo)
{
    QStringList rows;
    for (const Documento &doc : open_entity_year_db(grupo.codigo, grupo.exercicio)->select_docs(grupo))
        rows << QString::number(doc.numero) + '|' + doc.loc_url;
    return rows;
}

inline void store_rows(const GrupoDocumentos &grupo, const QList<Documento> &docs)
{
    auto conn = open_entity_year_db(grupo.codigo, grupo.exercicio);
    for (const Documento &doc : docs)
        conn->insert_doc({grupo, doc.numero}, doc.loc_url);
}

inline bool db_exists(const QString &name)
{
    return QFileInfo::exists(BASES_DIR + '/' + name);
}

// The window's tests start on the lists' first year and month, whatever day they run (a test that needs today
// sets it).
inline const bool sem_dia_fixo = [] {
    set_hoje_para_testes(QDate());
    return true;
}();

// Shows the window and makes it the active one, so that focus moves as it does for a user.
inline std::unique_ptr<Folhario> open_window(const std::optional<QStringList> &params = std::nullopt)
{
    auto window = std::make_unique<Folhario>(params);
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the window did not become active");
    return window;
}

// Makes a window the active one again after a dialog over it closed: a desktop does it by itself, the offscreen
// platform does not.
inline void reactivate(QWidget *window)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        qWarning("the window did not become active again");
}

// Types into the code box as a user does: focus, then one key at a time.
inline void type_code(Folhario &w, const QString &text)
{
    w.cmb_cod()->setFocus();
    QTest::keyClicks(w.cmb_cod()->lineEdit(), text);
}

// What buttons show: their texts without the mnemonic marker ("&Novo" shows Novo, with N underlined).
inline QStringList shown_texts(const QList<QAbstractButton *> &buttons)
{
    QStringList texts;
    for (const QAbstractButton *button : buttons)
        texts << QString(button->text()).replace("&&", QChar(1)).remove('&').replace(QChar(1), '&');
    return texts;
}

// True when every button has a mnemonic (Alt and a letter) and no two share one.
inline bool distinct_mnemonics(const QList<QAbstractButton *> &buttons)
{
    QSet<QString> keys;
    for (const QAbstractButton *button : buttons) {
        const QKeySequence key = QKeySequence::mnemonic(button->text());
        if (key.isEmpty())
            return false;
        keys.insert(key.toString());
    }
    return keys.size() == buttons.size();
}

inline void clear_code(Folhario &w)
{
    w.cmb_cod()->setFocus();
    w.cmb_cod()->lineEdit()->selectAll();
    QTest::keyClick(w.cmb_cod()->lineEdit(), Qt::Key_Backspace);
}
