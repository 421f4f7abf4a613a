/*
 * Checks the three text helpers of PreviewFormatting: durations, picture dimensions and the
 * removal of HTML tags. The rows concentrate on numbers that cannot be shown, on truncation, and
 * on the order in which entities are decoded.
 */
#include "TestRegistry.h"

#include "Previews/PreviewFormatting.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Pelk;

class PreviewFormattingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void durations_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("75 s") << 75.0 << "1:15";
        QTest::newRow("59.9 s truncates") << 59.9 << "0:59";
        QTest::newRow("last of the first hour") << 3599.0 << "59:59";
        QTest::newRow("an hour") << 3600.0 << "1:00:00";
        // 3725 is 1 × 3600 + 2 × 60 + 5. Minutes are padded to two digits only when an hour stands
        // before them; compare "1:15" for 75 seconds.
        QTest::newRow("3725 s") << 3725.0 << "1:02:05";
        QTest::newRow("zero") << 0.0 << "0:00";
        QTest::newRow("NaN") << std::nan("") << "—";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "—";
        // 1e19 is finite but above the largest signed 64-bit value, about 9.22e18, and converting
        // it to such an integer would be undefined. It needs a range check besides the ones for
        // NaN and infinity.
        QTest::newRow("past 64 bits") << 1e19 << "—";
        QTest::newRow("negative") << -75.0 << "—";
    }
    void durations()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(PreviewFormatting::formatDuration(seconds), text);
    }

    void dimensions_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << QSizeF(1920, 1080) << QStringLiteral("1920×1080");
        // Fractions are cut off, not rounded: 639.9 gives 639.
        QTest::newRow("truncated") << QSizeF(639.9, 479.5) << QStringLiteral("639×479");
        // The two sides are judged separately, so a bad width leaves the height readable.
        QTest::newRow("not a number") << QSizeF(std::nan(""), 1080) << QStringLiteral("—×1080");
        QTest::newRow("past 64 bits") << QSizeF(320, 1e300) << QStringLiteral("320×—");
    }
    void dimensions()
    {
        QFETCH(QSizeF, size);
        QFETCH(QString, text);
        QCOMPARE(PreviewFormatting::formatDimensions(size), text);
    }

    void strippedMarkup_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("a tag between letters joins them") << "a<br/>b" << "ab";
        QTest::newRow("spans of highlighted code") << "<span class=\"kw\">let</span> x = 1" << "let x = 1";
        // The result must keep "&lt;". Decoding "&amp;" before "&lt;" would turn the text into
        // "&lt;" and then into "<".
        QTest::newRow("decoded once, not twice") << "&amp;lt;" << "&lt;";
        QTest::newRow("the three entities") << "1 &lt; 2 &amp;&amp; 3 &gt; 2" << "1 < 2 && 3 > 2";
        QTest::newRow("no other entity") << "&quot;x&quot; &#39;" << "&quot;x&quot; &#39;";
        // A "<" without a closing ">" drops everything up to the end of the text.
        QTest::newRow("an unclosed tag hides the rest") << "ab<c d" << "ab";
    }
    void strippedMarkup()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(PreviewFormatting::stripHTML(html), text);
    }
};

PELK_TEST_CLASS(PreviewFormattingTest)

#include "PreviewFormattingTest.moc"
