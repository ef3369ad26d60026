// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "arquivo.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// Filing many files at once, as they come from a scanner: each file a document of its own, on consecutive numbers.
struct LoteDocumentos
{
    struct Item
    {
        qint64 numero = 0;
        QString loc_url;
    };
    QList<Item> itens;
    QList<qint64> saltados; // numbers the group already lists, passed over
};

// The files in the order a file picker shows them (by name, a number inside a name by its value), on consecutive
// numbers from `primeiro` on, passing over every number the group lists. Locations are written with the system's
// separators. Nothing when a number would pass 999999.
std::optional<LoteDocumentos> planear_lote(QStringList ficheiros, qint64 primeiro, const QSet<qint64> &listados);

// The question asked before filing them: "Arquivar 12 documentos, do 41 ao 52?", and the numbers passed over.
QString pergunta_lote(const LoteDocumentos &lote);

// What filing the plan came to: the rows stored, in order, and why it stopped early, if it did.
struct ResultadoLote
{
    QList<LinhaDocumento> gravados;
    std::optional<QString> paragem;
};

// Files every document of the plan, each committed on its own, so that a failure keeps those stored before it. A
// number that another program filed meanwhile stops the run there (nothing is doubled). Failures of the store
// stop it too and are told in `paragem` (the store's own text goes to `detalhe`).
ResultadoLote arquivar_lote(ArmazemDocumentos &conn, const GrupoDocumentos &grupo, const LoteDocumentos &lote,
                            QString *detalhe = nullptr);

// The whole of it as a person meets it, over `parent`: the plan from `primeiro` on, the question, the filing, and
// a box when it stopped early or could not start. Returns the rows stored.
QList<LinhaDocumento> arquivar_ficheiros(QWidget *parent, ArmazemDocumentos &conn, const GrupoDocumentos &grupo,
                                         const QStringList &ficheiros, qint64 primeiro);
