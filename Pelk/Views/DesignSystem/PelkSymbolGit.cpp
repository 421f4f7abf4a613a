/*
 * Draws the symbols for diffs, staging and commits in the grid that paint() has already set up.
 * The helpers build plain paths, and paintGitSymbol() picks those a name needs and strokes or
 * fills them. The seal, tick and rounded square each serve more than one symbol, so changing a
 * helper changes all of its users.
 */
#include "PelkSymbolNavigation.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>

namespace Pelk::PelkSymbol {

namespace {

// A star of four curved points around a centre.
QPainterPath star(QPointF centre, qreal radius)
{
    QPainterPath path;
    // The control points lie close to the centre and pull the sides inwards: a radius of 5.5 gives
    // 1.21. A larger factor makes a fatter star.
    const qreal waist = radius * 0.22;
    path.moveTo(centre.x(), centre.y() - radius);
    path.quadTo(centre.x() + waist, centre.y() - waist, centre.x() + radius, centre.y());
    path.quadTo(centre.x() + waist, centre.y() + waist, centre.x(), centre.y() + radius);
    path.quadTo(centre.x() - waist, centre.y() + waist, centre.x() - radius, centre.y());
    path.quadTo(centre.x() - waist, centre.y() - waist, centre.x(), centre.y() - radius);
    path.closeSubpath();
    return path;
}

QPainterPath seal()
{
    QPainterPath path;
    constexpr int points = 12;
    // Steps of 15 degrees from the top alternate between radius 7.3 and 6.2, giving 12 points. The
    // last step, i = 24, lands on the start again before the path is closed.
    for (int i = 0; i <= 2 * points; ++i) {
        const qreal angle = M_PI * i / points - M_PI / 2;
        const qreal radius = i % 2 == 0 ? 7.3 : 6.2;
        const QPointF at(8 + radius * std::cos(angle), 8 + radius * std::sin(angle));
        if (i == 0)
            path.moveTo(at);
        else
            path.lineTo(at);
    }
    path.closeSubpath();
    return path;
}

// The middle argument is the height at which the tick starts, not its lowest point: tick(5, 8.2,
// 5.8) runs from (5, 8.2) down to (6.4, 9.6) and up to (8.6, 5.8).
QPainterPath tick(qreal left, qreal middle, qreal top)
{
    QPainterPath path;
    path.moveTo(left, middle);
    path.lineTo(left + 1.4, middle + 1.4);
    path.lineTo(left + 3.6, top);
    return path;
}

QPainterPath roundedSquare()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(2, 2, 12, 12), 2.6, 2.6);
    return path;
}

QPainterPath clockwiseArrow()
{
    QPainterPath path;
    // From the top, round the right side and the bottom, and up the left to eleven o'clock.
    path.arcMoveTo(QRectF(2.5, 2.5, 11, 11), 60);
    // Negative sweeps run clockwise in Qt: from 60 degrees, -300 ends at 120, leaving a gap of 60
    // degrees at the top for the head.
    path.arcTo(QRectF(2.5, 2.5, 11, 11), 60, -300);
    // The head at the start, pointing along the turn.
    path.moveTo(9.2, 1.5);
    path.lineTo(11.3, 3.3);
    path.lineTo(9, 5.2);
    return path;
}

// Made of open pieces that meet at shared points such as (8, 5.5) and (9.2, 10.4), so it suits
// stroking only; a fill would close each piece separately.
QPainterPath pointingHand()
{
    QPainterPath path;
    // The finger, from its tip on the left to the knuckles.
    path.moveTo(8, 5.5);
    path.lineTo(2.3, 5.5);
    path.quadTo(1.2, 6.3, 2.3, 7.1);
    path.lineTo(8, 7.1);
    // The folded fingers and the palm.
    path.moveTo(8, 5.5);
    path.quadTo(9.5, 4.2, 11.2, 4.6);
    path.lineTo(14.5, 5.6);
    path.lineTo(14.5, 12.5);
    path.lineTo(10, 12.5);
    path.quadTo(8.3, 12.5, 8.3, 11.3);
    path.quadTo(8.3, 10.4, 9.2, 10.4);
    path.moveTo(9.2, 8.8);
    path.quadTo(8.3, 8.8, 8.3, 9.6);
    path.quadTo(8.3, 10.4, 9.2, 10.4);
    path.moveTo(8, 7.1);
    path.quadTo(8.3, 8.8, 9.2, 8.8);
    return path;
}

} // namespace

// Returns true only after drawing, which ends the search in paint(); false passes the name on.
bool paintGitSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight)
{
    switch (name) {
    case Name::sparkles:
        fill(painter, star(QPointF(6.5, 9), 5.5), colour);
        fill(painter, star(QPointF(12.5, 3.8), 2.6), colour);
        return true;
    case Name::checklist:
        for (const qreal y : {3.5, 8.0, 12.5}) {
            // In the first row the tick spans x 1.5 to 5.1, which keeps it clear of the line
            // starting at 7.5.
            stroke(painter, tick(1.5, y, y - 1.6), colour, weight);
            QPainterPath line;
            line.moveTo(7.5, y);
            line.lineTo(14.5, y);
            stroke(painter, line, colour, weight);
        }
        return true;
    case Name::equalCircle: {
        QPainterPath path;
        path.addEllipse(QPointF(8, 8), 6.6, 6.6);
        path.moveTo(5, 6.6);
        path.lineTo(11, 6.6);
        path.moveTo(5, 9.4);
        path.lineTo(11, 9.4);
        stroke(painter, path, colour, weight);
        return true;
    }
    case Name::checkmarkSealFill: {
        QPainterPathStroker stroker;
        stroker.setWidth(1.7);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        // The tick is widened to 1.7 units and cut out of the seal, so the background shows
        // through it and the weight is not used.
        fill(painter, seal().subtracted(stroker.createStroke(tick(5, 8.2, 5.8))), colour);
        return true;
    }
    case Name::checkmarkSeal:
        stroke(painter, seal(), colour, weight);
        stroke(painter, tick(5, 8.2, 5.8), colour, weight);
        return true;
    case Name::arrowClockwise: stroke(painter, clockwiseArrow(), colour, weight); return true;
    case Name::handPointLeft: stroke(painter, pointingHand(), colour, weight); return true;
    case Name::plusSquare:
    case Name::minusSquare: {
        QPainterPath path = roundedSquare();
        path.moveTo(5, 8);
        path.lineTo(11, 8);
        // Both symbols share the horizontal bar; the plus adds the upright one.
        if (name == Name::plusSquare) {
            path.moveTo(8, 5);
            path.lineTo(8, 11);
        }
        stroke(painter, path, colour, weight);
        return true;
    }
    default: return false;
    }
}

} // namespace Pelk::PelkSymbol
