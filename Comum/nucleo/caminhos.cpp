// SPDX-License-Identifier: GPL-3.0-or-later
#include "caminhos.h"

#include "falhas.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

// Derives the data paths from the running executable's location and keeps them in globals. At
// start, init_data_paths() fills them, lets an interrupted restore be settled, and only then
// creates the folders. The globals are empty until set_data_paths() runs, so nothing may use them
// earlier.
QString app_dir;
QString BASE_DIR;
QString BASES_DIR;
QString ENTIDADES_FILE;
QString ULTIMA_SESSAO_FILE;

QString executable_dir()
{
    std::filesystem::path exe;
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            throw std::runtime_error("GetModuleFileNameW failed");
        // A result equal to the buffer's size means the path was cut short, so the buffer doubles
        // (260, then 520) and the call is repeated; a smaller one is the length without the NUL.
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    exe = buffer;
#elif defined(__APPLE__)
    uint32_t size = 0;
    // With no room given, this call only reports the size needed, NUL included.
    _NSGetExecutablePath(nullptr, &size);
    std::string buffer(size, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0)
        throw std::runtime_error("_NSGetExecutablePath failed");
    exe = buffer.c_str();
#else
    exe = "/proc/self/exe";
#endif
    std::error_code error;
    const auto real = std::filesystem::canonical(exe, error);
    if (error)
        throw std::runtime_error("cannot resolve the executable's path: " + error.message());
    return QString::fromStdU16String(real.parent_path().u16string());
}

void set_data_paths(const QString &program_dir)
{
    app_dir = QDir::cleanPath(QFileInfo(program_dir).absoluteFilePath());
    // The ".." is resolved in the text alone: /opt/Par gives /opt/base, whether or not that folder
    // exists.
    BASE_DIR = QDir::cleanPath(app_dir + QStringLiteral("/../base"));
    BASES_DIR = BASE_DIR + QStringLiteral("/bases");
    ENTIDADES_FILE = BASE_DIR + QStringLiteral("/entidades.json");
    ULTIMA_SESSAO_FILE = BASE_DIR + QStringLiteral("/ultima_sessao.json");
}

void create_data_dirs()
{
    // BASE_DIR goes first, so that a failure in it or its parents is reported under its name, not
    // under BASES_DIR.
    for (const QString &dir : {BASE_DIR, BASES_DIR}) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(dir.toStdU16String()), error);
        if (error) {
            const bool denied = error == std::errc::permission_denied || error == std::errc::read_only_file_system ||
                                error == std::errc::operation_not_permitted;
            throw FalhaArmazem(denied                                   ? TipoFalha::SemPermissao
                               : error == std::errc::no_space_on_device ? TipoFalha::SemEspaco
                                                                        : TipoFalha::Outra,
                               dir, error.message());
        }
    }
}

ReposicaoInterrompida init_data_paths(bool criar)
{
    set_data_paths(executable_dir());
    // Must come before create_data_dirs(), which would otherwise occupy the name a restored folder
    // may still have to take.
    ReposicaoInterrompida reposicao = acabar_reposicao_interrompida();
    if (criar && !reposicao.impede_arranque())
        create_data_dirs();
    return reposicao;
}
