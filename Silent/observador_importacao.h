// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <QString>
#include <QStringList>

#include <exception>
#include <stdexcept>

// Why a record was skipped as invalid, in the importer's words (what()).
class RegistoInvalido : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What became of one record of the file.
enum class Desfecho {
    Novo,       // a new document was stored
    Atualizado, // a stored document took the file's new location
    Inalterado, // the document was already stored as the file gives it
    Invalido,   // skipped: too few fields, an empty code, year or number, or a number that is not one
    Falhado,    // not stored: a field without digits, a malformed record, or the database or the disk refused it
    Incerto,    // maybe stored, maybe not: the connection to the server was lost before the server said so, or before
                // what it stored was on the server's disk
};

// Whoever follows an import: it is told every outcome and may stop the run. The import knows nothing of where
// this is shown (standard error, a progress dialog, an end box). The calls come from the thread that runs the
// import.
class ObservadorImportacao
{
public:
    virtual ~ObservadorImportacao() = default;

    // The file is open and about to be read: its size in bytes.
    virtual void inicio(qint64 tamanho) = 0;
    // One record's outcome. `numero` counts the file's records from 1; `lidos` is how many bytes of the file have
    // been read so far. A failed record brings its failure, to be worded by the observer; an invalid one its
    // reason (RegistoInvalido).
    virtual void registo(qint64 numero, Desfecho desfecho, qint64 lidos, const std::exception *falha) = 0;
    // The entities at the end of the run: how many new ones it registered, and the codes of those it stored
    // documents for but could not register, with the last failure that kept them out.
    virtual void entidades(qint64 adicionadas, const QStringList &por_registar, const std::exception *falha) = 0;
    // A record waits for a database that another program holds (its file); the next outcome ends the wait.
    virtual void aguardando(const QString &ficheiro) { Q_UNUSED(ficheiro); }
    // Asked before each record is read: true stops the run there. Every record stored before stays stored.
    virtual bool cancelado() { return false; }
    // The run stopped because cancelado() said so.
    virtual void interrompida() {}
};
