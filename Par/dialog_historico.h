// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "armazem_documentos.h"
#include "historico.h"

#include <QDialog>
#include <QList>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The history of the window's group: each change of its rows, newest first, with when, who, from which computer
// and program, and the number and location before and after. "Só o documento atual" narrows it to the row the list
// had chosen.
class DialogHistorico : public QDialog
{
    Q_OBJECT

public:
    // `mudancas`: the history of the group's entity and year; the group's own are shown. `atual`: the list's current
    // row, if any.
    DialogHistorico(const GrupoDocumentos &grupo, const QList<MudancaHistorico> &mudancas,
                    const std::optional<LinhaDocumento> &atual, QWidget *parent = nullptr);

    QLabel *lbl_grupo = nullptr;
    QCheckBox *chk_documento = nullptr;
    QTableWidget *tabela = nullptr;
    QLabel *lbl_total = nullptr;
    QPushButton *btn_fechar = nullptr;

private:
    void mostrar();

    QList<MudancaHistorico> do_grupo_;
    std::optional<LinhaDocumento> atual_;
};
