/*
 * Feeds short texts to INIFile::parse and compares the resulting map, section name to entries,
 * with the expected one. The table fixes the grammar one rule per row, including indented blocks
 * and continuations, whose meaning depends on the key before them. A second test checks that line
 * ends and a byte order mark change nothing.
 */
#include "TestRegistry.h"

#include "Models/Connections/Discovery/INIFile.h"

#include <QTest>

using namespace Pelk;

using Sections = QMap<QString, INIFile::Entries>;
// The alias is needed as well: the comma in the map type would split this macro's argument.
Q_DECLARE_METATYPE(Sections)

class INIFileTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Sections>("sections");
        using E = INIFile::Entries;
        QTest::newRow("empty") << QString() << Sections{};
        QTest::newRow("comments and blanks only") << QStringLiteral("# a\n; b\n\n   \n") << Sections{};
        // A key with no section to belong to is dropped: region appears nowhere in the result.
        QTest::newRow("key before any header") << QStringLiteral("region = x\n[default]\nk = v\n")
                                               << Sections{{"default", E{{"k", "v"}}}};
        QTest::newRow("spaces inside brackets, case kept")
            << QStringLiteral("[ dev ]\na = 1\n[Dev]\nb = 2\n") << Sections{{"dev", E{{"a", "1"}}}, {"Dev", E{{"b", "2"}}}};
        QTest::newRow("empty header") << QStringLiteral("[]\na = 1\n") << Sections{{"", E{{"a", "1"}}}};
        // The second [default] adds to the first: a stays 1, b goes from 2 to 3, c is new. A
        // header without keys still yields a section, here other.
        QTest::newRow("repeated header merges, later wins")
            << QStringLiteral("[default]\na = 1\nb = 2\n[other]\n[default]\nb = 3\nc = 4\n")
            << Sections{{"default", E{{"a", "1"}, {"b", "3"}, {"c", "4"}}}, {"other", E{}}};
        QTest::newRow("keys without case, colon form replaces")
            << QStringLiteral("[p]\nREGION = a\nRegion: b\n") << Sections{{"p", E{{"region", "b"}}}};
        QTest::newRow("remark stays in the value") << QStringLiteral("[p]\nk = v # note\n")
                                                   << Sections{{"p", E{{"k", "v # note"}}}};
        // An empty value opens a block. Its indented keys are stored twice, as "s3.endpoint_url"
        // and as plain "endpoint_url".
        QTest::newRow("nested block")
            << QStringLiteral("[p]\ns3 =\n  endpoint_url = e\nregion = r\n")
            << Sections{{"p", E{{"s3", ""}, {"s3.endpoint_url", "e"}, {"endpoint_url", "e"}, {"region", "r"}}}};
        // The blank line leaves the s3 block open, but "k = v" closes it. The indented max then
        // follows a key that has a value, so it is stored as a plain key and not as "k.max".
        QTest::newRow("blank line inside a block; unindented key ends it")
            << QStringLiteral("[p]\ns3 =\n\n\tendpoint_url = e\nk = v\n  max = 1\n")
            << Sections{{"p", E{{"s3", ""}, {"s3.endpoint_url", "e"}, {"endpoint_url", "e"}, {"k", "v"}, {"max", "1"}}}};
        // The plain copy of a nested key goes into the same map as the profile's own keys, so the
        // later b replaces a.
        QTest::newRow("nested value overwrites the profile's")
            << QStringLiteral("[p]\nregion = a\ns3 =\n  region = b\n")
            << Sections{{"p", E{{"region", "b"}, {"s3", ""}, {"s3.region", "b"}}}};
        QTest::newRow("empty value never clears") << QStringLiteral("[p]\nk = v\nk =\n") << Sections{{"p", E{{"k", "v"}}}};
        QTest::newRow("continuation after a value")
            << QStringLiteral("[p]\nk = one\n  two\n") << Sections{{"p", E{{"k", "one two"}}}};
        // "loose" has no separator and k is empty, so the line is dropped. "a: b" becomes a plain
        // key with no "k.a" beside it, unlike a nested key written with an equals sign.
        QTest::newRow("no continuation of an empty value: colon form")
            << QStringLiteral("[p]\nk =\n  loose\n  a: b\n") << Sections{{"p", E{{"k", ""}, {"a", "b"}}}};
        // "= x" does not reset the current key, so "two" still continues k.
        QTest::newRow("empty key skipped, current key kept")
            << QStringLiteral("[p]\nk = one\n= x\n  two\n") << Sections{{"p", E{{"k", "one two"}}}};
        QTest::newRow("no-break space trims, quotes stay")
            << QStringLiteral("[p]\n\u00a0k\u00a0=\u00a0\"v\"\u00a0\n") << Sections{{"p", E{{"k", "\"v\""}}}};
    }
    void parses()
    {
        QFETCH(QString, text);
        QFETCH(Sections, sections);
        QCOMPARE(INIFile::parse(text).sections, sections);
    }

    void lineEndsAndByteOrderMarkDoNotMatter()
    {
        const QString lf = QStringLiteral("[default]\naws_access_key_id = A\ns3 =\n  endpoint_url = e\n");
        const Sections expected = INIFile::parse(lf).sections;
        // Without this, a parser that returned nothing would pass the comparisons below, as empty
        // equals empty.
        QVERIFY(!expected.isEmpty());
        QString crlf = lf;
        crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        QString cr = lf;
        // A lone carriage return must end a line too, or the whole text would be read as one line.
        cr.replace(QLatin1Char('\n'), QLatin1Char('\r'));
        QCOMPARE(INIFile::parse(crlf).sections, expected);
        QCOMPARE(INIFile::parse(cr).sections, expected);
        QCOMPARE(INIFile::parse(QChar(0xFEFF) + crlf).sections, expected);
    }
};

PELK_TEST_CLASS(INIFileTest)
#include "INIFileTest.moc"
