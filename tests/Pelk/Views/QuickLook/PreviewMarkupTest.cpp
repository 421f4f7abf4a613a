/*
 * Data-driven checks of the PreviewMarkup functions: highlighted HTML turned into styled text,
 * tags stripped from rendered Markdown, durations, dimensions and the order of property names.
 * Most tests come as a pair, a _data slot that fills a table and a slot of the same name that Qt
 * Test runs once per row. Expected values are plain strings; for colours, describe() first turns
 * the format ranges into a short text, so that a failing comparison can be read.
 */
#include "TestRegistry.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/QuickLook/PreviewMarkup.h"

#include <QApplication>
#include <QTest>

#include <limits>

using namespace Pelk;

namespace {

// A run as "start+length:colour", the colour named by what the table gives it.
QString describe(const PreviewMarkup::StyledText &styled, const QPalette &palette)
{
    // The colours come from the palette the caller passes, so it must be the one the styled text
    // was made with, or runs fall through to "?". The green is built from the same kind of
    // floating-point RGB value because QColor equality is exact, not approximate.
    const QList<std::pair<QString, QColor>> names{
        {QStringLiteral("pink"), PelkColor::system(PelkColor::System::pink, palette)},
        {QStringLiteral("green"), QColor::fromRgbF(0.55f, 0.65f, 0.2f)},
        {QStringLiteral("secondary"), PelkColor::secondary(palette)},
        {QStringLiteral("orange"), PelkColor::system(PelkColor::System::orange, palette)},
        {QStringLiteral("primary"), PelkColor::primary(palette)},
    };
    QStringList runs;
    for (const QTextLayout::FormatRange &run : styled.formats) {
        QString name = QStringLiteral("?");
        // There is no break, so if two entries had the same colour in some palette the later label
        // would be reported.
        for (const auto &[label, colour] : names)
            if (run.format.foreground().color() == colour)
                name = label;
        // Only formatted stretches are listed: text without a run leaves no trace, and a line with
        // no formats gives an empty string.
        runs << QStringLiteral("%1+%2:%3").arg(run.start).arg(run.length).arg(name);
    }
    return runs.join(QLatin1Char(' '));
}

} // namespace

class PreviewMarkupTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before highlightedLines(). The column names and types must match the
    // QFETCH lines there, and each row's values must follow the order of the columns.
    void highlightedLines_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("runs");
        QTest::newRow("keyword then plain text") << "<span class=\"kw\">func</span> name()" << "func name()" << "0+4:pink";
        // Starts count in the text left after tags go and entities are decoded: "s" with its
        // quotes fills 0 to 2, 42 fills 3 and 4, and the comment starts at 5.
        QTest::newRow("every class of the table")
            << "<span class=\"str\">\"s\"</span><span class=\"num\">42</span><span class=\"com\"># c</span>"
            << "\"s\"42# c" << "0+3:green 3+2:orange 5+3:secondary";
        QTest::newRow("a class outside the table is primary") << "<span class=\"xyz\">v</span>" << "v" << "0+1:primary";
        QTest::newRow("classes compare case and all") << "<span class=\"KW\">v</span>" << "v" << "0+1:primary";
        QTest::newRow("the empty class is primary") << "<span class=\"\">v</span>" << "v" << "0+1:primary";
        QTest::newRow("entities") << "a &lt;b&gt; &quot;c&quot; &#39;d&#39;" << "a <b> \"c\" 'd'" << "";
        // Decoding is a single pass: what it produces is not decoded again, so &amp;amp; stops at
        // &amp;.
        QTest::newRow("an ampersand escaped twice stays escaped once") << "&amp;amp;" << "&amp;" << "";
        QTest::newRow("entities inside a span") << "<span class=\"str\">&quot;&lt;&quot;</span>" << "\"<\"" << "0+3:green";
        // With no > after it, the < and everything behind it are dropped, but the space before it
        // stays.
        QTest::newRow("a lone < ends the line") << "x < y" << "x " << "";
        QTest::newRow("other tags go, their text stays") << "<b>bold</b> text" << "bold text" << "";
        QTest::newRow("a class without its closing quote has no colour")
            << "<span class=\">kept</span> after" << "kept after" << "";
        QTest::newRow("a span never closed drops its tag only") << "<span class=\"kw\">open" << "open" << "";
        // The first closing tag ends the outer span, and the inner opening tag is kept as text.
        // The run is a (1) plus the 18 characters of that tag plus b (1), which makes 20; c
        // follows without colour and the leftover closing tag is dropped.
        QTest::newRow("spans do not nest")
            << "<span class=\"kw\">a<span class=\"str\">b</span>c</span>" << "a<span class=\"str\">bc" << "0+20:pink";
        QTest::newRow("empty") << "" << "" << "";
    }
    void highlightedLines()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QFETCH(QString, runs);
        // One palette serves both the conversion and describe(), whose colour lookup depends on
        // it.
        const QPalette palette = QApplication::palette();
        const PreviewMarkup::StyledText styled = PreviewMarkup::highlightedAttributed(html, palette);
        QCOMPARE(styled.text, text);
        QCOMPARE(describe(styled, palette), runs);
    }

    // A line of openings that never close is one pass, not one per opening: it ends at all.
    void unclosedSpansStayLinear()
    {
        // Each repeat is 18 characters, so the line has 3.6 million. Searching to the end for a
        // closing tag at every opening would take hundreds of billions of steps.
        const QString html = QStringLiteral("<span class=\"kw\">x").repeated(200'000);
        const PreviewMarkup::StyledText styled = PreviewMarkup::highlightedAttributed(html, QApplication::palette());
        QCOMPARE(styled.text, QString(200'000, QLatin1Char('x')));
    }

    void strippedMarkdown_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("blocks keep their line breaks") << "<h1>Title</h1>\n<p>Body</p>\n" << "Title\nBody\n";
        QTest::newRow("a link keeps its text") << "<p>see <a href=\"https://x.example/\">the site</a></p>"
                                               << "see the site";
        QTest::newRow("entities, once") << "<p>a &lt;b&gt; &amp;amp;</p>" << "a <b> &amp;";
        QTest::newRow("an image is never more than its tag") << "<img src=\"file:///etc/passwd\">x" << "x";
        // Only the > itself is removed, so the spaces on both sides of it remain.
        QTest::newRow("a > outside a tag goes too") << "a > b" << "a  b";
    }
    void strippedMarkdown()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(PreviewMarkup::stripHTML(html), text);
    }

    // The preview of Markdown sets a paragraph apart from what follows it, as a text view
    // shows paragraphs; a heading keeps its paragraph on the next line.
    void markdownText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("paragraphs") << "<p>a\nb</p>\n<p>c</p>\n<p>d</p>\n" << "a\nb\n\nc\n\nd\n";
        QTest::newRow("a heading keeps its paragraph") << "<h1>T</h1>\n<p>B</p>\n" << "T\nB\n";
        // Stripping alone would give a and T on adjacent lines; the empty line is added because a
        // paragraph comes before the heading.
        QTest::newRow("a heading after a paragraph") << "<p>a</p>\n<h2>T</h2>\n" << "a\n\nT\n";
        // The line feeds after the opening and closing list tags already leave the empty lines
        // here, so adding another after the paragraph would give two.
        QTest::newRow("a list between paragraphs") << "<p>a</p>\n<ul>\n<li>x</li>\n</ul>\n<p>b</p>\n" << "a\n\nx\n\nb\n";
        // The empty line after x comes from the line feed inside the code block, while the one
        // after a has to be added.
        QTest::newRow("code between paragraphs") << "<p>a</p>\n<pre><code>x\n</code></pre>\n<p>b</p>\n" << "a\n\nx\n\nb\n";
        // If &amp; were decoded before &lt; in separate passes, this would wrongly end as a bare
        // <.
        QTest::newRow("links and entities as stripped") << "<p>see <a href=\"https://x.example/\">the &amp;lt;site</a></p>\n"
                                                        << "see the &lt;site\n";
        // A tag ends at the first >, even inside a quoted attribute. The first tag therefore runs
        // to the end of the em opening, b and c" are left as text, and the stray > goes.
        QTest::newRow("a tag inside a link target") << "<p><a href=\"a<em>b</em>c\">l</a></p>\n" << "bc\"l\n";
    }
    void markdownText()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(PreviewMarkup::markdownText(html), text);
        // Apart from the empty lines, what shows is what stripHTML gives.
        QCOMPARE(PreviewMarkup::markdownText(html).remove(QLatin1Char('\n')), PreviewMarkup::stripHTML(html).remove(QLatin1Char('\n')));
    }

    void durations_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0:00";
        QTest::newRow("59.9 truncates") << 59.9 << "0:59";
        QTest::newRow("65") << 65.0 << "1:05";
        QTest::newRow("3599") << 3599.0 << "59:59";
        QTest::newRow("3600") << 3600.0 << "1:00:00";
        QTest::newRow("3725") << 3725.0 << "1:02:05";
        // Hours are the largest unit and do not roll over into days: 90000 / 3600 is 25.
        QTest::newRow("90000") << 90000.0 << "25:00:00";
        // NaN compares false with everything, so a test for negative values alone would not catch
        // it.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "0:00";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "0:00";
        QTest::newRow("negative") << -5.0 << "0:00";
        QTest::newRow("past 64 bits") << 1e300 << "0:00";
        // The largest signed 64-bit integer is 2^63 - 1, which rounds up to 2^63 as a double. A
        // range check using "greater than" that converted limit would let this value through to an
        // overflowing conversion.
        QTest::newRow("2^63 exactly") << 9223372036854775808.0 << "0:00";
    }
    void durations()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(PreviewMarkup::formatDuration(seconds), text);
    }

    void dimensions_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("full HD") << QSizeF(1920, 1080) << QString::fromUtf8("1920×1080");
        // Rounding would give 720×481 instead.
        QTest::newRow("fractions truncate") << QSizeF(719.9, 480.5) << QString::fromUtf8("719×480");
        QTest::newRow("no grouping") << QSizeF(15360, 8640) << QString::fromUtf8("15360×8640");
        // Each side is replaced by 0 on its own account, one for NaN and one for infinity.
        QTest::newRow("NaN and infinity") << QSizeF(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity())
                                          << QString::fromUtf8("0×0");
    }
    void dimensions()
    {
        QFETCH(QSizeF, size);
        QFETCH(QString, text);
        QCOMPARE(PreviewMarkup::formatDimensions(size), text);
    }

    // By Unicode scalar value: capitals first, and a character past U+FFFF after U+FF21
    // (UTF-16 order would put it first).
    void propertiesInScalarOrder()
    {
        // QMap sorts its keys by UTF-16 code unit. U+1D400 is stored with the lead surrogate D835,
        // below FF21, so returning the map's keys as they come would fail.
        const QMap<QString, QString> properties{{QStringLiteral("b"), {}},
                                                {QStringLiteral("A"), {}},
                                                {QStringLiteral("a"), {}},
                                                {QString::fromUtf8("\U0001D400"), {}},
                                                {QString::fromUtf8("\uFF21"), {}}};
        QCOMPARE(PreviewMarkup::sortedPropertyNames(properties),
                 (QStringList{"A", "a", "b", QString::fromUtf8("\uFF21"), QString::fromUtf8("\U0001D400")}));
    }
};

// The .moc include has to come after the class, because a Q_OBJECT class declared in a .cpp gets
// its meta-object code from there.
PELK_TEST_CLASS(PreviewMarkupTest)
#include "PreviewMarkupTest.moc"
