/*
 * Checks the HTML that SyntaxHighlighter::highlight makes of source text, line by line. Each row
 * of lines_data gives a language, a source and the expected lines, which lines() compares after
 * htmlOf has turned the result into strings. The remaining slots cover escaping, very large input
 * and a cancelled token. The rows depend on exact markup, so a new class name or entity has to be
 * changed in the helpers and rows together.
 */
#include "TestRegistry.h"

#include "Previews/SyntaxHighlighter.h"

#include <QTest>

using namespace Pelk;

namespace {

// These four wrap the text as it is and escape nothing, so a row must pass entities itself, such
// as &quot; for a quote mark.
QString kw(const QString &text) { return QStringLiteral("<span class=\"kw\">") + text + QStringLiteral("</span>"); }
QString str(const QString &text) { return QStringLiteral("<span class=\"str\">") + text + QStringLiteral("</span>"); }
QString num(const QString &text) { return QStringLiteral("<span class=\"num\">") + text + QStringLiteral("</span>"); }
QString com(const QString &text) { return QStringLiteral("<span class=\"com\">") + text + QStringLiteral("</span>"); }

QStringList htmlOf(const HighlightedLines &lines)
{
    QStringList html;
    for (qsizetype i = 0; i < lines.size(); ++i)
        html << lines.html(i).toString();
    return html;
}

} // namespace

class SyntaxHighlighterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lines_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("html");

        // Even an empty source has one line, so a preview of it is never without lines.
        QTest::newRow("empty") << "swift" << "" << QStringList{""};
        QTest::newRow("swift statement") << "swift" << "let x = 1 // c"
                                         << QStringList{kw("let") + " x = " + num("1") + " " + com("// c")};
        // The "#" belongs to the string, so no comment may start there.
        QTest::newRow("comment marker inside a string") << "python" << "s = \"a # b\""
                                                        << QStringList{"s = " + str("&quot;a # b&quot;")};
        // The source is 'it\'s' x. The backslash keeps the second apostrophe from ending the
        // string and stays visible in the output.
        QTest::newRow("escaped apostrophe") << "python" << "'it\\'s' x"
                                            << QStringList{str("&#39;it\\&#39;s&#39;") + " x"};
        // A string without its closing quote runs to the end of the text, and its span is still
        // closed.
        QTest::newRow("unclosed string") << "javascript" << "f(\"abc" << QStringList{"f(" + str("&quot;abc")};
        QTest::newRow("backquote string") << "javascript" << "`a ${b}`" << QStringList{str("`a ${b}`")};
        QTest::newRow("hexadecimal") << "swift" << "0xFF" << QStringList{num("0xFF")};
        // Letters that are hex digits stay in the number even without 0x; the next row shows that
        // "g" ends it.
        QTest::newRow("digit and hex letters") << "swift" << "1abc" << QStringList{num("1abc")};
        QTest::newRow("digit then g") << "swift" << "1g" << QStringList{num("1") + "g"};
        // The digit in x1 belongs to the word, while 2.5e3 is one number with its point and
        // exponent.
        QTest::newRow("identifier with digits") << "swift" << "x1 = 2.5e3" << QStringList{"x1 = " + num("2.5e3")};
        QTest::newRow("sign is no number") << "swift" << "-1" << QStringList{"-" + num("1")};
        // Keywords are case-sensitive and differ by language: this row and the next expect
        // opposite results for the same text.
        QTest::newRow("python True") << "python" << "True true" << QStringList{kw("True") + " true"};
        QTest::newRow("javascript true") << "javascript" << "True true" << QStringList{"True " + kw("true")};
        QTest::newRow("typescript shares the list") << "typescript" << "interface A {}"
                                                    << QStringList{kw("interface") + " A {}"};
        QTest::newRow("less-than") << "swift" << "a<b && c>d"
                                   << QStringList{"a&lt;b &amp;&amp; c&gt;d"};
        // Strings and numbers are still marked in HTML, but "//" starts no comment and "if" is no
        // keyword. The tags themselves appear as escaped text.
        QTest::newRow("html has no keywords or comments")
            << "html" << "<a href=\"x\">1</a> // if"
            << QStringList{"&lt;a href=" + str("&quot;x&quot;") + "&gt;" + num("1") + "&lt;/a&gt; // if"};
        // "p" is no hex digit, so the number ends at 12 and the unit stays plain. "#" starts no
        // comment in CSS.
        QTest::newRow("css") << "css" << "p { margin: 12px } # x" << QStringList{"p { margin: " + num("12") + "px } # x"};
        QTest::newRow("shell comment after a dollar") << "shell" << "echo $#" << QStringList{kw("echo") + " $" + com("#")};
        QTest::newRow("json literals") << "json" << "[true, null]" << QStringList{"[" + kw("true") + ", " + kw("null") + "]"};
        QTest::newRow("yaml") << "yaml" << "on: yes # c" << QStringList{"on: " + kw("yes") + " " + com("# c")};
        // A language without a list falls back to strings and numbers only.
        QTest::newRow("unknown language") << "cobol" << "if 'x' // 2" << QStringList{"if " + str("&#39;x&#39;") + " // " + num("2")};
        // Letters outside ASCII count as word characters, so the 1 in ñ1 is not a number.
        QTest::newRow("words of any script") << "swift" << "let café = ñ1" << QStringList{kw("let") + " café = ñ1"};
        // The first word is "in" with a combining accent. Ending the word before the mark would
        // wrongly show it as the keyword.
        QTest::newRow("a combining mark stays in its word") << "swift" << "in\u0301 in"
                                                            << QStringList{"in\u0301 " + kw("in")};
        // This letter takes two UTF-16 units, which must stay together in the output.
        QTest::newRow("astral letters") << "python" << "𝑥 = 1" << QStringList{"𝑥 = " + num("1")};

        // Lines: split at line feeds, a CR LF is one line end.
        // A line feed at the very end closes the last line; it opens no empty one.
        QTest::newRow("two lines, each ended") << "swift" << "let a\nlet b\n" << QStringList{kw("let") + " a", kw("let") + " b"};
        QTest::newRow("the last line not ended") << "swift" << "let a\nlet b" << QStringList{kw("let") + " a", kw("let") + " b"};
        // The first line feed ends "let a" and the second ends an empty line, so there are two
        // lines, not three.
        QTest::newRow("an empty last line") << "swift" << "let a\n\n" << QStringList{kw("let") + " a", ""};
        // One line here, where PreviewText::LineReader gives two for the same text.
        QTest::newRow("one empty line") << "swift" << "\n" << QStringList{""};
        // The carriage return must not end up inside the comment's span.
        QTest::newRow("crlf lines") << "swift" << "// c\r\nlet x\r\n" << QStringList{com("// c"), kw("let") + " x"};
        QTest::newRow("lone carriage return stays") << "swift" << "a\rb" << QStringList{"a\rb"};
    }

    void lines()
    {
        QFETCH(QString, language);
        QFETCH(QString, source);
        QFETCH(QStringList, html);
        const HighlightedLines lines = SyntaxHighlighter::highlight(source, language);
        QCOMPARE(htmlOf(lines), html);
        // Line numbers start at 1, while html() and number() take indexes from 0.
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(lines.number(i), i + 1);
    }

    void escaping()
    {
        QCOMPARE(SyntaxHighlighter::escapeHTML(u"<a href=\"x\">'&'</a>"),
                 QStringLiteral("&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;"));
        QCOMPARE(SyntaxHighlighter::escapeHTML(u"plain ü"), QStringLiteral("plain ü"));
    }

    // A huge single line (a minified file) and a file of very many lines are one pass each.
    void hugeInput()
    {
        // The string is never closed, so one span has to cover all two million characters up to
        // the end.
        const QString line = QStringLiteral("x=\"") + QString(2'000'000, QLatin1Char('a'));
        const HighlightedLines one = SyntaxHighlighter::highlight(line, QStringLiteral("python"));
        QCOMPARE(one.size(), 1);
        QVERIFY(one.html(0).endsWith(QString(QString(1000, QLatin1Char('a')) + QStringLiteral("</span>"))));
        const HighlightedLines many = SyntaxHighlighter::highlight(QStringLiteral("x = 1\n").repeated(100'000), QStringLiteral("python"));
        QCOMPARE(many.size(), 100'000);
        QCOMPARE(many.number(many.size() - 1), 100'000);
        // The first and last lines have the same source, so equal HTML shows that nothing carries
        // over between them.
        QCOMPARE(many.html(99'999), many.html(0));
        QCOMPARE(many.html(0).toString(), QStringLiteral("x = ") + num(QStringLiteral("1")));
        const HighlightedLines blank = SyntaxHighlighter::highlight(QString(500'000, QLatin1Char('\n')), QStringLiteral("python"));
        QCOMPARE(blank.size(), 500'000);
        QVERIFY(blank.html(250'000).isEmpty());
    }

    void cancelledTokenStops()
    {
        // The token has fired before the call, so a highlight that returns normally fails the
        // test.
        CancellationSource source;
        source.cancel();
        QVERIFY_THROWS_EXCEPTION(CancelledError,
                                 SyntaxHighlighter::highlight(QStringLiteral("a\n").repeated(1000), QStringLiteral("swift"),
                                                              source.token()));
    }
};

// The class is declared in a .cpp file, so the moc output included below has to supply its
// meta-object code.
PELK_TEST_CLASS(SyntaxHighlighterTest)
#include "SyntaxHighlighterTest.moc"
