// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "historico.h"
#include "procura.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The documents in the importer's own layout, so that the file can be imported again: no header, one record per
// document with seven fields (code, name, year, month, journal, number, location), UTF-8 without a byte-order
// mark, CR LF after every record; a field holding a comma, a double quote or a line break is quoted, its double
// quotes doubled.
QByteArray csv_documentos(const QString &codigo, const QString &nome, const QList<DocumentoEncontrado> &docs);

// The history's changes in the same dialect, after a header line naming the columns: operacao, quando, utilizador,
// computador, programa, acao, entidade, exercicio, mes, diario, id, numero_antes, local_antes, numero_depois,
// local_depois, then a registry entry's nome_antes and nome_depois, then what the server vouches for: sessao_servidor
// and endereco (empty on files). A value that is not there is an empty field.
// The header line, and one change's line, each with its CR LF.
QByteArray csv_cabecalho_historico();
QByteArray csv_linha_historico(const MudancaHistorico &mudanca);
