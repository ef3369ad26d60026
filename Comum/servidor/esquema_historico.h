// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class LigacaoServidor;

// The schema's fourth version, inside garantir_esquema()'s transaction: the history becomes the server's alone. Only
// functions of the tables' owner write it (the change's own trigger, for documents and for the registry); the desks'
// role reads it and names its operations, and nothing more. Each line written so carries the login and the address
// the server saw (`sessao`, `endereco`); lines kept from before, or moved in from a data folder's files, have
// neither. Needs the tables' owner: the desks' role fails as SemPermissao.
void tornar_historico_do_servidor(LigacaoServidor &ligacao);
