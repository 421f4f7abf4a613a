/*
 * Paints window, panel and resize symbols by stroking paths in the given colour and weight. Each
 * case strokes a frame, a circle or an arrow first and then a second shape over it. The result is
 * true when the name was drawn and false, with nothing painted, when it was not.
 */
#include "PelkSymbolNavigation.h"

#include <QPainter>
#include <QPainterPath>

namespace Pelk::PelkSymbol {

namespace {

// A diagonal arrow from (x1, y1) to its head at (x2, y2), the head's arms along the axes.
QPainterPath diagonalArrow(qreal x1, qreal y1, qreal x2, qreal y2)
{
    // The arms reach 3 units back towards the tail. From (2, 2) to (7, 7) both offsets are -3, so
    // the arms end at (4, 7) and (7, 4); with the ends swapped they are +3, giving (5, 2) and (2,
    // 5).
    const qreal armX = x2 > x1 ? -3 : 3;
    const qreal armY = y2 > y1 ? -3 : 3;
    return lines({{x1, y1, x2, y2}, {x2, y2, x2 + armX, y2}, {x2, y2, x2, y2 + armY}});
}

} // namespace

bool paintTerminalSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight)
{
    switch (name) {
    case Name::terminal: {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
        stroke(painter, frame, colour, weight);
        stroke(painter, lines({{4.5, 6, 6.8, 8}, {6.8, 8, 4.5, 10}, {8, 10.3, 11.5, 10.3}}), colour, weight);
        return true;
    }
    case Name::rectanglePortraitArrowRight: {
        QPainterPath frame;
        // The frame starts and ends on its right side, leaving y 5 to 11 open for the arrow that
        // leaves through it at y 8.
        frame.moveTo(8.5, 5);
        frame.lineTo(8.5, 2.5);
        frame.lineTo(2.5, 2.5);
        frame.lineTo(2.5, 13.5);
        frame.lineTo(8.5, 13.5);
        frame.lineTo(8.5, 11);
        stroke(painter, frame, colour, weight);
        stroke(painter, lines({{6, 8, 14.5, 8}, {14.5, 8, 12, 5.5}, {14.5, 8, 12, 10.5}}), colour, weight);
        return true;
    }
    case Name::chevronUpCircle:
        stroke(painter, circle(), colour, weight);
        stroke(painter, lines({{5.2, 9.4, 8, 6.6}, {8, 6.6, 10.8, 9.4}}), colour, weight);
        return true;
    case Name::chevronDownCircle:
        stroke(painter, circle(), colour, weight);
        stroke(painter, lines({{5.2, 6.6, 8, 9.4}, {8, 9.4, 10.8, 6.6}}), colour, weight);
        return true;
    case Name::arrowDownRightAndArrowUpLeft: // both arrows point at the centre
        stroke(painter, diagonalArrow(2, 2, 7, 7), colour, weight);
        stroke(painter, diagonalArrow(14, 14, 9, 9), colour, weight);
        return true;
    case Name::arrowUpLeftAndArrowDownRight: // both arrows point at the corners
        stroke(painter, diagonalArrow(7, 7, 2, 2), colour, weight);
        stroke(painter, diagonalArrow(9, 9, 14, 14), colour, weight);
        return true;
    default: return false;
    }
}

} // namespace Pelk::PelkSymbol
