// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>

// What went wrong in the store, by kind, so that the programs can word each kind, all alike, above the store. The
// store never builds a sentence for people: a failure carries its kind, the file concerned and the system's or the
// database engine's own text (what()).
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
    Danificado,       // the file reads, but its content is not what the programs write there (ConteudoDanificado)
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

// What is wrong with the content of a file that the store reads strictly (the registry): what the programs say of
// it, since the person who mends the file needs to know what to look for.
enum class DefeitoConteudo {
    Utf16,            // text in UTF-16 (an editor's "Unicode"), not UTF-8
    NaoUtf8,          // bytes that are not UTF-8
    Incompleto,       // it ends part-way: a write or a copy cut short
    TextoDepois,      // something follows the end of the JSON value (at byte onde())
    Sintaxe,          // not JSON (at byte onde())
    NaoELista,        // JSON, but not a list
    ElementoInvalido, // element onde() of the list is not an entity
};

// The file's content is damaged: the program reads nothing from it and never writes over it. onde() is the byte
// (counted from 1) or the element (counted from 1) the defect concerns, 0 when it concerns the whole file; what()
// carries the parser's own text.
class ConteudoDanificado : public FalhaArmazem
{
public:
    ConteudoDanificado(QString ficheiro, DefeitoConteudo defeito, qint64 onde, const std::string &detalhe)
        : FalhaArmazem(TipoFalha::Danificado, std::move(ficheiro), detalhe), defeito_(defeito), onde_(onde)
    {
    }
    DefeitoConteudo defeito() const { return defeito_; }
    qint64 onde() const { return onde_; }

private:
    DefeitoConteudo defeito_;
    qint64 onde_;
};

// The longest code, in bytes of UTF-8 in capitals, whose database file name fits the file system with any year of
// four digits.
inline constexpr qsizetype codigo_maximo_bytes = 247;

// A code that cannot name a database file (it holds a slash, a backslash, a colon or a NUL, or is longer than
// codigo_maximo_bytes): nothing was opened.
class CodigoRecusado : public FalhaArmazem
{
public:
    explicit CodigoRecusado(const QString &codigo)
        : FalhaArmazem(TipoFalha::CodigoRecusado, QString(), codigo.toStdString())
    {
    }
};

// Throws CodigoRecusado for a code that cannot name a database file (a slash, a backslash, a colon or a NUL, or
// too long for a file name). The server refuses the same codes, so that an office can always move its register
// back to a folder.
void verificar_codigo(const QString &codigo);

// The file a failure concerns, empty when none is known.
QString ficheiro_da_falha(const std::exception &e);

// What went wrong with the office's server, by kind; what() carries the server's or libpq's own text. Here with the
// files' failures, so that every program can tell and word it whether or not it was built with a server client.
enum class TipoFalhaServidor {
    Configuracao,       // servidor.json cannot be read, is not what it must be, or holds a password
    Inalcancavel,       // no server answers at the address, or the connection was lost
    IdentidadeRecusada, // a server answers, but its certificate could not be checked against the root given
    LoginRecusado,      // the server asked for a password and none was given, or the one given was refused
    LigacaoRecusada,    // the server answered but refused this connection (no such database or role, pg_hba)
    EsquemaMaisRecente, // the database holds the register of a newer version of the programs
    Bloqueado,          // another desk holds what this change needs, past the wait
    SemPermissao,       // the role lacks a right the programs need
    Cancelada,          // the person stopped waiting, and the server cancelled the statement: none of it was done
    NaoAtestado,        // an undo of history lines the server did not write itself (moved in from files, or older)
    Outra,
};

class FalhaServidor : public std::runtime_error
{
public:
    FalhaServidor(TipoFalhaServidor tipo, const std::string &detalhe, bool talvez_feita = false)
        : std::runtime_error(detalhe), tipo_(tipo), talvez_feita_(talvez_feita)
    {
    }
    TipoFalhaServidor tipo() const { return tipo_; }
    // Whether the change may have been made all the same: the connection was lost after a statement that commits
    // by itself (or a COMMIT) was sent, and before its answer came.
    bool talvez_feita() const { return talvez_feita_; }

private:
    TipoFalhaServidor tipo_;
    bool talvez_feita_;
};
