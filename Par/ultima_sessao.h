#pragma once

#include <QByteArray>
#include <QString>

// The selection the manager was closed on, restored at the next start.
struct UltimaSessao
{
    QString codigo_entidade;
    QString exercicio;
    QString mes;
    QString diario;
};

// The file's written form: the four members in order, as the registry is written.
QByteArray ultima_sessao_to_json(const UltimaSessao &sessao);

// Writes ULTIMA_SESSAO_FILE atomically. Throws std::runtime_error on failure.
void write_ultima_sessao(const UltimaSessao &sessao);

// Reads ULTIMA_SESSAO_FILE: each member trimmed, an absent one empty. Throws std::runtime_error with the reason
// when the file cannot be read, is not a JSON object, or holds a member that is not text.
UltimaSessao read_ultima_sessao();
