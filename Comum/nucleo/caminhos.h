// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reposicao.h"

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

// What each program does first thing: paths from its own executable; then what a restore that did not finish left
// beside the data folder (its last step done when that is certain); then the folders, unless `criar` is false or
// the data folder is missing because of such a restore (it must not be made anew, empty). Returns what it found
// of the restore, for the program to say (and to stop when impede_arranque()).
ReposicaoInterrompida init_data_paths(bool criar = true);

// The data folder's servidor.json, which names the office's server when the register is kept there.
inline QString servidor_json_path()
{
    return BASE_DIR + QStringLiteral("/servidor.json");
}
