#include "DrawnText.h"
#include "TestRegistry.h"

#include "Views/DesignSystem/SymbolText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QTest>

using namespace Pelk;

Q_DECLARE_METATYPE(std::optional<Pelk::PelkSymbol::Name>)

// Texts that lead with a symbol character ("✓ Complete", "✨ AI suggestion — …") are drawn with
// the symbol painted: few fonts hold a tick or sparkles, so a machine without them would show
// an empty box or nothing.
class SymbolTextTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<PelkSymbol::Name>>("symbol");
        QTest::addColumn<QString>("words");
        QTest::newRow("a tick") << QStringLiteral("\u2713 Complete") << std::optional(PelkSymbol::Name::checkmark) << "Complete";
        QTest::newRow("sparkles") << QStringLiteral("\u2728 AI suggestion \u2014 /srv") << std::optional(PelkSymbol::Name::sparkles)
                                  << QStringLiteral("AI suggestion \u2014 /srv");
        QTest::newRow("a warning sign, no space") << QStringLiteral("\u26A0note") << std::optional(PelkSymbol::Name::exclamationTriangle)
                                                  << "note";
        QTest::newRow("the symbol alone") << QStringLiteral("\u2713") << std::optional(PelkSymbol::Name::checkmark) << "";
        QTest::newRow("no symbol") << "Idle" << std::optional<PelkSymbol::Name>() << "Idle";
        QTest::newRow("one further on") << QStringLiteral("Done \u2713") << std::optional<PelkSymbol::Name>() << QStringLiteral("Done \u2713");
        QTest::newRow("empty") << "" << std::optional<PelkSymbol::Name>() << "";
    }
    void split()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<PelkSymbol::Name>, symbol);
        QFETCH(QString, words);
        const SymbolText::Split parts = SymbolText::split(text);
        QVERIFY(parts.symbol == symbol);
        QCOMPARE(parts.words, words);
    }

    // The tick is painted in the pen's colour before the words, which stand where width()
    // says they end, whatever font draws them: whole, never elided for a fraction of a pixel.
    void drawsTheSymbolBeforeTheWords()
    {
        QFont font = QApplication::font();
        font.setPixelSize(13);
        font.setStyleStrategy(QFont::NoAntialias);
        const QString text = QStringLiteral("\u2713 Complete");
        const int width = SymbolText::width(text, font);
        QImage picture = PelkTest::canvas(QSize(width + 20, 30), Qt::white);
        {
            QPainter painter(&picture);
            painter.setFont(font);
            painter.setPen(QColor(0, 128, 0));
            SymbolText::draw(&painter, QRect(10, 0, width, 30), text);
        }
        const std::optional<PelkTest::DrawnText> words = PelkTest::findDrawnText(picture, QStringLiteral("Complete"), font);
        QVERIFY(words);
        QCOMPARE(words->ink, QColor(0, 128, 0));
        // Whole (found unelided) and ending where width() ends, but for the last glyph's own
        // margin on its right, which depends on the font.
        const int gap = 10 + width - words->rect.right();
        const qreal margin = QFontMetricsF(font).rightBearing(QLatin1Char('e'));
        QVERIFY2(gap >= 0 && gap <= margin + 2, qPrintable(QStringLiteral("words end %1 short of the width, e's margin %2").arg(gap).arg(margin)));
        // The symbol: ink of the pen's hue left of the words, on their line.
        int symbolInk = 0;
        for (int y = words->line.top(); y <= words->line.bottom(); ++y) {
            for (int x = 10; x < words->rect.left() - 1; ++x) {
                const QColor seen = picture.pixelColor(x, y);
                symbolInk += seen.green() > seen.red() + 40 ? 1 : 0;
            }
        }
        QVERIFY2(symbolInk >= 6, qPrintable(QString::number(symbolInk)));
    }
};

PELK_TEST_CLASS(SymbolTextTest)

#include "SymbolTextTest.moc"
