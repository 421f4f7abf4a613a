#include "TestRegistry.h"

#include "Views/DesignSystem/PelkFont.h"
#include "Views/QuickLook/PreviewTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Pelk;

namespace {

HighlightedLines numbered(const QStringList &html)
{
    HighlightedLines lines;
    for (const QString &line : html)
        lines.append(line);
    return lines;
}

std::unique_ptr<PreviewTextView> showCode(const QStringList &html, QSize size = QSize(400, 300))
{
    auto view = std::make_unique<PreviewTextView>(PreviewLines::code(numbered(html)),
                                                  PelkFont::monoMicro(QApplication::font()));
    view->resize(size);
    view->show();
    return view;
}

// Columns of the image holding a pixel that differs from the background, in a band of rows.
QList<int> inkColumns(const QImage &image, int top, int bottom, int left, int right)
{
    const QRgb background = image.pixel(image.width() - 2, image.height() - 2);
    QList<int> columns;
    for (int x = left; x < right; ++x)
        for (int y = top; y < bottom; ++y)
            if (image.pixel(x, y) != background) {
                columns << x;
                break;
            }
    return columns;
}

} // namespace

class PreviewTextViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Long lines become pieces of at most pieceLength characters; a piece maps back to its
    // line and part whatever the long lines around it.
    void piecesMapToLines()
    {
        const qsizetype n = PreviewLines::pieceLength;
        const QString text = QString(5, QLatin1Char('a')) + QLatin1Char('\n') + QString(2 * n + 1, QLatin1Char('b'))
                           + QLatin1Char('\n') + QLatin1Char('\n') + QString(n, QLatin1Char('c')) + QLatin1Char('\n')
                           + QString(n + 1, QLatin1Char('d'));
        const auto lines = PreviewLines::text(text);
        QCOMPARE(lines->count(), 5);
        QCOMPARE(lines->pieceCount(), 1 + 3 + 1 + 1 + 2);
        const QList<std::tuple<qsizetype, qsizetype, qsizetype>> expected{
            {0, 0, 1}, {1, 0, 3}, {1, 1, 3}, {1, 2, 3}, {2, 0, 1}, {3, 0, 1}, {4, 0, 2}, {4, 1, 2}};
        for (qsizetype piece = 0; piece < lines->pieceCount(); ++piece) {
            const PreviewLines::Piece found = lines->pieceAt(piece);
            QCOMPARE(std::make_tuple(found.line, found.part, found.parts), expected.at(piece));
            if (found.part == 0)
                QCOMPARE(lines->firstPieceOf(found.line), piece);
        }
        QCOMPARE(lines->plainText(1), QString(2 * n + 1, QLatin1Char('b')));
        QCOMPARE(lines->plainText(2), QString());
        QCOMPARE(lines->plainText(4), QString(n + 1, QLatin1Char('d')));
        // The pieces of a line cover it exactly, and never part a surrogate pair.
        const QString emoji = QString(n - 1, QLatin1Char('x')) + QString::fromUtf8("\U0001F600") + QString(n - 1, QLatin1Char('y'));
        const auto pair = PreviewLines::pieceRange({0, 0, 2}, emoji);
        const auto rest = PreviewLines::pieceRange({0, 1, 2}, emoji);
        QCOMPARE(pair.first, 0);
        QCOMPARE(pair.second, rest.first);
        QCOMPARE(rest.second, emoji.size());
        QVERIFY(!emoji.at(pair.second).isLowSurrogate());
        // A text ending in a line feed has no empty last line; an empty text has no line.
        QCOMPARE(PreviewLines::text(QStringLiteral("a\nb\n"))->plainText(1), QStringLiteral("b"));
        QCOMPARE(PreviewLines::text(QStringLiteral("a\nb\n"))->count(), 2);
        QCOMPARE(PreviewLines::text(QString())->count(), 0);
    }

    // The numbers sit in a column exactly 36 px wide, right-aligned, and the text starts 8 px
    // after it; a keyword is drawn in its colour.
    void gutterAndColours()
    {
        QStringList html;
        for (int i = 0; i < 10; ++i)
            html << QStringLiteral("<span class=\"kw\">func</span> f%1()").arg(i);
        const auto view = showCode(html);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QVERIFY(view->hasGutter());
        QCOMPARE(view->textLeft(), PreviewTextView::gutterWidth + PreviewTextView::gutterGap);
        const QImage image = view->viewport()->grab().toImage();
        const int lineHeight = QFontMetrics(view->font()).lineSpacing();
        // Row 9 shows "9", row 10 shows "10": their last inked columns are the same.
        const QList<int> nine = inkColumns(image, 8 * lineHeight, 9 * lineHeight, 0, PreviewTextView::gutterWidth + 4);
        const QList<int> ten = inkColumns(image, 9 * lineHeight, 10 * lineHeight, 0, PreviewTextView::gutterWidth + 4);
        QVERIFY(!nine.isEmpty() && !ten.isEmpty());
        QVERIFY(ten.first() < nine.first());
        QVERIFY(ten.last() < PreviewTextView::gutterWidth);
        QVERIFY(qAbs(ten.last() - nine.last()) <= 1);
        const QList<int> text = inkColumns(image, 0, lineHeight, PreviewTextView::gutterWidth, image.width() - 20);
        QVERIFY(!text.isEmpty());
        QVERIFY(text.first() >= view->textLeft());
        // Edges are blended with the background: a reddish pixel is the keyword's, since the
        // rest of the line is grey.
        bool pinkFound = false;
        for (int x = text.first(); x < text.first() + 30 && !pinkFound; ++x)
            for (int y = 0; y < lineHeight && !pinkFound; ++y)
                pinkFound = qRed(image.pixel(x, y)) - qGreen(image.pixel(x, y)) > 80;
        QVERIFY(pinkFound);
        bool plainIsGrey = true;
        for (int x = text.first() + 40; x < text.first() + 80; ++x)
            for (int y = 0; y < lineHeight; ++y)
                plainIsGrey &= qAbs(qRed(image.pixel(x, y)) - qGreen(image.pixel(x, y))) < 30;
        QVERIFY(plainIsGrey);
    }

    // A line far wider than the view wraps into pieces the view scrolls through to the end,
    // and a selection across pieces copies the line's very text.
    void longLinesWrapAndCopy()
    {
        QString line;
        for (int i = 0; line.size() < 5 * PreviewLines::pieceLength; ++i)
            line += QStringLiteral("word%1 ").arg(i);
        const auto view = showCode({QStringLiteral("first"), line.toHtmlEscaped(), QStringLiteral("last")}, QSize(300, 200));
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QVERIFY(view->lines().pieceCount() > 5);
        QVERIFY(view->verticalScrollBar()->maximum() > 0);
        QCOMPARE(view->firstVisibleLine(), 0);
        QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view->lastVisibleLine(), 2);
        QVERIFY(view->firstVisibleLine() >= 1);
        QTest::keyClick(view.get(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(view->firstVisibleLine(), 0);
        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(view->selectedText(), QStringLiteral("first\n") + line + QStringLiteral("\nlast"));
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), view->selectedText());
    }

    // A drag selects from where it starts to where it ends, as text without markup.
    void dragSelects()
    {
        const auto view = showCode({QStringLiteral("<span class=\"str\">&quot;ab&quot;</span> + cd"), QStringLiteral("ef")});
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        const int lineHeight = QFontMetrics(view->font()).lineSpacing();
        const QPoint start(view->textLeft() + 1, lineHeight / 2);
        const QPoint end(view->viewport()->width() - 10, lineHeight + lineHeight / 2);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(view->viewport(), end);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, end);
        QCOMPARE(view->selectedText(), QStringLiteral("\"ab\" + cd\nef"));
    }

    // Escape and Space are not the text's: they reach whoever hosts it.
    void hostKeysPassThrough()
    {
        QWidget host;
        auto *view = new PreviewTextView(PreviewLines::text(QStringLiteral("text")), QApplication::font(), &host);
        host.resize(200, 100);
        view->resize(200, 100);
        host.show();
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Space}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(view, &press);
            QVERIFY(!press.isAccepted());
        }
    }
};

PELK_TEST_CLASS(PreviewTextViewTest)
#include "PreviewTextViewTest.moc"
