// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "arquivo.h"
#include "falhas.h"
#include "procura.h"

#include <QList>
#include <QString>

#include <optional>

// When documents move (another drive, another share), the start of their locations is replaced: every location of
// one entity, or of every entity, that begins with a given text. Locations are compared as the operating system
// compares paths.

enum class ComparacaoCaminhos {
    Exata,   // Linux and the like: letter case counts, only / separates
    Windows, // letter case ignored, \ and / alike
};
ComparacaoCaminhos comparacao_do_sistema();

// The location with its start `antigo` replaced by `novo`; nothing when it does not begin with `antigo`. A
// location that merely begins with the same letters does not count: the start must end at a separator (or be the
// whole location), or itself end with one.
std::optional<QString> substituir_inicio(const QString &loc_url, const QString &antigo, const QString &novo,
                                         ComparacaoCaminhos comparacao);

// The changes a replacement would make, read from the databases as they stand.
struct PlanoSubstituicao
{
    struct Alteracao
    {
        QString codigo;
        QString nome; // as the registry holds it (empty when the entity is not registered)
        DocumentoEncontrado doc; // with its location before the change
        qint64 id = 0;
        QString nova;
    };
    QList<Alteracao> alteracoes;
    qint64 novos_existentes = 0; // how many new locations name a file or folder that exists
    QList<FalhaArmazem> falhas;  // databases that could not be read: nothing in them is planned
};

// Plans the replacement for the entity `codigo`, or for every entity with documents when none is given, telling
// `andamento` each entity-year it reads (it may throw to stop the plan: nothing has changed yet).
PlanoSubstituicao planear_substituicao(Arquivo &arquivo, const QString &antigo, const QString &novo,
                                       const std::optional<QString> &codigo, ComparacaoCaminhos comparacao,
                                       const Andamento &andamento = {});

// The rows about to change with their current locations, in the importer's layout: importing this file puts them
// back.
QByteArray csv_para_desfazer(const PlanoSubstituicao &plano);

// Where the undo file of a replacement made now goes: the data folder, named with the date and time.
QString ficheiro_para_desfazer();

// Makes the changes, each entity-year in one transaction, all as the one operation `operacao` in the history. A
// row another program changed since the plan is left alone. Returns how many rows changed; the databases that
// failed are in `falhas`. `andamento` is told each entity-year before it is changed; it must not throw.
qint64 aplicar_substituicao(Arquivo &arquivo, const PlanoSubstituicao &plano, const Operacao &operacao,
                            QList<FalhaArmazem> &falhas, const Andamento &andamento = {});
