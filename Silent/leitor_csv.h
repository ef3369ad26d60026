// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "descodificador.h"

#include <QString>
#include <QStringList>

// Reads CSV records from decoded text, in the dialect offices' exports use:
// - fields are separated by commas; a record ends at a line feed, a carriage return, or the two together;
// - a field that begins with a double quote runs to the matching quote; inside it a doubled quote stands for
//   one, and commas and line breaks belong to the field; text after the closing quote is appended to the field;
// - a double quote inside an unquoted field is an ordinary character, and blanks after a comma are kept;
// - an empty line is a record with no fields;
// - a quoted field whose closing quote never comes (the file ends inside it, or it passes the limits below after
//   a line break) makes its record a malformed one, returned with problema() saying so; reading then goes on at
//   the line after the one where that quote opened, so one stray quote costs one record, not the rest of the file;
// - a field of more than 131072 characters, or a record of more than 262144 (separators and line ends
//   included), is otherwise a reading failure; so a record's memory is bounded whatever the file holds.
class LeitorCsv
{
public:
    static constexpr qsizetype limite_campo = 131072;
    static constexpr qsizetype limite_registo = 2 * limite_campo;

    explicit LeitorCsv(TextoDescodificado &texto);

    // The next record's fields; false at the end of the file. Throws ErroLeitura.
    bool next(QStringList &fields);
    // Why the record just returned is malformed (its fields are then what could be read); empty when it is not.
    const QString &problema() const { return problema_; }

private:
    enum class Estado {
        InicioRegisto,
        InicioCampo,
        Campo,
        CampoComAspas,
        AspaEmCampoComAspas,
        FimDeLinha,
    };

    // Feeds one character of a line (line-end characters included).
    void process(QChar c);
    // The end of a line: after its line-end characters, or at the end of a last line that has none.
    void end_of_line();
    void add(QChar c);
    void save_field();
    // The next character, or nothing at the end of the file.
    bool next_char(QChar &c);
    bool peek_char(QChar &c);

    TextoDescodificado &texto;
    QString buffer;
    qsizetype pos = 0;
    bool at_end = false;

    Estado estado = Estado::InicioRegisto;
    QStringList *record = nullptr;
    QString field;
    qsizetype field_length = 0;  // in characters; a surrogate pair counts once
    qsizetype record_length = 0; // in characters, as field_length
    bool line_has_chars = false;
    // The record's text as read, and where in it the line of its last opening quote ended (-1: not yet), so that
    // reading can go back there when that quote never closes.
    QString bruto;
    qsizetype fim_linha_aspas = -1;
    QString problema_;

    // Makes the record a malformed one and reads on from the line after its open quote's.
    void resume_after_open_quote();
};
