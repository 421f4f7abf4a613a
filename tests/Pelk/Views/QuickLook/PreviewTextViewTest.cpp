#include "DrawnText.h"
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

std::unique_ptr<PreviewTextView> showCode(const QStringList &html, QSize size = QSize(400, 300),
                                          const QFont &font = PelkFont::monoMicro(QApplication::font()))
{
    auto view = std::make_unique<PreviewTextView>(PreviewLines::code(numbered(html)), font);
    view->resize(size);
    view->show();
    return view;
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
    // after it; a keyword is drawn in its colour. Each piece is found where it is drawn, in the
    // view's own font, wherever that font's lines fall.
    void gutterAndColours()
    {
        QStringList html;
        for (int i = 0; i < 10; ++i)
            html << QStringLiteral("<span class=\"kw\">func</span> f%1()").arg(i);
        QFont font = PelkFont::monoMicro(QApplication::font());
        font.setStyleStrategy(QFont::NoAntialias); // each glyph's pixels in its one colour
        const auto view = showCode(html, QSize(400, 300), font);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QVERIFY(view->hasGutter());
        QCOMPARE(view->textLeft(), PreviewTextView::gutterWidth + PreviewTextView::gutterGap);
        const QImage picture = PelkTest::seenPicture(view->viewport());
        const QRect gutter(0, 0, PreviewTextView::gutterWidth + 4, picture.height());
        const std::optional<PelkTest::DrawnText> nine = PelkTest::findDrawnText(picture, QStringLiteral("9"), view->font(), gutter);
        const std::optional<PelkTest::DrawnText> ten = PelkTest::findDrawnText(picture, QStringLiteral("10"), view->font(), gutter);
        QVERIFY(nine && ten);
        // Row 10 below row 9, their last digits ending together inside the column.
        QVERIFY(ten->line.center().y() > nine->line.center().y());
        QVERIFY(ten->rect.left() < nine->rect.left());
        QVERIFY(ten->rect.right() < PreviewTextView::gutterWidth);
        QVERIFY(qAbs(ten->rect.right() - nine->rect.right()) <= 1);
        // The first line's keyword in its colour (pink), the rest in a grey, after the gap.
        const QRect text(PreviewTextView::gutterWidth, 0, picture.width() - PreviewTextView::gutterWidth, picture.height());
        const std::optional<PelkTest::DrawnText> keyword = PelkTest::findDrawnText(picture, QStringLiteral("func"), view->font(), text);
        const std::optional<PelkTest::DrawnText> name = PelkTest::findDrawnText(picture, QStringLiteral("f0()"), view->font(), text);
        QVERIFY(keyword && name);
        QVERIFY(keyword->rect.left() >= view->textLeft());
        QCOMPARE(keyword->line.center().y(), name->line.center().y());
        QVERIFY2(keyword->ink.red() - keyword->ink.green() > 80, qPrintable(keyword->ink.name()));
        QVERIFY2(qAbs(name->ink.red() - name->ink.green()) < 30, qPrintable(name->ink.name()));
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
