#pragma once

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>

// What went wrong in the store, by kind, so that each program can say it in its own words. The store never builds
// a sentence for people: a failure carries its kind, the file concerned and the system's or the database
// engine's own text (what()).
enum class TipoFalha {
    Bloqueado,        // another program holds the file, or its lock, past the wait
    Ilegivel,         // the file exists but cannot be opened or read
    NaoEBaseDeDados,  // the file is not a database, or is damaged
    CodigoRecusado,   // the entity code cannot name a file
    LigacaoSimbolica, // a symbolic link stands where the store would write
    SemEspaco,        // the disk is full
    SemPermissao,     // a read-only file or folder, or no permission to write it
    EmUsoNoModoLocal, // the folder is used over a network, and another program keeps this database open in the
                      // write-ahead mode of a local disk, so it cannot be switched to the rollback journal
    Outra,            // any other failure of the file system or of the database engine
};

class FalhaArmazem : public std::runtime_error
{
public:
    FalhaArmazem(TipoFalha tipo, QString ficheiro, const std::string &detalhe)
        : std::runtime_error(detalhe), tipo_(tipo), ficheiro_(std::move(ficheiro))
    {
    }

    TipoFalha tipo() const { return tipo_; }
    // The file concerned, empty when none is known.
    const QString &ficheiro() const { return ficheiro_; }

private:
    TipoFalha tipo_;
    QString ficheiro_;
};

// A code that cannot name a database file (it holds a slash, a backslash, a colon or a NUL): nothing was opened.
class CodigoRecusado : public FalhaArmazem
{
public:
    explicit CodigoRecusado(const QString &codigo)
        : FalhaArmazem(TipoFalha::CodigoRecusado, QString(), codigo.toStdString())
    {
    }
};

// The kind of any failure that reaches a program from the store: its own, or the database engine's result code.
// Anything else is Outra.
TipoFalha tipo_falha(const std::exception &e);

// The file a failure concerns, empty when none is known.
QString ficheiro_da_falha(const std::exception &e);

// Turns a database engine failure on `ficheiro` into the store's own failure, keeping the engine's text.
[[noreturn]] void rethrow_as_falha(const std::exception &e, const QString &ficheiro);
