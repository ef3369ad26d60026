// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "falhas.h"

#include <QString>

#include <exception>
#include <optional>

// How each kind of failure reads in the programs' messages, in Portuguese: the one table the window, the importer
// and the console word failures from, so that a kind is said alike wherever it is shown. The store never words a
// failure; how and where a program shows one stays the program's.

// A failure of the files' store in the two forms the programs need.
struct FraseFalha
{
    // A sentence for a message box, with its full stop: "Não é possível ler o ficheiro."
    QString frase;
    // What is wrong, without a full stop, to follow the file's name in a line of text: "está bloqueado por outro
    // programa". A refused code concerns no file: its clause is said on its own.
    QString oracao;
};

// The failure of kind `tipo` on `ficheiro` (empty when none is known): the registry held by another program reads
// otherwise than a database held.
FraseFalha frase_falha(TipoFalha tipo, const QString &ficheiro = QString());

// What is wrong with a damaged file's content, without a full stop, as it follows the file's name or "está
// danificado: ": "termina a meio", "o elemento 3 não é uma entidade com \"codigo\" e \"nome\" em texto".
QString defeito_conteudo(DefeitoConteudo defeito, qint64 onde);
// The failure's defect in those words when it is a ConteudoDanificado; nothing otherwise.
std::optional<QString> defeito_da_falha(const std::exception &e);

// What the window says when the person cancelled a wait (for another program's lock, another desk's, a slow
// server) before anything was stored, with its full stop. (A change the server cancelled in the middle of a run
// that stored others reads as the failure FalhaServidor Cancelada.)
QString frase_espera_cancelada();

// How a failure of the server reads in the programs' messages: a sentence without a full stop.
QString frase_falha_servidor(const FalhaServidor &falha);
// The same sentence with the server's own text after it in brackets; nothing for any other failure.
std::optional<QString> motivo_falha_servidor(const std::exception &e);
