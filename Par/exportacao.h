// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "formato_csv.h"
#include "arquivo.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QWidget;

// Asks where to save the entity's documents of one year (all months and journals), then reads and writes them
// in one go; the file appears whole or not at all. Every failure is shown in an "Erro" box with its reason.
void exportar_documentos(QWidget *parent, const QString &codigo, const QString &nome, const QString &exercicio);

// Asks where to save the documents given (offering `sugestao` as the file's name) and writes them in the importer's
// layout, whole or not at all; says how many went where, or why none did.
void gravar_documentos_csv(QWidget *parent, const QString &codigo, const QString &nome,
                           const QList<DocumentoEncontrado> &docs, const QString &sugestao);
