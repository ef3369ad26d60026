// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Where both programs keep their data: the folder `base` beside the program's own folder, so that
// Par/Cartulo3_PAR and Silent/Cartulo3_Silent installed side by side share one register.
// Set once at start by init_data_paths() (tests point them at a temporary folder with set_data_paths()).
extern QString app_dir;
extern QString BASE_DIR;
extern QString BASES_DIR;
extern QString ENTIDADES_FILE;
extern QString ULTIMA_SESSAO_FILE;

// The folder holding the running executable, symbolic links resolved; asks the operating system, so it
// works before any application object exists. Throws std::runtime_error when it cannot be found.
QString executable_dir();

// Computes every data path from the program's folder. Creates nothing.
void set_data_paths(const QString &program_dir);

// Creates BASE_DIR (with any missing parents) and BASES_DIR; an existing folder is fine.
// Throws FalhaArmazem for the folder that could not be created.
void create_data_dirs();

// What each program does first thing: paths from its own executable, then the folders.
void init_data_paths();

// The data folder's servidor.json, which names the office's server when the register is kept there.
inline QString servidor_json_path()
{
    return BASE_DIR + QStringLiteral("/servidor.json");
}
