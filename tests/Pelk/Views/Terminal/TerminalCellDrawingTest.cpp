#include "TestRegistry.h"

#include "Terminal/TerminalScreen.h"
#include "Views/Terminal/TerminalCluster.h"
#include "Views/Terminal/TerminalOutputView.h"
#include "Views/Terminal/TerminalRowPainter.h"
#include "Views/Terminal/TerminalStyle.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <limits>
#include <memory>

using namespace Pelk;

namespace {

constexpr int kWidth = 700;
constexpr int kHeight = 24;
constexpr qreal kX = 8;
constexpr qreal kBaseline = 17;

QFont cellFont()
{
    QFont font = TerminalStyle::body(QFont());
    font.setKerning(false);
    return font;
}

qreal cellWidth(const QFont &font)
{
    return QFontMetricsF(font).horizontalAdvance(QLatin1Char('M'));
}

QImage blank()
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 20, 20));
    return image;
}

void prepare(QPainter &painter, const QFont &font)
{
    painter.setFont(font);
    painter.setPen(QColor(60, 200, 90));
}

// Every character drawn by itself at its column, in the row's order: what the row must look
// like.
QImage eachByItself(const QString &text)
{
    const QFont font = cellFont();
    const qreal cell = cellWidth(font);
    QImage image = blank();
    QPainter painter(&image);
    prepare(painter, font);
    int column = 0;
    for (qsizetype at = 0; at < text.size();) {
        const TerminalCluster cluster = TerminalCluster::at(text, at, column);
        if (cluster.first != U'\t')
            painter.drawText(QPointF(kX + cluster.column * cell, kBaseline), text.sliced(cluster.begin, cluster.size()));
        column += cluster.width;
        at = cluster.end;
    }
    return image;
}

// One frame of the painter over the row; whether it drew every character.
bool frame(TerminalRowPainter &rows, QImage &image, const QString &text)
{
    image = blank();
    QPainter painter(&image);
    prepare(painter, cellFont());
    rows.beginFrame();
    return rows.draw(painter, text, kX, kBaseline);
}

// A painter whose frames shape whatever they meet (the first of a script whose font is missing
// may take longer than a frame's allowance on a busy machine).
TerminalRowPainter painterFor(QImage &image)
{
    TerminalRowPainter rows;
    const QFont font = cellFont();
    rows.setFont(font, cellWidth(font), &image);
    rows.setShapingAllowance(std::numeric_limits<qint64>::max());
    return rows;
}

} // namespace

class TerminalCellDrawingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Kept glyphs drawn together land where drawing each character by itself puts them, in
    // the same order (a glyph wider than its cells is drawn under what follows it).
    void rowsLookAsEachCharacterByItself_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "the quick brown fox 0123456789 !@#$%^&*() ~|{}";
        QTest::newRow("wide") << "漢字仮名交じり文 한국어 テスト ｆｕｌｌ";
        QTest::newRow("emoji with joiners") << "a\U0001F469\u200D\U0001F4BBb\U0001F468\u200D\U0001F469\u200D\U0001F467c"
                                               "\u2764\uFE0Fd\U0001F44D\U0001F3FD \U0001F1EF\U0001F1F5";
        QTest::newRow("combining marks") << "e\u0301 a\u0308\u0323 o\u0302\u0323x n\u0303\u0304\u0305 q\u0489";
        QTest::newRow("a mark first") << "\u0301abc";
        QTest::newRow("tabs") << "a\tb\t\u6F22\tc";
        QTest::newRow("right to left") << "x \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 y";
        QTest::newRow("symbols and Cyrillic") << "\u250C\u2500\u2510\u2502\u2514\u2518 \u00BD\u00E9\u00DF \u0416\u03A9";
        QTest::newRow("mixed") << "ls \u6F22\u5B57.txt \U0001F600 caf\u00E9 cafe\u0301 \u0915\u094D\u0937 end";
    }

    void rowsLookAsEachCharacterByItself()
    {
        QFETCH(QString, text);
        QImage image = blank();
        TerminalRowPainter rows = painterFor(image);
        QVERIFY(frame(rows, image, text));
        QCOMPARE(image, eachByItself(text));
        // Again from what was kept.
        QVERIFY(frame(rows, image, text));
        QCOMPARE(image, eachByItself(text));
    }

    // A character is shaped the first time it is drawn, then kept; a row of plain text keeps
    // nothing; and what is kept is bounded, however many characters stream by.
    void charactersAreShapedOnce()
    {
        QImage image = blank();
        TerminalRowPainter rows = painterFor(image);
        QVERIFY(frame(rows, image, QStringLiteral("漢漢漢字字 e\u0301e\u0301")));
        QCOMPARE(rows.shapedCount(), 3);
        QVERIFY(frame(rows, image, QStringLiteral("字漢 e\u0301 plain text")));
        QCOMPARE(rows.shapedCount(), 3);
        for (char32_t first = 0x4E00; first < 0x4E00 + TerminalRowPainter::maxShaped + 500; first += 40) {
            QString row;
            for (char32_t scalar = first; scalar < first + 40; ++scalar)
                row += QString::fromUcs4(&scalar, 1);
            frame(rows, image, row);
            QVERIFY(rows.shapedCount() <= TerminalRowPainter::maxShaped);
        }
    }

    // Looking up the fallback fonts ahead ends, keeps nothing of its own and changes no
    // picture; a new font looks them up again.
    void fallbacksLookedUpAheadChangeNothing()
    {
        const QString text = QStringLiteral("ls \u6F22\u5B57 \u3042 \uD55C \U0001F600 \U0001F389 \U0001F44D\U0001F3FD e\u0301");
        QImage image = blank();
        TerminalRowPainter rows = painterFor(image);
        int lookups = 1;
        while (rows.prepareFallback())
            QVERIFY(++lookups <= 16);
        QVERIFY(!rows.prepareFallback());
        QCOMPARE(rows.shapedCount(), 0);
        QVERIFY(frame(rows, image, text));
        QCOMPARE(image, eachByItself(text));
        const QFont font = cellFont();
        rows.setFont(font, cellWidth(font), &image);
        QVERIFY(rows.prepareFallback());
    }

    // Past a frame's allowance new characters wait for the next frame; the row is whole once
    // every one was shaped.
    void newCharactersPastTheAllowanceWait()
    {
        const QString text = QStringLiteral("a\u6F22b\u5B57c\u4EEE\U0001F600d");
        QImage image = blank();
        TerminalRowPainter rows = painterFor(image);
        rows.setShapingAllowance(1); // one new character a frame
        int frames = 1;
        while (!frame(rows, image, text)) {
            QCOMPARE(rows.shapedCount(), frames);
            QVERIFY(++frames <= 4);
        }
        QCOMPARE(frames, 4);
        QCOMPARE(image, eachByItself(text));
    }

    // The output view draws again, by itself, the rows a frame left characters out of.
    void viewFinishesWhatAFrameLeftOut()
    {
        auto screen = std::make_shared<TerminalScreen>(6, 40);
        QString text;
        for (char32_t scalar = 0x6F22; scalar < 0x6F22 + 30; ++scalar)
            text += QString::fromUcs4(&scalar, 1) + (scalar % 10 == 0 ? QStringLiteral("\r\n") : QString());
        screen->feed(text.toUtf8());
        const auto makeView = [&screen](qint64 allowance) {
            auto view = std::make_unique<TerminalOutputView>();
            view->setFont(TerminalStyle::body(QFont()));
            view->setShapingAllowance(allowance);
            view->resize(420, 160);
            view->show();
            view->showScreen(screen, QString());
            return view;
        };
        const auto full = makeView(std::numeric_limits<qint64>::max());
        QVERIFY(QTest::qWaitForWindowExposed(full.get()));
        const QImage expected = full->grab().toImage();
        const auto slow = makeView(1); // one new character a frame
        QVERIFY(QTest::qWaitForWindowExposed(slow.get()));
        // Looked at without shaping anything: only the view's own frames draw what was left.
        const auto shown = [&slow] {
            slow->setShapingAllowance(0);
            const QImage image = slow->grab().toImage();
            slow->setShapingAllowance(1);
            return image;
        };
        // Thirty characters, one a frame, a frame 40 ms after the last: ten times that.
        QTRY_COMPARE_WITH_TIMEOUT(shown(), expected, 30 * 40 * 10);
    }
};

PELK_TEST_CLASS(TerminalCellDrawingTest)
#include "TerminalCellDrawingTest.moc"
