#pragma once

#include <QtGlobal>

#include <exception>

// What became of one record of the file.
enum class Desfecho {
    Novo,       // a new document was stored
    Atualizado, // a stored document took the file's new location
    Inalterado, // the document was already stored as the file gives it
    Invalido,   // skipped: too few fields, an empty code, year or number, or a number that is not one
    Falhado,    // not stored: a field without digits, or the database or the disk refused it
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
    // been read so far. A failed record brings its failure, to be worded by the observer.
    virtual void registo(qint64 numero, Desfecho desfecho, qint64 lidos, const std::exception *falha) = 0;
    // The registry write at the end, when the run met new entities: how many it added, or why it failed.
    virtual void entidades(qint64 adicionadas, const std::exception *falha) = 0;
    // Asked before each record is read: true stops the run there. Every record stored before stays stored.
    virtual bool cancelado() { return false; }
    // The run stopped because cancelado() said so.
    virtual void interrompida() {}
};
