// SPDX-License-Identifier: GPL-3.0-or-later
#include "leitor_csv.h"

// Splits decoded text into CSV records with a state machine fed one character at a time. next()
// takes characters from `buffer`, which peek_char() refills block by block, and passes each to
// process(), which moves `estado` and fills the caller's list; end_of_line() then decides whether
// a line break closed the record or belongs to an open quote. Meanwhile `bruto` keeps the record's
// raw text, so that when a quote never closes, what follows its line can be put back in front of
// the unread input. `texto` is held by reference and must outlive the reader.
LeitorCsv::LeitorCsv(TextoDescodificado &texto) : texto(texto) {}

bool LeitorCsv::peek_char(QChar &c)
{
    // A loop, since a refill may bring no characters; and when next_block() returns false,
    // whatever it left in the buffer is still served before at_end stops the reading.
    while (pos >= buffer.size()) {
        if (at_end)
            return false;
        buffer.clear();
        pos = 0;
        if (!texto.next_block(buffer))
            at_end = true;
    }
    c = buffer[pos];
    return true;
}

bool LeitorCsv::next_char(QChar &c)
{
    if (!peek_char(c))
        return false;
    // A line of nothing but commas would otherwise make millions of empty fields.
    if (!c.isLowSurrogate() && record_length + 1 > limite_registo)
        throw ErroLeitura("registo maior que o limite de " + std::to_string(limite_registo) + " caracteres");
    if (!c.isLowSurrogate())
        ++record_length;
    // The character is consumed only after the limit check: when that throws, pos still points at
    // it and resume_after_open_quote() keeps it with the unread text.
    ++pos;
    bruto.append(c);
    return true;
}

void LeitorCsv::resume_after_open_quote()
{
    problema_ = QStringLiteral("aspas abertas que nunca fecham; a leitura continua na linha seguinte");
    if (!field.isEmpty() || field_length != 0)
        save_field();
    // What follows the quote's line is read again as records of its own.
    buffer = bruto.mid(fim_linha_aspas) + buffer.mid(pos);
    // With `a,"b`, a line feed and `c,d`, fim_linha_aspas is 5, so reading restarts at `c,d`; the
    // malformed record keeps `a` and all the text after the quote.
    pos = 0;
    // next() does not reset this flag; left set, it would turn an empty remainder at the end of
    // the file into an extra empty record.
    line_has_chars = false;
    estado = Estado::InicioRegisto;
}

void LeitorCsv::add(QChar c)
{
    // The second half of a surrogate pair is neither counted nor checked, so the limit cannot cut
    // a pair in two.
    if (!c.isLowSurrogate() || field.isEmpty() || !field.back().isHighSurrogate()) {
        if (field_length >= limite_campo)
            throw ErroLeitura("campo maior que o limite de " + std::to_string(limite_campo) + " caracteres");
        ++field_length;
    }
    field.append(c);
}

void LeitorCsv::save_field()
{
    record->append(field);
    field.clear();
    field_length = 0;
}

void LeitorCsv::process(QChar c)
{
    const bool line_end = c == u'\n' || c == u'\r';
    switch (estado) {
    case Estado::InicioRegisto:
        if (line_end) {
            estado = Estado::FimDeLinha;
            return;
        }
        // The character that begins a record also begins its first field, hence the fall into the
        // next case.
        estado = Estado::InicioCampo;
        [[fallthrough]];
    case Estado::InicioCampo:
        if (line_end) {
            save_field();
            estado = Estado::FimDeLinha;
        } else if (c == u'"') {
            estado = Estado::CampoComAspas;
            // A line end noted for an earlier quoted field of this record must not serve as the
            // return point for this one.
            fim_linha_aspas = -1;
        } else if (c == u',') {
            save_field();
        } else {
            add(c);
            estado = Estado::Campo;
        }
        return;
    case Estado::Campo:
        if (line_end) {
            save_field();
            estado = Estado::FimDeLinha;
        } else if (c == u',') {
            save_field();
            estado = Estado::InicioCampo;
        } else {
            add(c);
        }
        return;
    case Estado::CampoComAspas:
        if (c == u'"')
            estado = Estado::AspaEmCampoComAspas;
        else
            add(c);
        return;
    case Estado::AspaEmCampoComAspas:
        if (c == u'"') {
            add(c);
            estado = Estado::CampoComAspas;
        } else if (c == u',') {
            save_field();
            estado = Estado::InicioCampo;
        } else if (line_end) {
            save_field();
            estado = Estado::FimDeLinha;
        } else {
            // `"ab"c` goes on as the unquoted field `abc`, where a later quote is an ordinary
            // character.
            add(c);
            estado = Estado::Campo;
        }
        return;
    case Estado::FimDeLinha:
        // Only the rest of a line end can come here: a line ends right after its line-end characters.
        return;
    }
}

void LeitorCsv::end_of_line()
{
    switch (estado) {
    case Estado::InicioCampo:
    case Estado::Campo:
    case Estado::AspaEmCampoComAspas:
        // These states get here only from a last line without a line end, as process() saves the
        // field otherwise: a final `a,` gives `a` and an empty field.
        save_field();
        estado = Estado::InicioRegisto;
        break;
    case Estado::FimDeLinha:
        estado = Estado::InicioRegisto;
        break;
    case Estado::CampoComAspas: // a line break inside quotes: the record goes on in the next line
        if (fim_linha_aspas < 0)
            fim_linha_aspas = bruto.size();
        break;
    case Estado::InicioRegisto:
        break;
    }
}

bool LeitorCsv::next(QStringList &fields)
{
    fields.clear();
    record = &fields;
    field.clear();
    field_length = 0;
    record_length = 0;
    estado = Estado::InicioRegisto;
    bruto.clear();
    fim_linha_aspas = -1;
    problema_.clear();

    QChar c;
    for (;;) {
        try {
            if (!next_char(c)) {
                if (estado == Estado::CampoComAspas && fim_linha_aspas >= 0) {
                    resume_after_open_quote();
                    return true;
                }
                if (estado == Estado::CampoComAspas)
                    problema_ = QStringLiteral("aspas abertas que nunca fecham");
                // A last line without a line end ends here.
                if (line_has_chars) {
                    line_has_chars = false;
                    end_of_line();
                    if (estado == Estado::InicioRegisto)
                        return true;
                }
                // A quote opened on the last line keeps end_of_line() from closing the record, so
                // its field is saved here even when empty: `a,"` gives `a` and an empty field.
                if (field_length != 0 || estado == Estado::CampoComAspas) {
                    save_field();
                    estado = Estado::InicioRegisto;
                    return true;
                }
                return false;
            }
            process(c);
        } catch (const ErroLeitura &) {
            // Past the limits inside a quote that has already crossed a line: a quote left open, most likely.
            if (estado == Estado::CampoComAspas && fim_linha_aspas >= 0) {
                resume_after_open_quote();
                return true;
            }
            throw;
        }
        line_has_chars = true;
        bool line_ended = c == u'\n';
        if (c == u'\r') {
            QChar after;
            if (peek_char(after) && after == u'\n') {
                next_char(after);
                // Inside quotes the line feed joins the field too; elsewhere FimDeLinha ignores
                // it. Left unread, it would come back as an empty record.
                process(after);
            }
            line_ended = true;
        }
        if (line_ended) {
            line_has_chars = false;
            end_of_line();
            if (estado == Estado::InicioRegisto)
                return true;
        }
    }
}
