#pragma once

#include "arquivo.h"

#include <QList>

// What the last deletion in the window removed, kept so that it can be put back as it was: the same rows, numbers,
// locations and identities, in the group they were in.
class Desfazer
{
public:
    void apagadas(const GrupoDocumentos &grupo, const QList<LinhaDocumento> &linhas);
    bool pode_desfazer() const { return !linhas_.isEmpty(); }
    const GrupoDocumentos &grupo() const { return grupo_; }
    const QList<LinhaDocumento> &linhas() const { return linhas_; }
    struct Reposicao
    {
        QList<LinhaDocumento> repostas; // put back, and forgotten here
        QList<qint64> repetidos;        // nothing put back: the group holds these numbers again meanwhile
    };
    // Puts the rows back in one transaction and forgets them. Unless `repetidos_aceites`, nothing is put back when
    // another program filed one of their numbers meanwhile: the numbers are returned, for the person to be asked,
    // and the rows are kept. Throws the store's failure (and then keeps them, for another try).
    Reposicao desfazer(bool repetidos_aceites);
    void esquecer() { linhas_.clear(); }

private:
    GrupoDocumentos grupo_;
    QList<LinhaDocumento> linhas_;
};
