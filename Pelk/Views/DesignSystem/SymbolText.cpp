#include "SymbolText.h"

#include <QFontMetrics>
#include <QtMath>
#include <QPainter>
#include <QRect>

#include <algorithm>

namespace Pelk::SymbolText {

namespace {

// The symbol drawn as tall as the font's capitals, with a space's width after it.
int symbolSide(const QFontMetrics &metrics)
{
    return std::max(6, metrics.capHeight() + 2);
}

// Where the words start after the symbol: a space's width after it.
int wordsLeft(const QFontMetrics &metrics)
{
    return symbolSide(metrics) + metrics.horizontalAdvance(QLatin1Char(' '));
}

// The words' width rounded up: a width rounded to the nearest pixel can be a fraction short of
// the words, and they would then be elided where they fit.
int wordsWidth(const QString &words, const QFont &font)
{
    return qCeil(QFontMetricsF(font).horizontalAdvance(words));
}

} // namespace

Split split(const QString &text)
{
    struct Lead
    {
        char32_t character;
        PelkSymbol::Name symbol;
    };
    static constexpr Lead leads[] = {
        {U'\u2713', PelkSymbol::Name::checkmark},
        {U'\u2728', PelkSymbol::Name::sparkles},
        {U'\u26A0', PelkSymbol::Name::exclamationTriangle},
    };
    const QList<uint> first = text.left(2).toUcs4();
    if (first.isEmpty())
        return {std::nullopt, text};
    for (const Lead &lead : leads) {
        if (first.first() != lead.character)
            continue;
        const qsizetype length = QChar::requiresSurrogates(lead.character) ? 2 : 1;
        QString words = text.mid(length);
        if (words.startsWith(QLatin1Char(' ')))
            words.remove(0, 1);
        return {lead.symbol, words};
    }
    return {std::nullopt, text};
}

int width(const QString &text, const QFont &font)
{
    const QFontMetrics metrics(font);
    const Split parts = split(text);
    return (parts.symbol ? wordsLeft(metrics) : 0) + wordsWidth(parts.words, font);
}

void draw(QPainter *painter, const QRect &rect, const QString &text, Qt::TextElideMode mode)
{
    const QFontMetrics metrics(painter->font());
    const Split parts = split(text);
    QRect words = rect;
    if (parts.symbol) {
        const int side = symbolSide(metrics);
        // On the words' line: centred on their capitals, not on the rectangle.
        const int baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
        const QRectF square(rect.left(), baseline - metrics.capHeight() / 2.0 - side / 2.0, side, side);
        PelkSymbol::paint(painter, square, *parts.symbol, painter->pen().color());
        words.setLeft(rect.left() + wordsLeft(metrics));
    }
    painter->drawText(words, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      metrics.elidedText(parts.words, mode, std::max(0, words.width())));
}

} // namespace Pelk::SymbolText
