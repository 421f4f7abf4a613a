/*
 * Paints the two symbols that carry a question mark badge, a clock and a person card.
 * paintHistorySymbol strokes the picture first, shifted to the left of the grid, then sets the
 * badge in the upper right corner with a pen at 0.8 of the weight. Any other name draws nothing
 * and returns false.
 */
#include "PelkSymbolNavigation.h"

#include <QPainter>
#include <QPainterPath>

namespace Pelk::PelkSymbol {

namespace {

// A small question mark whose hook is centred at (x, y), with its dot below.
void questionMark(QPainter *painter, qreal x, qreal y, const QColor &colour, qreal weight)
{
    QPainterPath hook;
    hook.moveTo(x - 1.6, y - 0.8);
    hook.cubicTo(x - 1.6, y - 3.0, x + 1.8, y - 3.0, x + 1.8, y - 0.9);
    hook.cubicTo(x + 1.8, y + 0.6, x, y + 0.6, x, y + 2.0);
    stroke(painter, hook, colour, weight);
    QPainterPath dot;
    dot.addEllipse(QPointF(x, y + 3.8), 0.75, 0.75);
    fill(painter, dot, colour);
}

QPainterPath clock()
{
    QPainterPath path;
    // The ring spans x 1 to 12 and y 3 to 14. The badge's hook starts at (11.8, 3.2), about 7.5
    // units from this centre, so it clears the 5.5 radius.
    path.addEllipse(QPointF(6.5, 8.5), 5.5, 5.5);
    path.moveTo(6.5, 5.3);
    path.lineTo(6.5, 8.5);
    path.lineTo(8.8, 9.8);
    return path;
}

QPainterPath personCard()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0.8, 2.8, 10.4, 10.4), 2, 2);
    path.addEllipse(QPointF(6, 6.6), 1.8, 1.8);
    path.moveTo(2.8, 11.6);
    path.cubicTo(3.2, 9.2, 8.8, 9.2, 9.2, 11.6);
    return path;
}

} // namespace

bool paintHistorySymbol(QPainter *painter, Name name, const QColor &colour, qreal weight)
{
    switch (name) {
    case Name::clockBadgeQuestionmark:
        stroke(painter, clock(), colour, weight);
        questionMark(painter, 13.4, 4.0, colour, weight * 0.8);
        return true;
    case Name::personCropRectangleBadgeQuestionmark:
        stroke(painter, personCard(), colour, weight);
        questionMark(painter, 13.6, 4.0, colour, weight * 0.8);
        return true;
    default: return false;
    }
}

} // namespace Pelk::PelkSymbol
