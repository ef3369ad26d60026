/*
 * Gathers the program's arguments as Qt strings and switches the output streams to binary; on
 * Windows the wide command line comes first, with the narrow argv as fallback.
 */
#include "plataforma.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <windows.h>
#endif

QStringList program_arguments(int argc, char *argv[])
{
    QStringList args;
#ifdef Q_OS_WIN
    if (argc == __argc && argv == __argv) {
        int count = 0;
        if (LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
            for (int i = 1; i < count; ++i)
                args << QString::fromWCharArray(wide[i]);
            // Freed only after the loop has copied each string out of the block.
            LocalFree(wide);
            return args;
        }
    }
#endif
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

void use_binary_standard_streams()
{
#ifdef Q_OS_WIN
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}
