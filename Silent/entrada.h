// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The importer's command line: "--debug" anywhere (its first occurrence is taken out), then either
// "--batch FILE" (any letter case) or a FILE that does not begin with "-". Anything else gives no candidate.
struct Argumentos
{
    bool debug = false;
    std::optional<QString> candidato;
    bool lote = false; // "--batch" was given: no dialog, whatever becomes of the file
};
Argumentos read_arguments(QStringList args);

// The file to import: the candidate where it stands, or else beside the program; nothing when neither exists.
std::optional<QString> find_batch_file(const QString &candidato);

// Imports the file without showing anything but the debug lines. Returns the exit status: 1 when reading failed
// or not one record of the file was valid (reason on standard error), 2 when a record or the registry write
// failed (a summary on standard error), 0 otherwise, also when some records were only skipped as invalid.
int run_batch(const QString &path, bool debug);

// Asks for a file, imports it behind a progress dialog that can cancel it, and reports the end in a message box:
// the counts, and the first failures when something was not stored. Needs an application object. Returns 0.
int run_interactive(bool debug);

// The whole program after the data paths are set: arguments, then batch or interactive mode.
int run_importer(int &argc, char **argv);
