// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "arquivo.h"

#include <QList>
#include <QString>

#include <memory>

// Why the window cannot file under a code (its code box's rule, which the entity dialog applies too): empty when
// the code, without surrounding blanks, has at least 3 characters and can name a database file.
QString codigo_recusado_porque(const QString &codigo);

// The database of the entity (code as the store keeps it) and year that a person waits for while the store is
// busy: its file's name, or the entity and year on the server.
QString base_aguardada(const QString &codigo, const QString &exercicio);
// The registry a person waits for while the store is busy: its file's name, or the server's list.
QString registo_aguardado();

// The group of documents the window shows, as its code box and selectors hold it, and what can be done with
// its documents. A plain value: the window makes one from its widgets for each action, a test makes its own.
class GrupoAtual
{
public:
    GrupoAtual(const QString &codigo_escrito, const QString &exercicio, const QString &mes, const QString &diario);

    // The code as the store keeps it (without surrounding blanks, in upper case), and the other three texts
    // without surrounding blanks.
    const GrupoDocumentos &grupo() const { return grupo_; }
    // The database a person waits for while the store is busy: its file's name, or the entity and year on the
    // server.
    QString base_aguardada() const;
    // Whether the code is long enough to stand for an entity: codes of one or two characters are still being
    // typed, and open no database.
    bool codigo_completo() const;
    // The documents of the code and year (on files, the database, created when missing), owned by the caller;
    // none while the code is incomplete or cannot name a file. Throws the store's failure when they cannot be
    // opened.
    std::unique_ptr<ArmazemDocumentos> connect_db() const;
    // The group's rows by ascending number (empty when there is no database to read). Throws the store's failure.
    QList<LinhaDocumento> linhas() const;
    // Whether the group lists a document with the number. Throws the store's failure.
    bool numero_listado(ArmazemDocumentos &conn, qint64 numero) const;
    // Deletes the row, and only that row (another may carry the same number), when it still holds what the list
    // showed. Throws the store's failure.
    ResultadoRemocao apagar(ArmazemDocumentos &conn, const LinhaDocumento &linha) const;

private:
    GrupoDocumentos grupo_;
};
