#pragma once

#include <QStringList>

// What differs between operating systems at a program's start, kept in one place.

// The arguments after the program's name, as typed. On Windows they come from the wide command line, so a file or
// entity name outside the ANSI code page arrives whole; an argv that is not the process's own (a test's) is taken
// as given.
QStringList program_arguments(int argc, char *argv[]);

// Standard output and error written byte for byte: on Windows they would otherwise turn each line feed into CR LF.
void use_binary_standard_streams();

// Whether a process with this id runs on this machine.
bool processo_ativo(qint64 pid);
