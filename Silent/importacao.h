// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base_documentos.h"
#include "descodificador.h"
#include "leitor_csv.h"
#include "observador_importacao.h"

#include <QFile>
#include <QString>

#include <map>
#include <memory>
#include <optional>

// An open CSV file with the encoding that accepted its start, positioned at its beginning.
struct CsvAberto
{
    std::unique_ptr<QFile> file;
    std::unique_ptr<TextoDescodificado> texto;
    std::unique_ptr<LeitorCsv> leitor;
};

// Opens the file in the first encoding, utf-8 then cp1252, in which its first record reads; nothing when neither
// does (`why` then holds the last reason).
std::optional<CsvAberto> try_open_csv(const QString &path, bool debug, QString *why = nullptr);

// A field as the import uses it: byte-order marks and double quotes removed, then the blanks at both ends.
QString clean(const QString &field);

// Merges the CSV file into the register: every valid record inserted, or its location updated when the file
// brings a different, non-empty one; each change committed at once; new entity codes registered at the end.
// Bad records are skipped. Every outcome, the registry write's included, is told to `observador`, which may
// stop the run between records. Throws ErroLeitura when the file cannot be read in either encoding, or when
// reading fails part-way (what was stored before stays stored, and the new entities are still registered).
void process_csv(const QString &path, bool debug, ObservadorImportacao &observador);
