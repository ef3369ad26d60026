// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialog_procura.h"
#include "janela_documentos.h"

#include <optional>

class SeletorGrupo;

// The window's commands on the current entity as a whole, beyond one group: find its documents in any year, see
// its year at a glance, export a year, and relink its documents when they moved. What is chosen in them is shown
// in the window.
class ComandosEntidade
{
public:
    ComandosEntidade(JanelaDocumentos &janela, SeletorGrupo &seletor);

    // Finds documents of the entity in any year; the one chosen is shown and chosen in the list.
    void procurar();
    // Every month and journal of the entity's year that holds documents; the one chosen is shown.
    void resumo();
    // Writes the entity's documents of the selected year to a CSV file the importer reads.
    void exportar();
    // When the documents move: the start of the locations replaced, for the entity or every entity.
    void substituir();

    // Shows the group of a document found and, in the list, its row (the first with its number when none has its
    // location too).
    void mostrar_documento(const QString &exercicio, const QString &mes, const QString &diario, qint64 numero,
                           const QString &loc_url);

private:
    // The name the registry holds now for the entity, read again (another desk may have renamed it).
    std::optional<QString> nome_registado(const QString &codigo);

    JanelaDocumentos &janela;
    SeletorGrupo &seletor;
    // The last search, which the search dialog opens with again.
    std::optional<EstadoProcura> ultima_procura;
};
