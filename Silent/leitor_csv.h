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
// - a quoted field whose closing quote never comes runs to the end of the file, and that record is returned;
// - a field of more than 131072 characters, or a record of more than 262144 (separators and line ends
//   included), is a reading failure; so a record's memory is bounded whatever the file holds.
class LeitorCsv
{
public:
    static constexpr qsizetype limite_campo = 131072;
    static constexpr qsizetype limite_registo = 2 * limite_campo;

    explicit LeitorCsv(TextoDescodificado &texto);

    // The next record's fields; false at the end of the file. Throws ErroLeitura.
    bool next(QStringList &fields);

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
};
