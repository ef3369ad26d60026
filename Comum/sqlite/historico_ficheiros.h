#pragma once

#include "historico.h"

// The history kept in the data folder's files, read without changing them: each year's database holds its own
// changes (a database made before the history holds none).

// The changes the filter asks for, oldest first; the databases that cannot be read are listed with their failures
// and the others read. Throws what bases_da_entidade() throws.
ResultadoHistorico historico_dos_ficheiros(const FiltroHistorico &filtro);
