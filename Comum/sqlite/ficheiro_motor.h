// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// A file's bytes read or copied through the database engine's own file layer. Database files are only ever opened
// by the engine: record locks belong to the process, and a handle of this program's own, closed afterwards, would
// drop the locks of every connection it has to that file; the engine keeps a handle open while another of its
// connections holds locks on the file, so reading through it is safe whatever else this program has open.

// A file's size and SHA-256, the proof of its bytes a copy carries.
struct ResumoFicheiro
{
    qint64 bytes = 0;
    QByteArray sha256; // in lower-case hexadecimal
    bool operator==(const ResumoFicheiro &) const = default;
};

// Reads the whole file through the engine. Throws FalhaArmazem (Ilegivel, or SemPermissao) naming it.
ResumoFicheiro resumir_ficheiro(const QString &path);

// Copies the file `origem` into the new file `destino` (which must not exist), byte for byte, through the engine,
// and has it on the disk before it returns; the summary is of the bytes read. Throws FalhaArmazem naming the file
// that failed: the origin when it cannot be read, the destination when it cannot be written (SemEspaco when the
// disk is full).
ResumoFicheiro copiar_ficheiro(const QString &origem, const QString &destino);
