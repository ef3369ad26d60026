// SPDX-License-Identifier: GPL-3.0-or-later
#include "plataforma.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>

// before windows.h, which would bring the old sockets' header
#include <winsock2.h>

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>
#endif

#ifdef Q_OS_WIN
namespace {

// Whether argv is the process's own narrow command line (the C runtime may hand main a copy of it).
bool is_process_argv(int argc, char *argv[])
{
    if (argc != __argc || !__argv)
        return false;
    for (int i = 0; i < argc; ++i) {
        if (!argv[i] || !__argv[i] || std::strcmp(argv[i], __argv[i]) != 0)
            return false;
    }
    return true;
}

} // namespace
#endif

QStringList program_arguments(int argc, char *argv[])
{
    QStringList args;
#ifdef Q_OS_WIN
    if (is_process_argv(argc, argv)) {
        int count = 0;
        if (LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
            for (int i = 1; i < count; ++i)
                args << QString::fromWCharArray(wide[i]);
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

QString nome_utilizador()
{
#ifdef Q_OS_WIN
    wchar_t nome[257];
    DWORD tamanho = sizeof nome / sizeof nome[0];
    if (GetUserNameW(nome, &tamanho) && tamanho > 0)
        return QString::fromWCharArray(nome, static_cast<qsizetype>(tamanho) - 1);
    return qEnvironmentVariable("USERNAME");
#else
    // The account the process runs as, which no variable of the environment can change.
    if (const passwd *conta = ::getpwuid(::geteuid()); conta && conta->pw_name)
        return QString::fromLocal8Bit(conta->pw_name);
    return qEnvironmentVariable("USER");
#endif
}

bool processo_ativo(qint64 pid)
{
    if (pid <= 0)
        return false;
#ifdef Q_OS_WIN
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    // Permission refused still means someone runs under that id.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

void escrever_texto(std::FILE *fluxo, const QString &texto)
{
#ifdef Q_OS_WIN
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fluxo)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode)) {
        std::fflush(fluxo);
        const std::wstring wide = texto.toStdWString();
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
#endif
    const QByteArray bytes = texto.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), fluxo);
}

void largar_consola_propria()
{
#ifdef Q_OS_WIN
    DWORD processes[2] = {};
    // Only this program is attached: the console was made for it, and nobody else reads it.
    if (GetConsoleWindow() && GetConsoleProcessList(processes, 2) == 1)
        FreeConsole();
#endif
}

bool esperar_socket(qintptr socket, bool escrita, int ms)
{
#ifdef Q_OS_WIN
    WSAPOLLFD alvo{};
    alvo.fd = static_cast<SOCKET>(socket);
    alvo.events = escrita ? POLLWRNORM : POLLRDNORM;
    return WSAPoll(&alvo, 1, ms) != 0;
#else
    pollfd alvo{};
    alvo.fd = static_cast<int>(socket);
    alvo.events = escrita ? POLLOUT : POLLIN;
    int pronto = 0;
    do {
        pronto = ::poll(&alvo, 1, ms);
    } while (pronto < 0 && errno == EINTR);
    return pronto != 0;
#endif
}
