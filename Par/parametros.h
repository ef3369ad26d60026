#pragma once

#include <QStringList>

#include <optional>

// The start parameters on the manager's command line (after the program's name): code, name, year, month,
// journal, document number. Nothing (a normal start) without arguments or when the code, trimmed and in upper
// case, is not exactly 3 characters long. Otherwise [code, trimmed name] and the next four arguments as given.
std::optional<QStringList> build_start_params_from_argv(const QStringList &args);

// A parameter's integer value: surrounding blanks and a leading sign allowed. Throws std::runtime_error.
qint64 parameter_integer(const QString &text);
