/*
 * Feeds Markdown text to MarkdownRenderer and compares the HTML that comes back with exact strings
 * or with size limits. Qt Test pairs slots by name: a slot ending in _data fills a table, and the
 * slot without the suffix runs once per row, fetching the columns by their names. Small documents
 * fix the block and inline rules. Inputs of millions of characters then check running time, output
 * size and the shared limit MarkdownInline::maxElements. Emphasis is also checked on random texts
 * against emphasisPass, a plain second implementation, and a cancelled token must make rendering
 * throw.
 */
#include "TestRegistry.h"

#include "Previews/MarkdownInline.h"
#include "Previews/MarkdownRenderer.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Pelk;

namespace {

// One emphasis pass as the renderer defines it, written plainly: each marker paired with its
// next occurrence that starts at or after its end, the text between wrapped in the tag.
QString emphasisPass(const QString &text, const QString &marker, const QString &tag)
{
    // Everything before copied is already in out. The next search starts there, so a closing
    // marker is never reused as an opening one: "*a*b*" pairs the marks at 0 and 2, sets copied to
    // 3, then finds the mark at 4 without a partner and gives "<em>a</em>b*".
    QString out;
    qsizetype copied = 0;
    for (qsizetype open = text.indexOf(marker); open >= 0; open = text.indexOf(marker, copied)) {
        // Starting right behind the opening marker allows an empty pair: "****" with the marker
        // "**" opens at 0, closes at 2 and becomes "<strong></strong>".
        const qsizetype close = text.indexOf(marker, open + marker.size());
        // An opening marker without a partner ends the pass. It has not been copied yet, so the
        // return below writes it out unchanged with the rest of the text.
        if (close < 0)
            break;
        out += text.mid(copied, open - copied) + u'<' + tag + u'>';
        out += text.mid(open + marker.size(), close - open - marker.size()) + QStringLiteral("</") + tag + u'>';
        copied = close + marker.size();
    }
    return out + text.mid(copied);
}

} // namespace

class MarkdownRendererTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void render_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("html");

        QTest::newRow("empty") << "" << "";
        // Lines holding only spaces or tabs count as blank and open no paragraph.
        QTest::newRow("blank lines") << "\n  \n\t\n" << "";
        QTest::newRow("header") << "# T" << "<h1>T</h1>\n";
        QTest::newRow("header keeps closing marks") << "## a ##" << "<h2>a ##</h2>\n";
        QTest::newRow("no space after #") << "#T" << "<p>#T</p>\n";
        QTest::newRow("seven #") << "####### x" << "<p>####### x</p>\n";
        QTest::newRow("lone #") << "#" << "<p>#</p>\n";
        // The number an ordered list starts from is dropped; no start attribute is written.
        QTest::newRow("ordered from five") << "5. x" << "<ol>\n<li>x</li>\n</ol>\n";
        QTest::newRow("bullet after ordered") << "1. a\n- b" << "<ol>\n<li>a</li>\n</ol>\n<ul>\n<li>b</li>\n</ul>\n";
        // The blank line alone causes the split, since "-" and "*" both make the same kind of
        // list.
        QTest::newRow("blank line splits a list") << "- a\n\n* b" << "<ul>\n<li>a</li>\n</ul>\n<ul>\n<li>b</li>\n</ul>\n";
        QTest::newRow("indented and empty items") << "  + a\n- " << "<ul>\n<li>a</li>\n<li></li>\n</ul>\n";
        // An ordered item needs digits, a dot and a space. "1)" has no dot, while "2.b" and "3."
        // have no space after it, so the three lines stay one paragraph.
        QTest::newRow("no ordered item") << "1) a\n2.b\n3." << "<p>1) a\n2.b\n3.</p>\n";
        QTest::newRow("arabic-indic digits") << "٣. x" << "<ol>\n<li>x</li>\n</ol>\n";
        QTest::newRow("fence with language") << "```swift\nlet x = 1 < 2\n```\nafter"
                                             << "<pre><code class=\"lang-swift\">let x = 1 &lt; 2\n</code></pre>\n<p>after</p>\n";
        QTest::newRow("fence language trimmed") << "``` py \t\n```" << "<pre><code class=\"lang-py\"></code></pre>\n";
        // A fence closes an open list without a blank line between them. Up to the end of the
        // document "# y" is then code, not a header.
        QTest::newRow("unclosed fence swallows the rest") << "- a\n```\nx\n# y"
                                                         << "<ul>\n<li>a</li>\n</ul>\n<pre><code>x\n# y\n</code></pre>\n";
        // A line starting with "#" ends the paragraph even when it turns out to be no header. It
        // then opens a paragraph of its own, which "more" joins.
        QTest::newRow("paragraph ended by a # line") << "para\n#tag\nmore" << "<p>para</p>\n<p>#tag\nmore</p>\n";
        QTest::newRow("paragraph ended by an item") << "a\nb\n- c" << "<p>a\nb</p>\n<ul>\n<li>c</li>\n</ul>\n";
        QTest::newRow("escaping") << "a & b <c> \"d\" 'e'" << "<p>a &amp; b &lt;c&gt; &quot;d&quot; &#39;e&#39;</p>\n";
        QTest::newRow("code keeps markers") << "`a*b*` *c*" << "<p><code>a*b*</code> <em>c</em></p>\n";
        QTest::newRow("code across lines") << "a `x\ny` b" << "<p>a <code>x\ny</code> b</p>\n";
        QTest::newRow("lone backquote") << "a ` b" << "<p>a ` b</p>\n";
        QTest::newRow("link") << "see [the docs](https://x.org/a?b=1&c)"
                              << "<p>see <a href=\"https://x.org/a?b=1&amp;c\">the docs</a></p>\n";
        QTest::newRow("emphasis in a link target") << "[l](a_b_c)" << "<p><a href=\"a<em>b</em>c\">l</a></p>\n";
        // The backslash keeps the bracket from ending the label, but it is not removed from the
        // output.
        QTest::newRow("escaped bracket in a label") << "[a\\]b](u)" << "<p><a href=\"u\">a\\]b</a></p>\n";
        QTest::newRow("escaped paren in a target") << "[a](u\\)v) w)" << "<p><a href=\"u\\)v\">a</a> w)</p>\n";
        QTest::newRow("no parenthesis after the label") << "[a] (b)" << "<p>[a] (b)</p>\n";
        // A target runs to the parenthesis that balances its own; one that could run something
        // is no link, its label stays as text.
        QTest::newRow("balanced parentheses") << "[w](https://x.org/Pelk_(tool)) x"
                                              << "<p><a href=\"https://x.org/Pelk_(tool)\">w</a> x</p>\n";
        // The second "(" needs a ")" of its own, so the single one in the text closes only the
        // inner level and the target never ends.
        QTest::newRow("unbalanced target") << "[a](b(c)" << "<p>[a](b(c)</p>\n";
        // The target ends at the second ")". Ending it at the first would leave a stray ")" after
        // the label.
        QTest::newRow("javascript") << "[click me](javascript:alert(document.cookie))" << "<p>click me</p>\n";
        QTest::newRow("javascript in capitals, spaced") << "[x](  JavaScript:alert(1)) y" << "<p>x y</p>\n";
        // Browsers drop line ends inside a URL, so a scheme broken over two lines still counts as
        // that scheme.
        QTest::newRow("javascript across a line end") << "[x](java\nscript:alert(1))" << "<p>x</p>\n";
        QTest::newRow("data") << "[x](data:text/html,hi)" << "<p>x</p>\n";
        QTest::newRow("file") << "[f](file:///etc/passwd)" << "<p>f</p>\n";
        // The scheme is matched without regard to case, yet the target is written as it was typed.
        QTest::newRow("mailto") << "[m](MailTo:a@b.c)" << "<p><a href=\"MailTo:a@b.c\">m</a></p>\n";
        QTest::newRow("http") << "[h](http://x.org)" << "<p><a href=\"http://x.org\">h</a></p>\n";
        QTest::newRow("relative") << "[r](docs/a.md) [t](#top)" << "<p><a href=\"docs/a.md\">r</a> <a href=\"#top\">t</a></p>\n";
        // A colon marks a scheme only when no slash comes before it; here it belongs to the path.
        QTest::newRow("a colon after the path starts") << "[r](a/b:c)" << "<p><a href=\"a/b:c\">r</a></p>\n";
        QTest::newRow("image syntax") << "![alt](i.png)" << "<p>!<a href=\"i.png\">alt</a></p>\n";
        QTest::newRow("strong and em") << "**a** __b__ *c* _d_"
                                       << "<p><strong>a</strong> <strong>b</strong> <em>c</em> <em>d</em></p>\n";
        // The "**" pass runs first and pairs the marks at 0 and 4, which gives
        // "<strong>*w</strong>*". The "*" pass then pairs the two single marks left over, one
        // inside the strong element and one behind it, and this fixes the order of the closing
        // tags.
        QTest::newRow("three asterisks") << "***w***" << "<p><strong><em>w</strong></em></p>\n";
        QTest::newRow("code span in a link") << "[`x`](y)" << "<p><a href=\"y\"><code>x</code></a></p>\n";
        // The reader's private-use characters are text, never taken for a code span.
        QTest::newRow("private-use text") << "\uE000\uE000 <\uE000\uE001 `x`"
                                          << "<p>\uE000\uE000 &lt;\uE000\uE001 <code>x</code></p>\n";
        // A CR LF ends a line: its carriage return is no part of the line.
        QTest::newRow("crlf") << "# T\r\n- a\r\n\r\npara\r\nnext\r\n"
                              << "<h1>T</h1>\n<ul>\n<li>a</li>\n</ul>\n<p>para\nnext</p>\n";
    }

    void render()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, html);
        QCOMPARE(MarkdownRenderer::render(markdown), html);
    }

    // Hostile documents: every pass is one scan, so each of these ends in about a second at
    // most; a quadratic pass would run for hours (and fail the suite by its time limit).
    void hostileDocuments_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("repeat");
        // Repeat counts are this number divided by about the length of the unit, so a document has
        // 4.5 to 5 million characters. "[a]" has three, for example, and is repeated 1,666,666
        // times. A new row should keep to that size.
        const int n = 5'000'000;
        QTest::newRow("brackets") << "[" << n;
        QTest::newRow("brackets and closers") << "[a]" << n / 3;
        QTest::newRow("links without a target end") << "[a](" << n / 4;
        QTest::newRow("targets that open more") << "[a](((" << n / 6;
        QTest::newRow("targets that never balance") << "](" << n / 2;
        QTest::newRow("backquotes") << "`" << n;
        QTest::newRow("asterisks") << "*" << n;
        QTest::newRow("underscores and stars") << "_*" << n / 2;
        QTest::newRow("backslashes") << "[\\" << n / 2;
        QTest::newRow("headers") << "# \n" << n / 3;
        // The list kind changes on every line, so one unit of 9 characters opens and closes two
        // lists and comes out as 44 characters. That is about five times the input, well below the
        // factor of 16 checked in hostileDocuments.
        QTest::newRow("list switches") << "- a\n1. b\n" << n / 10;
        QTest::newRow("fences") << "```\n" << n / 4;
    }

    void hostileDocuments()
    {
        QFETCH(QString, unit);
        QFETCH(int, repeat);
        const QString html = MarkdownRenderer::render(unit.repeated(repeat));
        QVERIFY(!html.isEmpty());
        // What it writes stays in proportion to what it reads.
        QVERIFY2(html.size() < qsizetype(unit.size()) * repeat * 16, qPrintable(QString::number(html.size())));
    }

    // A block made of markers makes no more tags than the document's allowance: the text, and
    // a few megabytes of tags at most.
    void markersMakeBoundedTags_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("repeat");
        const int n = 5'000'000;
        QTest::newRow("underscores and stars") << "_*" << n / 2;
        QTest::newRow("asterisks") << "*" << n;
        QTest::newRow("doubled") << "**__" << n / 4;
        QTest::newRow("backquotes") << "`" << n;
        QTest::newRow("links") << "[a](b)" << n / 6;
    }

    void markersMakeBoundedTags()
    {
        QFETCH(QString, unit);
        QFETCH(int, repeat);
        const QString text = unit.repeated(repeat);
        const QString html = MarkdownRenderer::render(text);
        // An element adds its tags but loses its markers: strong gains 17 characters for 4
        // markers, 13 net, and a link gains 15 for 4, 11 net. The literal counts as 16 with its
        // closing zero, so it covers both. The sum works because the rows hold no line end and no
        // character that needs escaping, which leaves one paragraph wrapper as the only other
        // growth.
        const qsizetype mostAdded = MarkdownInline::maxElements * qsizetype(sizeof("<a href=\"\"></a>"));
        QVERIFY2(html.size() <= text.size() + mostAdded + qsizetype(sizeof("<p></p>\n")), qPrintable(QString::number(html.size())));
    }

    // The four emphasis passes ("**", "__", "*", "_", each over what the one before wrote) as
    // the renderer makes them at once, against the passes made one after another.
    void emphasisAsSuccessivePasses()
    {
        // A fixed seed gives the same 2000 texts on every run, so a failure can be reproduced.
        QRandomGenerator random(20240611);
        // The doubled characters are weights: "*" and "_" are each drawn one time in three, so
        // runs and mixtures of markers are common even in short texts.
        const QString alphabet = QStringLiteral("**__ab");
        for (int round = 0; round < 2000; ++round) {
            QString text;
            // The bound is exclusive, so lengths run from 0 to 23 and the empty text is tried too.
            const int length = int(random.bounded(24));
            for (int i = 0; i < length; ++i)
                text += alphabet[int(random.bounded(alphabet.size()))];
            // The double markers must go first. A "*" pass over "**a**" would pair neighbouring
            // marks and give "<em></em>a<em></em>". The tags written by one pass contain neither
            // "*" nor "_", so they add no markers for the next.
            QString expected = text;
            expected = emphasisPass(expected, QStringLiteral("**"), QStringLiteral("strong"));
            expected = emphasisPass(expected, QStringLiteral("__"), QStringLiteral("strong"));
            expected = emphasisPass(expected, QStringLiteral("*"), QStringLiteral("em"));
            expected = emphasisPass(expected, QStringLiteral("_"), QStringLiteral("em"));
            // renderInline adds no paragraph tags, and the alphabet has nothing that starts a link
            // or code span or needs escaping, so the comparison is about emphasis alone.
            QCOMPARE(MarkdownRenderer::renderInline(text), expected);
        }
    }

    // Past the document's allowance of inline elements their markers stay as they are; the
    // allowance is the document's, not each block's.
    void inlineElementsAreCapped_data()
    {
        QTest::addColumn<QString>("unit");
        // What one unit turns into while the allowance lasts.
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("separator");
        QTest::newRow("code spans") << "`a`" << "<code>a</code>" << "";
        QTest::newRow("links") << "[a](b)" << "<a href=\"b\">a</a>" << "";
        // The space keeps neighbouring units apart: "*a**a*" would hold a "**" that the strong
        // pass looks for first.
        QTest::newRow("emphasis") << "*a* " << "<em>a</em> " << "";
        QTest::newRow("strong") << "__a__ " << "<strong>a</strong> " << "";
        QTest::newRow("across blocks") << "*a*" << "<em>a</em>" << "\n\n";
    }

    void inlineElementsAreCapped()
    {
        QFETCH(QString, unit);
        QFETCH(QString, made);
        QFETCH(QString, separator);
        const int count = int(MarkdownInline::maxElements);
        // Three units more than the allowance, so the last three must come out as they were typed.
        const QString text = QString(unit + separator).repeated(count + 3);
        QString expected;
        if (separator.isEmpty()) {
            // Without a separator the whole text is one paragraph. The space that ends the
            // emphasis and strong units is expected to survive before the closing tag.
            expected = QStringLiteral("<p>") + made.repeated(count) + unit.repeated(3) + QStringLiteral("</p>\n");
        } else {
            // Here each unit is a paragraph of its own. A count restarted for each block would
            // never reach the limit, and the last three paragraphs would wrongly hold elements.
            expected = QString(QStringLiteral("<p>") + made + QStringLiteral("</p>\n")).repeated(count)
                       + QString(QStringLiteral("<p>") + unit + QStringLiteral("</p>\n")).repeated(3);
        }
        QCOMPARE(MarkdownRenderer::render(text), expected);
    }

    // Checks content where hostileDocuments checks only size: unmatched brackets come back
    // character for character, and a long run of code spans is converted completely. The second
    // part holds only while maxElements is at least 200,000.
    void hostileContentIsKept()
    {
        const QString brackets(5'000'000, QLatin1Char('['));
        QCOMPARE(MarkdownRenderer::render(brackets), QStringLiteral("<p>") + brackets + QStringLiteral("</p>\n"));
        const QString spans = QStringLiteral("`a`").repeated(200'000);
        QCOMPARE(MarkdownRenderer::render(spans), QStringLiteral("<p>") + QStringLiteral("<code>a</code>").repeated(200'000)
                                                      + QStringLiteral("</p>\n"));
    }

    void cancelledTokenStops()
    {
        CancellationSource source;
        // Cancelling before the call makes the result independent of timing: render has to notice
        // the token by itself and throw.
        source.cancel();
        QVERIFY_THROWS_EXCEPTION(CancelledError, MarkdownRenderer::render(QStringLiteral("a\n\n").repeated(1000), source.token()));
    }
};

// The .moc file is included below because a class with Q_OBJECT is defined in this .cpp file, so
// its generated code must be compiled together with it.
PELK_TEST_CLASS(MarkdownRendererTest)
#include "MarkdownRendererTest.moc"
