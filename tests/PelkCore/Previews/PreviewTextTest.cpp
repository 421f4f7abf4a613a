/*
 * Checks how PreviewText::LineReader splits text, reading each row twice: once with next() and
 * once with atEnd(), peek() and advance(). Both ways must give the same lines. Line feeds separate
 * lines here, so a text that ends in one has an empty last line.
 */
#include "TestRegistry.h"

#include "Previews/PreviewText.h"

#include <QTest>

using namespace Pelk;

class PreviewTextTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Lines of every length around the part looked at character by character (32), the line
    // ends among them.
    void lineReader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << "" << QStringList{""};
        QTest::newRow("one line feed") << "\n" << QStringList{"", ""};
        QTest::newRow("empty lines") << "\n\n\n" << QStringList{"", "", "", ""};
        QTest::newRow("crlf") << "a\r\nb\r\n" << QStringList{"a", "b", ""};
        QTest::newRow("a lone carriage return stays") << "a\rb\n\r" << QStringList{"a\rb", "\r"};
        // 31, 32 and 33 put the line end just before, at and just after the 32-character border;
        // 64 and 200 lie well past it.
        for (const int length : {31, 32, 33, 64, 200}) {
            const QString line(length, QLatin1Char('x'));
            QTest::addRow("%d characters, then short", length) << line + "\nab\n" + line << QStringList{line, "ab", line};
            QTest::addRow("%d characters and crlf", length) << line + "\r\n" << QStringList{line, ""};
        }
    }

    void lineReader()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        PreviewText::LineReader reader(text);
        QStringList read;
        // An empty line must not end this loop: "\n" has to yield two of them.
        while (const auto line = reader.next())
            read << line->toString();
        QCOMPARE(read, lines);
        PreviewText::LineReader peeking(text);
        QStringList peeked;
        for (; !peeking.atEnd(); peeking.advance())
            peeked << peeking.peek().toString();
        QCOMPARE(peeked, lines);
    }
};

PELK_TEST_CLASS(PreviewTextTest)
#include "PreviewTextTest.moc"
