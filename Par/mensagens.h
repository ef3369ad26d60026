// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "armazem_documentos.h"
#include "reposicao.h"

#include <QString>

#include <exception>

class QWidget;

// What the window says when something could not be done. A failure of the store is told by its kind, in
// Portuguese, with the file concerned; the system's or the database engine's own text (often in English) is only a
// technical detail, shown in the box's details for whoever mends the cause.

// The failure's sentence and, on the next line, the file concerned.
QString motivo_falha(const std::exception &e);
// The system's or the database engine's own text; empty when the failure has none beyond its sentence.
QString detalhe_falha(const std::exception &e);
// A warning box titled `titulo`: `o_que`, a line break and the failure's sentence; its own text in the details.
void mostrar_falha(QWidget *parent, const QString &o_que, const std::exception &e,
                   const QString &titulo = QStringLiteral("Erro"));

// What the window says when a row it showed was changed by another program before the person's change reached
// it: the fixed sentence, then what the row holds now.
QString alterado_entretanto(const Documento &agora);

// At the window's start, before anything is read from the folder: what a restore that did not finish left, in a
// box. False when the window must not open (the data folder is missing because of it).
bool avisar_reposicao(QWidget *parent, const ReposicaoInterrompida &reposicao);
