#pragma once

#include "procura.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QWidget;

// The documents in the importer's own layout, so that the file can be imported again: no header, one record per
// document with seven fields (code, name, year, month, journal, number, location), UTF-8 without a byte-order
// mark, CR LF after every record; a field holding a comma, a double quote or a line break is quoted, its double
// quotes doubled.
QByteArray csv_documentos(const QString &codigo, const QString &nome, const QList<DocumentoEncontrado> &docs);

// Asks where to save the entity's documents of one year (all months and journals), then reads and writes them
// in one go; the file appears whole or not at all. Every failure is shown in an "Erro" box with its reason.
void exportar_documentos(QWidget *parent, const QString &codigo, const QString &nome, const QString &exercicio);

// Asks where to save the documents given (offering `sugestao` as the file's name) and writes them in the importer's
// layout, whole or not at all; says how many went where, or why none did.
void gravar_documentos_csv(QWidget *parent, const QString &codigo, const QString &nome,
                           const QList<DocumentoEncontrado> &docs, const QString &sugestao);
