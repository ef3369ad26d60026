// SPDX-License-Identifier: GPL-3.0-or-later
#include "descodificador.h"
#include "leitor_csv.h"
#include "repr_registo.h"

#include <QBuffer>
#include <QTest>

namespace {

using Records = QList<QStringList>;

// Reads every record of the bytes; `error` receives the reading failure, if one ends the reading. A record the
// reader calls malformed ends with the field "!".
Records read_all(const QByteArray &bytes, Codificacao codificacao = Codificacao::Utf8, QString *error = nullptr)
{
    // QBuffer takes new data only while it is closed, so setData comes before open. The buffer is
    // declared before the decoder and the reader, so it is destroyed after both of them.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TextoDescodificado texto(buffer, codificacao);
    LeitorCsv leitor(texto);
    Records records;
    QStringList fields;
    try {
        while (leitor.next(fields)) {
            // The marker is added to the record's own fields, so a well-formed record that ends in
            // the field "!" would look the same. Test data should not contain one.
            if (!leitor.problema().isEmpty())
                fields << "!";
            records.append(fields);
        }
    } catch (const ErroLeitura &e) {
        // The record under way is lost, but those already appended are still returned. A caller
        // that passes no pointer can't tell a failed reading from a short input.
        if (error)
            *error = QString::fromUtf8(e.what());
    }
    return records;
}

} // namespace

class TstCsv : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the input bytes and the records expected from them. Rows with an unclosed
    // quote belong here because such a quote marks its record and raises no reading error.
    void dialect_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Records>("records");
        QTest::newRow("empty file") << QByteArray() << Records{};
        QTest::newRow("three line ends") << QByteArray("a,b\r\nc\rd\ne") << Records{{"a", "b"}, {"c"}, {"d"}, {"e"}};
        // The line ends here are LF, CR LF, CR and LF. The second and third close records without
        // fields; the last one closes "b" and adds no empty record after it.
        QTest::newRow("empty lines are records without fields")
            << QByteArray("a\n\r\n\rb\n") << Records{{"a"}, {}, {}, {"b"}};
        // The first CR ends "a". The second pairs with the LF as one line end, which gives one
        // empty record, not two.
        QTest::newRow("CR then CR LF") << QByteArray("a\r\r\nb") << Records{{"a"}, {}, {"b"}};
        QTest::newRow("empty fields") << QByteArray(",a,,\n,") << Records{{"", "a", "", ""}, {"", ""}};
        QTest::newRow("blanks are kept") << QByteArray(" a , b ") << Records{{" a ", " b "}};
        QTest::newRow("quoted comma") << QByteArray("\"x,y\",z") << Records{{"x,y", "z"}};
        QTest::newRow("doubled quotes") << QByteArray("\"he said \"\"hi\"\"\",2") << Records{{"he said \"hi\"", "2"}};
        QTest::newRow("empty quoted field") << QByteArray("\"\",a") << Records{{"", "a"}};
        // What follows the closing quote, up to the next comma or line end, joins the same field:
        // "ab" and cd give abcd.
        QTest::newRow("text after the closing quote")
            << QByteArray("\"ab\"cd,e\n\"a\" b") << Records{{"abcd", "e"}, {"a b"}};
        // A quote opens a quoted field only as the field's first character. Here it stands third,
        // so it is kept as text and the comma after it still splits.
        QTest::newRow("quote inside an unquoted field") << QByteArray("ab\"c,d\"") << Records{{"ab\"c", "d\""}};
        QTest::newRow("quote after a blank is not an opening one")
            << QByteArray("a, \"b,c\"") << Records{{"a", " \"b", "c\""}};
        QTest::newRow("line breaks inside quotes") << QByteArray("\"one\ntwo\r\nthree\rfour\",x\r\nnext")
                                                   << Records{{"one\ntwo\r\nthree\rfour", "x"}, {"next"}};
        // A quote that never closes costs its record, which is malformed, and reading goes on at the line after
        // the one where it opened.
        QTest::newRow("unclosed quote: the lines after it are read again")
            << QByteArray("a,\"unclosed\nrest,of\nfile") << Records{{"a", "unclosed\nrest,of\nfile", "!"}, {"rest", "of"}, {"file"}};
        // Reading resumes after the line that holds the open quote, which is the record's second
        // line, not after the line where the record began. So x,y is read again but the line
        // starting with "lines" is not.
        QTest::newRow("unclosed quote after a closed one over two lines")
            << QByteArray("1,\"two\nlines\",\"open\r\nx,y\r\n") << Records{{"1", "two\nlines", "open\r\nx,y\r\n", "!"}, {"x", "y"}};
        // The field exists although no character follows its quote, so the record has an empty
        // second field before the marker.
        QTest::newRow("unclosed empty quote") << QByteArray("a,\"") << Records{{"a", "", "!"}};
        // The two quotes at the end stand for one literal quote, so nothing has closed the field
        // when the input ends.
        QTest::newRow("doubled quote at the end, unclosed") << QByteArray("\"a\"\"") << Records{{"a\"", "!"}};
        // The mark stays in the text as U+FEFF, the field's first character. The quote is then
        // second and opens nothing, so the comma splits the name in two.
        QTest::newRow("byte-order mark keeps the first field unquoted")
            << QByteArray("\xEF\xBB\xBF\"A,B\",c") << Records{{QStringLiteral("\uFEFF\"A"), "B\"", "c"}};
        // Both lengths are given explicitly, 5 bytes and 3 UTF-16 units, because a plain literal
        // would be cut at the NUL.
        QTest::newRow("NUL is an ordinary character")
            << QByteArray("a\0b,c", 5) << Records{{QString::fromUtf16(u"a\0b", 3), "c"}};
    }
    void dialect()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Records, records);
        QString error;
        QCOMPARE(read_all(bytes, Codificacao::Utf8, &error), records);
        QCOMPARE(error, QString());
    }

    // A quote left open early in a long file runs past the field limit before the file ends: still one record
    // lost, not the rest of the file.
    void unclosed_quote_past_the_limits_costs_one_record()
    {
        // The lines that follow add up to 348890 bytes, well over the 131072 characters a field
        // may hold, so the limit is passed while the quote is still open.
        QByteArray bytes = "A,\"open\n";
        for (int i = 0; i < 40000; ++i)
            bytes += "r" + QByteArray::number(i) + ",x\n";
        QString error;
        const Records records = read_all(bytes, Codificacao::Utf8, &error);
        QCOMPARE(error, QString());
        QCOMPARE(records.first().last(), QStringLiteral("!"));
        // One malformed record plus the 40000 lines read again. The first of them, r0, must be
        // whole, which shows that the reader went back to the line right after the quote.
        QCOMPARE(records.size(), 40001);
        QCOMPARE(records[1], (QStringList{"r0", "x"}));
        QCOMPARE(records.last(), (QStringList{"r39999", "x"}));
    }

    void field_size_limit()
    {
        const QByteArray at_limit(LeitorCsv::limite_campo, 'x');
        QString error;
        // The limit is inclusive: a field of exactly that many characters passes and reading goes
        // on to the next record.
        QCOMPARE(read_all(at_limit + ",y\nz", Codificacao::Utf8, &error), (Records{{QString(at_limit), "y"}, {"z"}}));
        QCOMPARE(error, QString());

        // A character counts once, also when it needs two UTF-16 units.
        QByteArray emoji;
        for (int i = 0; i < LeitorCsv::limite_campo; ++i)
            emoji += "\xF0\x9F\x98\x80";
        // size() counts UTF-16 units, two for each emoji, so a field at the limit of 131072
        // characters has a size of 262144.
        QCOMPARE(read_all(emoji, Codificacao::Utf8, &error).first().first().size(), 2 * LeitorCsv::limite_campo);
        QCOMPARE(error, QString());

        // Both second records hold one character too many. In the quoted one, the doubled quote
        // counts once and the last quote closes the field, so it is an oversized field and not an
        // unclosed one.
        for (const QByteArray &over :
             {QByteArray("a,b\n") + at_limit + "x", QByteArray("a,b\n\"") + at_limit + "\"\"\""}) {
            // Unlike an unclosed quote, an oversized field ends the reading; the record before it
            // is kept.
            QCOMPARE(read_all(over, Codificacao::Utf8, &error), (Records{{"a", "b"}}));
            QCOMPARE(error, QStringLiteral("campo maior que o limite de 131072 caracteres"));
        }
    }

    void utf8_is_strict_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("cp1252 letter") << QByteArray("Gest\xE3o");
        QTest::newRow("lone continuation") << QByteArray("\x80");
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF");
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF");
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80");
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
        QTest::newRow("cut at the end of the file") << QByteArray("abc,\xC3");
        QTest::newRow("bad continuation") << QByteArray("\xE2\x82x");
    }
    void utf8_is_strict()
    {
        QFETCH(QByteArray, bytes);
        QString error;
        // No partial record comes out, not even for the row where a complete field precedes the
        // cut sequence.
        QVERIFY(read_all(bytes, Codificacao::Utf8, &error).isEmpty());
        QVERIFY(error.contains("não é utf-8 válido"));
    }

    void utf8_sequences_across_blocks()
    {
        // Every split of a 2-, 3- and 4-byte sequence by the 8192-byte block boundary.
        for (const QByteArray &sequence :
             {QByteArray("\xC3\xA9"), QByteArray("\xE2\x82\xAC"), QByteArray("\xF0\x9F\x98\x80")}) {
            // "before" is the number of the sequence's bytes that fall in the first block. For
            // four bytes, 1 to 3 split it, and 4 makes it end exactly at the boundary.
            for (int before = 1; before <= sequence.size(); ++before) {
                const QByteArray bytes = QByteArray(TextoDescodificado::bloco - before, 'a') + sequence + "\nz";
                QString error;
                const Records records = read_all(bytes, Codificacao::Utf8, &error);
                QCOMPARE(error, QString());
                // The second record, "z", shows that decoding stays in step after the boundary.
                QCOMPARE(records.size(), 2);
                QVERIFY(records[0][0].endsWith(QString::fromUtf8(sequence)));
            }
        }
    }

    void cp1252_table()
    {
        QByteArray all;
        for (int b = 0x20; b <= 0xFF; ++b) {
            // Five bytes have no cp1252 character and are tested below. A comma would split the
            // single field that the comparison needs.
            if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D || b == ',' || b == '"')
                continue;
            all += char(b);
        }
        const QString text = read_all(all, Codificacao::Cp1252).first().first();
        QCOMPARE(text.size(), all.size());
        const QString expected_80_9f = QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ");
        // The offset is 94: 96 places from 0x20 to 0x80, less the comma and the quote left out
        // above. The expected text has 27 characters, the 32 positions less the five undefined
        // ones.
        QCOMPARE(text.mid(0x80 - 0x20 - 2, expected_80_9f.size()), expected_80_9f);
        QCOMPARE(text.right(6), QStringLiteral("úûüýþÿ"));
        QCOMPARE(read_all("Gest\xE3o,\xC7", Codificacao::Cp1252), (Records{{"Gestão", "Ç"}}));

        for (const char undefined : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'}) {
            QString error;
            // Even the good line "ok" yields no record, because it shares its block with the bad
            // byte.
            QVERIFY(read_all(QByteArray("ok\n") + undefined, Codificacao::Cp1252, &error).isEmpty());
            QVERIFY(error.contains("não é cp1252 válido"));
        }
    }

    void bad_bytes_later_end_the_reading_at_their_block()
    {
        // Block 1 holds whole records; block 2 holds good records and then a bad byte.
        QByteArray bytes;
        int line = 0;
        while (bytes.size() < TextoDescodificado::bloco)
            bytes += QByteArray::number(line++) + ",b\n";
        // Only lines whose line end falls inside the first block count. The line that crosses the
        // boundary is completed in block 2 and is lost with it.
        const int in_first_block = QByteArray(bytes.left(TextoDescodificado::bloco)).count('\n');
        bytes += "next,record\n\xFF\n";
        QString error;
        const Records records = read_all(bytes, Codificacao::Utf8, &error);
        QCOMPARE(records.size(), in_first_block);
        // The position counts from zero over the whole input, not within the block. One line end
        // follows the bad byte, so it stands at size minus 2.
        QVERIFY(error.contains(QStringLiteral("o byte 0xff na posição %1").arg(bytes.size() - 2)));
    }

    void repr_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty record") << QStringList{} << "[]";
        QTest::newRow("plain") << QStringList{"ABC", "", "Gestão ã é"} << "['ABC', '', 'Gestão ã é']";
        // Single quotes are the default. Text with only a single quote gets double quotes around
        // it, and text with both kinds keeps the single ones and escapes those inside.
        QTest::newRow("quotes") << QStringList{"it's", "say \"x\"", "both ' and \""}
                                << "[\"it's\", 'say \"x\"', 'both \\' and \"']";
        QTest::newRow("escapes") << QStringList{"a\\b", "\t\n\r"} << "['a\\\\b', '\\t\\n\\r']";
        // The escape grows with the code point: two hex digits up to 0xFF, four up to 0xFFFF. The
        // NUL is built from a QChar because a literal would end at it.
        QTest::newRow("non-printable") << QStringList{QStringLiteral("\uFEFFABC"), "\u00A0",
                                                      QString(QChar(0)) + "\x1F\x7F", "\u200B\u2028"}
                                       << "['\\ufeffABC', '\\xa0', '\\x00\\x1f\\x7f', '\\u200b\\u2028']";
        // A printable character beyond the BMP is shown as it is; a non-printable one takes eight
        // hex digits.
        QTest::newRow("outside the BMP") << QStringList{"\U0001F600", "\U000E0001", "\uE000"}
                                         << "['\U0001F600', '\\U000e0001', '\\ue000']";
    }
    void repr()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, shown);
        QCOMPARE(repr_registo(fields), shown);
    }
};

QTEST_GUILESS_MAIN(TstCsv)
#include "tst_csv.moc"
