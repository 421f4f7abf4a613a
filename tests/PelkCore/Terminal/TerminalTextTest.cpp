/*
 * Checks the text helpers in TerminalText and the path output takes through TerminalScreen. Bytes
 * go in by feed(), which may split characters and escape sequences anywhere; its result says
 * whether a new frame has to be asked for, takeChange() collects that request once, and
 * rendering(), range() and lines() read what is shown. A Reading from tryRead() holds the screen
 * as long as it lives, so a feed from another thread waits until it is dropped. The helper tests
 * are plain tables of input and expected output.
 */
#include "TestRegistry.h"

#include "Terminal/TerminalScreen.h"
#include "Terminal/TerminalText.h"

#include <QTest>

#include <atomic>
#include <optional>
#include <thread>

using namespace Pelk;

class TerminalTextTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commandLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one command trimmed") << " \t ls -l \u00a0" << QStringList{"ls -l"};
        QTest::newRow("blank") << "   \t" << QStringList{};
        QTest::newRow("one per line, in order") << "ls\nrm x" << QStringList{"ls", "rm x"};
        QTest::newRow("CR LF, CR and blank lines") << "a\r\n\r\nb\rc\n\n" << QStringList{"a", "b", "c"};
        QTest::newRow("Unicode line separators") << QString("a\u2028b\u2029c\u0085d") << QStringList{"a", "b", "c", "d"};
        // Just the ESC character goes, so the rest of the colour sequence stays as plain text;
        // stripANSI below takes out whole sequences.
        QTest::newRow("controls are removed, tab kept")
            << QString("echo a\x03" "b\x1b[31m\x7f\u009b\tc") << QStringList{"echo ab[31m\tc"};
    }

    void commandLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(TerminalText::commandLines(text), expected);
    }

    void stripANSI_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("colours") << "\x1b[1;31mred\x1b[0m\r\n" << "red\n";
        QTest::newRow("title by BEL and by ESC backslash") << "a\x1b]0;t\x07" "b\x1b]2;t\x1b\\c" << "abc";
        // The ESC at the very end has nothing after it and is dropped as well.
        QTest::newRow("charset and other escapes") << "a\x1b(Bb\x1b" "Mc\x1b" << "abc";
        QTest::newRow("tab, LF and DEL kept, other controls dropped") << "a\tb\x07\x08\nc\x7f" << "a\tb\nc\x7f";
        QTest::newRow("unfinished sequence") << "a\x1b[12" << "a";
    }

    void stripANSI()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TerminalText::stripANSI(text), expected);
    }

    void lastGraphemes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short text whole") << "abc" << 5 << "abc";
        QTest::newRow("plain tail") << "abcdef" << 2 << "ef";
        QTest::newRow("a combining mark stays with its letter") << QString("xe\u0301e\u0301") << 2 << QString("e\u0301e\u0301");
        QTest::newRow("emoji pairs are one cluster") << QString::fromUtf8("a\xf0\x9f\x98\x80\xf0\x9f\x98\x80") << 1
                                                   << QString::fromUtf8("\xf0\x9f\x98\x80");
        QTest::newRow("CR LF is one cluster") << "ab\r\n" << 1 << "\r\n";
        // One x with 300 marks is a single cluster of 301 UTF-16 units, so a count of 1 must give
        // back all 301.
        QString marks = QStringLiteral("x");
        for (int i = 0; i < 300; ++i)
            marks += QChar(0x301);
        QTest::newRow("a cluster longer than the first window") << "ab" + marks << 1 << marks;
        QTest::newRow("long text, few clusters") << "q" + marks + marks << 2 << marks + marks;
    }

    void lastGraphemes()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(TerminalText::lastGraphemes(text, count), expected);
    }

    // Bytes as a pseudo-terminal hands them over: split anywhere, partly not UTF-8.
    void screenDecodesAcrossReads_data()
    {
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QString>("expected");
        QTest::newRow("é split between reads") << QList<QByteArray>{"caf\xc3", "\xa9!"} << QString::fromUtf8("caf\xc3\xa9!");
        QTest::newRow("colour split between reads") << QList<QByteArray>{"a\x1b[3", "1mb\x1b", "[0mc"} << "abc";
        QTest::newRow("a Latin-1 byte shows U+FFFD") << QList<QByteArray>{"caf\xe9!"} << QString("caf\ufffd!");
        // 0xC3 waits for a second byte; b can't be one, so the wait ends in U+FFFD and b is still
        // shown.
        QTest::newRow("a cut sequence then a new one")
            << QList<QByteArray>{"a\xc3", "b"} << QString("a\ufffd" "b");
        QTest::newRow("four bytes over three reads")
            << QList<QByteArray>{"\xf0\x9f", "\x98", "\x80"} << QString::fromUtf8("\xf0\x9f\x98\x80");
        // Each of the three bytes held back becomes a U+FFFD of its own once A shows that the
        // character won't be finished.
        QTest::newRow("a cut four-byte character then text")
            << QList<QByteArray>{"\xf0\x9f", "\x98", "A"} << QString("\ufffd\ufffd\ufffdA");
        // After 0xE0 UTF-8 allows 0xA0 to 0xBF, so 0x80 settles it at once and both bytes become
        // U+FFFD.
        QTest::newRow("an impossible second byte is not waited for")
            << QList<QByteArray>{"x\xe0\x80", "y"} << QString("x\ufffd\ufffdy");
        // A character cut by a read is finished by the next one's first bytes on its own.
        QTest::newRow("finished, then another cut")
            << QList<QByteArray>{"\xf0\x9f", "\x98", "\x80\xe6", "\x97\xa5!"} << QString::fromUtf8("\xf0\x9f\x98\x80\xe6\x97\xa5!");
        // A decoder started afresh at this point could drop U+FEFF as a byte-order mark; in
        // mid-stream it is a character and must be kept.
        QTest::newRow("finished, then a byte-order mark that stays")
            << QList<QByteArray>{"a\xe6\x97", "\xa5\xef\xbb\xbf" "b"} << QString::fromUtf8("a\xe6\x97\xa5\xef\xbb\xbf" "b");
        QTest::newRow("finished, then a stray continuation byte")
            << QList<QByteArray>{"\xc3", "\xa9\x80"} << QString::fromUtf8("\xc3\xa9") + QChar(0xFFFD);
        QTest::newRow("not finished by the next read") << QList<QByteArray>{"\xe6\x97", "A\xa5"}
                                                       << QString("\ufffd\ufffdA\ufffd");
    }

    void screenDecodesAcrossReads()
    {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QString, expected);
        TerminalScreen screen(24, 80);
        for (const QByteArray &read : reads)
            screen.feed(read);
        QVERIFY(screen.takeChange());
        QCOMPARE(screen.rendering(), expected);
        QVERIFY(!screen.takeChange()); // one frame per change
    }

    // Many reads, one frame: only the first read after a frame asks for the next.
    void screenAsksForOneRenderingPerChange()
    {
        TerminalScreen screen(24, 80);
        QVERIFY(screen.feed("a"));
        QVERIFY(!screen.feed("b"));
        QVERIFY(screen.takeChange());
        QCOMPARE(screen.rendering(), QStringLiteral("ab"));
        QVERIFY(screen.feed("c"));
        // reset() also withdraws the request c made: takeChange() finds none, and the next feed
        // asks again, with d alone on the screen.
        screen.reset();
        QVERIFY(!screen.takeChange());
        QVERIFY(screen.feed("d"));
        QCOMPARE(screen.rendering(), QStringLiteral("d"));
        // What a view reads: the lines' numbers, versions and texts.
        const TerminalScreen::Range range = screen.range();
        // The screen has 24 rows, but the range here ends after the one line with text.
        QCOMPARE(range.end - range.first, 1);
        const std::vector<TerminalScreen::Line> lines = screen.lines(range.first, range.end);
        QCOMPARE(lines.front().text, QStringLiteral("d"));
        QCOMPARE(screen.versions(range.first, range.end).front(), lines.front().version);
    }

    // A frame never waits for the reader: while output is being fed (the screen held by the
    // feeding thread) tryRead() gives nothing at once; the feed, output larger than one slice
    // included, is all there once it is done.
    void framesNeverWaitForTheFeed()
    {
        TerminalScreen screen(24, 80);
        std::optional<TerminalScreen::Reading> held = screen.tryRead();
        QVERIFY(held);
        QByteArray output;
        for (int line = 0; line < 2000; ++line)
            output += QByteArray::number(line) + "\r\n";
        QVERIFY(output.size() > TerminalScreen::feedSlice);
        std::atomic<bool> fed = false;
        std::thread reader([&] {
            screen.feed(output);
            fed = true;
        });
        // The reader is held up by this thread's reading; another thread's frame gets nothing.
        bool gotNothing = false;
        std::thread frame([&] { gotNothing = !screen.tryRead(); });
        frame.join();
        QVERIFY(gotNothing);
        QVERIFY(!fed);
        // Has to come before join(): the reader waits for this reading to go, and joining it first
        // would block both threads for good.
        held.reset();
        reader.join();
        const std::optional<TerminalScreen::Reading> reading = screen.tryRead();
        QVERIFY(reading);
        const TerminalScreen::Range range = reading->range();
        // The output ends with a line end, yet the last line in range is 1999, not the empty one
        // below it.
        QCOMPARE(reading->line(range.end - 1).text, QStringLiteral("1999"));
    }

    void renderingKeepsTheLastClusters()
    {
        TerminalScreen screen(24, 80);
        // 79 characters stay one short of the 80 columns, so no line wraps; 6000 such lines make
        // 474,000 characters before line ends.
        const QByteArray line = QByteArray(79, 'x') + "\r\n";
        for (int i = 0; i < 6000; ++i)
            screen.feed(line);
        const QString shown = screen.rendering();
        // Each character here is one UTF-16 unit, so size() can be held against a limit counted in
        // characters.
        QCOMPARE(shown.size(), TerminalScreen::maxRenderedCharacters);
        QVERIFY(shown.endsWith(QString(79, u'x')));
    }
};

PELK_TEST_CLASS(TerminalTextTest)
#include "TerminalTextTest.moc"
