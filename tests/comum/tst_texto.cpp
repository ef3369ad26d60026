// SPDX-License-Identifier: GPL-3.0-or-later
#include "texto.h"

#include <QTest>

// Checks the text helpers: trimming, upper case, and reading decimal digits from user input. The
// trimming and number tests are table-driven: Qt Test runs each once for every row its _data
// function adds, and QFETCH picks up that row's columns. The helpers get plain strings and keep
// nothing between calls, so the tests need no set-up and can run in any order.
class TstTexto : public QObject
{
    Q_OBJECT

private slots:
    void trimming_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("spaces and tabs") << QStringLiteral(" \t ABC \r\n") << QStringLiteral("ABC");
        QTest::newRow("no-break space") << QStringLiteral("\u00A0ABC\u00A0") << QStringLiteral("ABC");
        QTest::newRow("ideographic and em spaces") << QStringLiteral("\u3000A B\u2003") << QStringLiteral("A B");
        // U+FEFF is not white space in Unicode, so it has to survive trimming.
        QTest::newRow("byte-order mark is not blank") << QStringLiteral("\uFEFFABC") << QStringLiteral("\uFEFFABC");
        QTest::newRow("only blanks") << QStringLiteral(" \u00A0 ") << QString();
    }
    void trimming()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(trimmed_text(input), expected);
    }

    void upper_case()
    {
        QCOMPARE(upper_text(u"gestão"), QStringLiteral("GESTÃO"));
        // Upper case can lengthen a text: six letters become seven, as ß turns into SS.
        QCOMPARE(upper_text(u"straße"), QStringLiteral("STRASSE"));
        QCOMPARE(code_text(u"\u00A0abc "), QStringLiteral("ABC"));
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("is_number");
        QTest::addColumn<qint64>("value"); // -1: no value
        QTest::newRow("plain") << QStringLiteral("123") << true << qint64(123);
        QTest::newRow("leading zeros") << QStringLiteral("000123") << true << qint64(123);
        QTest::newRow("full-width digits") << QStringLiteral("１２３") << true << qint64(123);
        QTest::newRow("arabic-indic digits") << QStringLiteral("\u0664\u0662") << true << qint64(42);
        // Each of these digits takes two UTF-16 units, so four units must read as 3 and 0.
        QTest::newRow("mathematical digits outside the BMP")
            << QStringLiteral("\U0001D7D1\U0001D7CE") << true << qint64(30);
        QTest::newRow("letter") << QStringLiteral("12a") << false << qint64(-1);
        QTest::newRow("superscript is not decimal") << QStringLiteral("1²") << false << qint64(-1);
        QTest::newRow("sign") << QStringLiteral("-5") << false << qint64(-1);
        QTest::newRow("empty") << QString() << false << qint64(-1);
        // One more than the largest qint64: still all digits, but without a value.
        QTest::newRow("too large for 64 bits") << QStringLiteral("9223372036854775808") << true << qint64(-1);
        QTest::newRow("largest 64-bit value")
            << QStringLiteral("9223372036854775807") << true << qint64(9223372036854775807);
        QTest::newRow("many leading zeros") << QStringLiteral("0000000000000000000000000007") << true << qint64(7);
    }
    void numbers()
    {
        QFETCH(QString, input);
        QFETCH(bool, is_number);
        QFETCH(qint64, value);
        QCOMPARE(is_decimal_number(input), is_number);
        const auto parsed = decimal_value(input);
        // The -1 in a row means that no value is expected, whatever is_number says.
        QCOMPARE(parsed.has_value(), value >= 0);
        if (parsed)
            QCOMPARE(*parsed, value);
    }

    void digits_of()
    {
        QCOMPARE(decimal_digits_of(u"2020/2021"), QStringLiteral("20202021"));
        QCOMPARE(decimal_digits_of(u"mês ３a"), QStringLiteral("3"));
        QCOMPARE(decimal_digits_of(u"abc"), QString());
        QCOMPARE(two_digits(3), QStringLiteral("03"));
        QCOMPARE(two_digits(13), QStringLiteral("13"));
        // Two is the least width, not a limit: 123 is not cut.
        QCOMPARE(two_digits(123), QStringLiteral("123"));
    }
};

QTEST_GUILESS_MAIN(TstTexto)
#include "tst_texto.moc"
