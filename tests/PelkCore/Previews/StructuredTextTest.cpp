/*
 * Pins the exact output of the three plain formatters: JSONPretty, YAMLPretty and HexDumper. Qt
 * Test runs json, yaml and hex once for each row of the matching _data slot, and the other slots
 * cover very large or deeply nested input and the hex dump's line layout. Whitespace is part of
 * the expected strings, so a changed indent or padding fails here.
 */
#include "TestRegistry.h"

#include "Previews/HexDumper.h"
#include "Previews/JSONPretty.h"
#include "Previews/YAMLPretty.h"

#include <QTest>

using namespace Pelk;

class StructuredTextTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void json_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        // Covers the whole style at once: two spaces per level, a space on both sides of the
        // colon, sorted keys and "/" written as "\/".
        QTest::newRow("keys sorted and nested indented") << "{\"b\":[1,{\"d\":null,\"c\":true}],\"a\":\"x/y\"}"
                                                         << "{\n  \"a\" : \"x\\/y\",\n  \"b\" : [\n    1,\n    {\n"
                                                            "      \"c\" : true,\n      \"d\" : null\n    }\n  ]\n}";
        QTest::newRow("bare number") << " 42 " << "42";
        QTest::newRow("bare string") << "\"a/b\"" << "\"a\\/b\"";
        // The later value wins.
        QTest::newRow("duplicate keys keep one") << "{\"a\":1,\"a\":2}" << "{\n  \"a\" : 2\n}";
        QTest::newRow("empty containers") << "[{}, []]" << "[\n  {},\n  []\n]";
        QTest::newRow("non-ascii stays raw") << "[\"żółw\"]" << "[\n  \"żółw\"\n]";
        // Not JSON: unchanged.
        QTest::newRow("trailing comma") << "[1,]" << "[1,]";
        // Valid only as the inside of an array: put in brackets, this would parse as [1, 2]. It
        // must still count as two values and come back as it was.
        QTest::newRow("two values") << "1, 2" << "1, 2";
        // In brackets this would read [1],[2], two arrays in a row, which is no single JSON value
        // either.
        QTest::newRow("closing the wrapper") << "1],[2" << "1],[2";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("text") << "hello" << "hello";
    }

    void json()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(JSONPretty::prettyPrint(input), output);
    }

    // A stranger's JSON: nesting past the reader's limit comes back unchanged, without
    // exhausting the stack, and a long flat document is written in full.
    void hostileJson()
    {
        const QString deep = QString(200'000, QLatin1Char('[')) + QString(200'000, QLatin1Char(']'));
        QCOMPARE(JSONPretty::prettyPrint(deep), deep);
        const QString deepObjects = QStringLiteral("{\"a\":").repeated(100'000) + QStringLiteral("1")
            + QString(100'000, QLatin1Char('}'));
        QCOMPARE(JSONPretty::prettyPrint(deepObjects), deepObjects);
        // The counterpart of the deep cases: 500 levels are still within the limit and get
        // formatted.
        const QString nested = QString(500, QLatin1Char('[')) + QString(500, QLatin1Char(']'));
        QVERIFY(JSONPretty::prettyPrint(nested).startsWith(QStringLiteral("[\n  [\n    [")));
        const QString line = QStringLiteral("[\"") + QString(3'000'000, QLatin1Char('x')) + QStringLiteral("\"]");
        // The four added characters are a line feed and two spaces before the string and a line
        // feed after it.
        QCOMPARE(JSONPretty::prettyPrint(line).size(), line.size() + 4);
    }

    void yaml_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        // Three blank lines shrink to one, and a tab becomes two spaces wherever it stands,
        // without aligning to a tab stop.
        QTest::newRow("blank runs and tabs") << "a:\n\n\n\nb:\tc" << "a:\n\nb:  c";
        QTest::newRow("tab indent") << "a:\n\tb: 1" << "a:\n  b: 1";
        QTest::newRow("spaces-only line is blank") << "a: 1\n   \n\nb: 2  " << "a: 1\n\nb: 2";
        QTest::newRow("trailing tab") << "a: 1\t" << "a: 1";
        // Blank lines at the end go, but the line feed that closes the last line of text stays.
        QTest::newRow("one final line feed") << "a: 1\n\n\n" << "a: 1\n";
        // Double spaces inside a line, flow lists and comments stay as they are: the formatter
        // touches only tabs, line ends, trailing blanks and blank lines.
        QTest::newRow("nothing parsed") << "- [a,  b]   # c\n  k:   v" << "- [a,  b]   # c\n  k:   v";
        QTest::newRow("crlf") << "a: 1\r\n\r\n\r\nb: 2\r\n" << "a: 1\n\nb: 2\n";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("tabs and spaces at the end") << "a: 1 \t \t\nb" << "a: 1\nb";
        QTest::newRow("a line of tabs is blank") << "a\n\t\t\n\t\nb" << "a\n\nb";
        QTest::newRow("tabs inside") << "a:\t[b,\tc]" << "a:  [b,  c]";
    }

    void yaml()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(YAMLPretty::prettyPrint(input), output);
    }

    // Five million tabs: each is two spaces, the line written once.
    void hostileYaml()
    {
        const QString tabs(5'000'000, QLatin1Char('\t'));
        QCOMPARE(YAMLPretty::prettyPrint(QString(tabs + QStringLiteral("x"))), QString(10'000'000, QLatin1Char(' ')) + QStringLiteral("x"));
        // Both lines of tabs count as blank and fold into one empty line, which is kept even at
        // the start of the text.
        QCOMPARE(YAMLPretty::prettyPrint(QString(tabs + QStringLiteral("\n") + tabs + QStringLiteral("\ny"))), QStringLiteral("\ny"));
    }

    void hex_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("dump");
        QTest::newRow("empty") << QByteArray() << "";
        // Sixteen bytes fill a hex column of 16 * 3 - 1 = 47 characters. The lone "51" takes 2, so
        // 45 spaces follow to keep the text column aligned.
        QTest::newRow("seventeen bytes") << QByteArray("ABCDEFGHIJKLMNOPQ")
                                         << "00000000  41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP\n"
                                            "00000010  51" + QString(45, QLatin1Char(' ')) + "  Q\n";
        // The length is given because the first byte is zero. Seven bytes take 20 of the 47
        // columns, which leaves 27 spaces; only the space and "~" show as themselves.
        QTest::newRow("unprintable bytes") << QByteArray("\x00\x1F \x7E\x7F\x80\xFF", 7)
                                           << "00000000  00 1F 20 7E 7F 80 FF" + QString(27, QLatin1Char(' ')) + "  .. ~...\n";
    }

    void hex()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, dump);
        QCOMPARE(HexDumper::dump(bytes, 16), dump);
    }

    void hexLinesAndOffsets()
    {
        QByteArray bytes(65'536, '\0');
        // The cast keeps the low byte, and as 7 is odd the pattern runs through all 256 values,
        // unprintable ones included.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        const QStringList lines = HexDumper::dump(bytes, 16).split(QLatin1Char('\n'));
        // The split leaves an empty string behind the last line feed, hence the extra entry.
        QCOMPARE(lines.size(), 4096 + 1); // every line ends with a line feed
        QVERIFY(lines[4095].startsWith(QStringLiteral("0000FFF0  ")));
        // Offset, gap, hex column, gap and one character per byte: 75 in all.
        QCOMPARE(lines[4095].size(), 8 + 2 + 47 + 2 + 16);
        QCOMPARE(HexDumper::dump(QByteArray("abc"), 1), QStringLiteral("00000000  61  a\n00000001  62  b\n00000002  63  c\n"));
    }
};

PELK_TEST_CLASS(StructuredTextTest)
#include "StructuredTextTest.moc"
