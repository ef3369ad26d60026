// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "armazem_documentos.h"
#include "historico.h"

#include <QDialog>
#include <QList>

#include <optional>

class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;

// The history of the window's group, one line per operation (one save, one deletion, one import run, one undo),
// newest first, with when, who, from which computer and program; an operation of several rows says what it did in
// all and opens to its rows, each with its number and location before and after. It shows the whole journal, the
// row the list had chosen ("este registo": the lines of its id), or every line of that row's number, whichever row
// carried it (a number deleted and filed again is one story to the person who filed it).
class DialogHistorico : public QDialog
{
    Q_OBJECT

public:
    // `mudancas`: the history of the group's entity and year, oldest first; the group's own are shown. `atual`: the
    // list's current row, if any.
    DialogHistorico(const GrupoDocumentos &grupo, const QList<MudancaHistorico> &mudancas,
                    const std::optional<LinhaDocumento> &atual, QWidget *parent = nullptr);

    QLabel *lbl_grupo = nullptr;
    QRadioButton *rad_diario = nullptr;
    QRadioButton *rad_registo = nullptr;
    QRadioButton *rad_numero = nullptr;
    QTreeWidget *arvore = nullptr;
    QLabel *lbl_total = nullptr;
    QPushButton *btn_fechar = nullptr;

private:
    void setup_ui(const GrupoDocumentos &grupo);
    void mostrar();

    // The group's lines, oldest first.
    QList<MudancaHistorico> do_grupo_;
    std::optional<LinhaDocumento> atual_;
};
