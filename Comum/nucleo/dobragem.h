// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>


// Text compared as people read it in a search box: letters without their accents and in one case ("Crédito",
// "CREDITO" and "credito" alike, "ação" as "acao"). Folding is the canonical decomposition with the combining
// marks dropped, then Unicode (simple) case folding, written as UTF-8.
QByteArray dobrar(QStringView texto);

// A part of a text looked for in many texts, folded once. contida_em() takes UTF-8 text as the database holds it;
// texts of plain ASCII and of the Latin letters, most of a register, are folded on the way without building a
// QString. One object serves one thread at a time (it keeps its folding buffer).
class PartePorDobrar
{
public:
    explicit PartePorDobrar(QStringView parte);

    bool vazia() const { return dobrada_.isEmpty(); }
    bool contida_em(const char *utf8, qsizetype size) const;

    // The search keeps pointers into the folded part.
    PartePorDobrar(const PartePorDobrar &) = delete;
    PartePorDobrar &operator=(const PartePorDobrar &) = delete;

private:
    QByteArray dobrada_;
    std::boyer_moore_horspool_searcher<const char *> procura_;
    // Reused from text to text: a search folds every location of a year. A member rather than a thread_local: the
    // Windows runtime releases thread-local objects of ended threads wrongly.
    mutable std::vector<char> folded_;
};
