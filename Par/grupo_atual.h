#pragma once

#include "base_documentos.h"

#include <QList>
#include <QString>

#include <memory>

// Why the window cannot file under a code (its code box's rule, which the entity dialog applies too): empty when
// the code, without surrounding blanks, has at least 3 characters and can name a database file.
QString codigo_recusado_porque(const QString &codigo);

// The group of documents the window shows, as its code box and selectors hold it, and what can be done with
// its documents. A plain value: the window makes one from its widgets for each action, a test makes its own.
class GrupoAtual
{
public:
    GrupoAtual(const QString &codigo_escrito, const QString &exercicio, const QString &mes, const QString &diario);

    // The code as the store keeps it (without surrounding blanks, in upper case), and the other three texts
    // without surrounding blanks.
    const GrupoDocumentos &grupo() const { return grupo_; }
    // Whether the code is long enough to stand for an entity: codes of one or two characters are still being
    // typed, and open no database.
    bool codigo_completo() const;
    // A fresh connection to the database of the code and year, created when missing, owned by the caller; none
    // while the code is incomplete or cannot name a file. Throws FalhaArmazem when the database cannot be opened.
    std::unique_ptr<BaseDocumentos> connect_db() const;
    // The group's rows by ascending number (empty when there is no database to read). Throws FalhaArmazem.
    QList<LinhaDocumento> linhas() const;
    // Whether the group lists a document with the number. Throws FalhaArmazem.
    bool numero_listado(BaseDocumentos &conn, qint64 numero) const;
    // Deletes the row, and only that row (another may carry the same number); false when it was no longer there.
    // Throws FalhaArmazem.
    bool apagar(BaseDocumentos &conn, const LinhaDocumento &linha) const;

private:
    GrupoDocumentos grupo_;
};
