/*
 * Holds the drawing helpers stroke(), fill(), lines() and frameForBadge() that the symbol painters
 * share, and paints the symbols of navigation and the toolbar. A symbol's path is built in grid
 * units and then passed to stroke() or fill(). Both set pen and brush before drawing, so no symbol
 * depends on the one painted before it, and the painter keeps the last settings afterwards. Where
 * a symbol has several parts, later ones land on top.
 */
#include "PelkSymbolNavigation.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <initializer_list>

namespace Pelk::PelkSymbol {

void stroke(QPainter *painter, const QPainterPath &path, const QColor &colour, qreal weight)
{
    // The weight is in grid units, since the pen's width grows with the painter's scale. A weight
    // of 0 is a special case in Qt: a cosmetic line one pixel wide at any scale.
    painter->setPen(QPen(colour, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}

void fill(QPainter *painter, const QPainterPath &path, const QColor &colour)
{
    // Without this, a pen left by an earlier stroke() would widen the shape by half its width on
    // every side.
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawPath(path);
}

QPainterPath lines(const std::initializer_list<std::array<qreal, 4>> &segments)
{
    QPainterPath path;
    for (const auto &s : segments) {
        // Each segment opens its own subpath, so segments that meet get round caps at the shared
        // point and not a join. The checkmark's two strokes look like one bent line because both
        // caps land on (6.2, 12.2).
        path.moveTo(s[0], s[1]);
        path.lineTo(s[2], s[3]);
    }
    return path;
}

QPainterPath frameForBadge(qreal rightEnd)
{
    QPainterPath frame;
    // Runs clockwise from the bottom edge round to the right side and is never closed. Closing it
    // would draw a line straight across the badge's corner.
    frame.moveTo(9, 12.5);
    frame.lineTo(3, 12.5);
    frame.quadTo(1.5, 12.5, 1.5, 11);
    frame.lineTo(1.5, 4);
    frame.quadTo(1.5, 2.5, 3, 2.5);
    frame.lineTo(11.5, 2.5);
    frame.quadTo(13, 2.5, 13, 4);
    frame.lineTo(13, rightEnd);
    return frame;
}

namespace {

QPainterPath windowFrame()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
    return path;
}

QPainterPath sidebar(bool right, bool filled)
{
    QPainterPath path = windowFrame();
    // The dividers mirror each other about the centre, x 8, and so do the short marks: 3.3 to 4.5
    // on the left, 11.5 to 12.7 on the right.
    const qreal x = right ? 10 : 6;
    path.moveTo(x, 2.5);
    path.lineTo(x, 13.5);
    // A filled sidebar skips the marks, because the panel painted over it in the same colour would
    // swallow them.
    if (!filled) {
        const qreal from = right ? 11.5 : 3.3;
        for (const qreal y : {5.0, 7.0}) {
            path.moveTo(from, y);
            path.lineTo(from + 1.2, y);
        }
    }
    return path;
}

QPainterPath eyeOutline()
{
    QPainterPath path;
    path.moveTo(1.2, 8);
    path.cubicTo(3.5, 3.5, 12.5, 3.5, 14.8, 8);
    path.cubicTo(12.5, 12.5, 3.5, 12.5, 1.2, 8);
    path.closeSubpath();
    path.addEllipse(QPointF(8, 8), 2.3, 2.3);
    return path;
}

QPainterPath houseShape()
{
    QPainterPath path;
    path.moveTo(8, 1.8);
    path.lineTo(14.6, 7.6);
    path.lineTo(13, 7.6);
    path.lineTo(13, 14);
    path.lineTo(9.6, 14);
    // The doorway is a notch in the outline itself, from x 9.6 to 6.4 and up to y 10, so it stays
    // empty when the shape is filled.
    path.lineTo(9.6, 10);
    path.lineTo(6.4, 10);
    path.lineTo(6.4, 14);
    path.lineTo(3, 14);
    path.lineTo(3, 7.6);
    path.lineTo(1.4, 7.6);
    path.closeSubpath();
    return path;
}

QPainterPath commandLoop()
{
    // Four corner loops joined by the sides of a small square.
    QPainterPath path;
    path.addRect(QRectF(5.5, 5.5, 5, 5));
    path.addEllipse(QRectF(1.8, 1.8, 3.7, 3.7));
    path.addEllipse(QRectF(10.5, 1.8, 3.7, 3.7));
    path.addEllipse(QRectF(1.8, 10.5, 3.7, 3.7));
    path.addEllipse(QRectF(10.5, 10.5, 3.7, 3.7));
    return path;
}

QPainterPath questionMark()
{
    QPainterPath path;
    path.addEllipse(QPointF(8, 8), 6.8, 6.8);
    path.moveTo(5.9, 6.2);
    path.cubicTo(5.9, 3.6, 10.1, 3.6, 10.1, 6.2);
    path.cubicTo(10.1, 7.8, 8, 7.9, 8, 9.6);
    // A line of 0.1 units, which the round caps swell into a dot about as wide as the pen. The dot
    // therefore follows the weight.
    path.moveTo(8, 11.8);
    path.lineTo(8, 11.9);
    return path;
}

QPainterPath clockWithArrow()
{
    QPainterPath path;
    // Qt counts angles anticlockwise from three o'clock, so the negative sweep runs clockwise from
    // 200 over the top to 260 degrees and leaves a 60 degree gap at the lower left. arcMoveTo
    // starts the path on the arc; without it arcTo would add a line from the origin.
    path.arcMoveTo(QRectF(1.5, 1.5, 13, 13), 200);
    path.arcTo(QRectF(1.5, 1.5, 13, 13), 200, -300);
    path.moveTo(1.4, 5.2);
    path.lineTo(2.4, 8.3);
    path.lineTo(5, 6.6);
    path.moveTo(8, 4.8);
    path.lineTo(8, 8.2);
    path.lineTo(10.4, 9.6);
    return path;
}

QPainterPath pencilShape()
{
    QPainterPath path;
    path.moveTo(11, 2.2);
    path.lineTo(13.8, 5);
    path.lineTo(5.6, 13.2);
    path.lineTo(2.2, 13.8);
    path.lineTo(2.8, 10.4);
    path.closeSubpath();
    // The line across the shaft lies 1.6 units down both long edges from the blunt end: (11, 2.2)
    // becomes (9.4, 3.8) and (13.8, 5) becomes (12.2, 6.6).
    path.moveTo(9.4, 3.8);
    path.lineTo(12.2, 6.6);
    return path;
}

} // namespace

bool paintNavigationSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight)
{
    switch (name) {
    case Name::chevronLeft: stroke(painter, lines({{10.5, 3.5, 5.5, 8}, {5.5, 8, 10.5, 12.5}}), colour, weight); return true;
    case Name::locationCircle: {
        QPainterPath circle;
        circle.addEllipse(QPointF(8, 8), 6.8, 6.8);
        stroke(painter, circle, colour, weight);
        QPainterPath arrow;
        arrow.moveTo(11.2, 4.8);
        arrow.lineTo(8.6, 11.4);
        arrow.lineTo(7.7, 8.3);
        arrow.lineTo(4.6, 7.4);
        arrow.closeSubpath();
        fill(painter, arrow, colour);
        return true;
    }
    case Name::textAlignLeft:
        stroke(painter, lines({{2, 3.5, 14, 3.5}, {2, 6.5, 10, 6.5}, {2, 9.5, 14, 9.5}, {2, 12.5, 9, 12.5}}), colour, weight);
        return true;
    case Name::checkmark: stroke(painter, lines({{2.5, 8.5, 6.2, 12.2}, {6.2, 12.2, 13.5, 3.8}}), colour, weight); return true;
    case Name::pencil: stroke(painter, pencilShape(), colour, weight); return true;
    case Name::houseFill: fill(painter, houseShape(), colour); return true;
    case Name::sidebarLeft: stroke(painter, sidebar(false, false), colour, weight); return true;
    case Name::sidebarRight: stroke(painter, sidebar(true, false), colour, weight); return true;
    case Name::sidebarRightFill: {
        stroke(painter, sidebar(true, true), colour, weight);
        QPainterPath panel;
        // Covers the frame from the divider at x 10 to the right edge at 14.5.
        panel.addRoundedRect(QRectF(10, 2.5, 4.5, 11), 1.5, 1.5);
        fill(painter, panel, colour);
        return true;
    }
    case Name::eye: stroke(painter, eyeOutline(), colour, weight); return true;
    case Name::eyeSlash:
        stroke(painter, eyeOutline(), colour, weight);
        stroke(painter, lines({{2.5, 2.5, 13.5, 13.5}}), colour, weight);
        return true;
    case Name::command: stroke(painter, commandLoop(), colour, weight); return true;
    case Name::minus: stroke(painter, lines({{2.5, 8, 13.5, 8}}), colour, weight); return true;
    case Name::plus: stroke(painter, lines({{8, 2.5, 8, 13.5}, {2.5, 8, 13.5, 8}}), colour, weight); return true;
    case Name::rectangleBadgePlus: {
        // The right side stops at 7.5, which leaves 1.7 units above the plus, whose upright starts
        // at 9.2.
        stroke(painter, frameForBadge(7.5), colour, weight);
        stroke(painter, lines({{12.2, 9.2, 12.2, 15}, {9.3, 12.1, 15.1, 12.1}}), colour, weight);
        return true;
    }
    case Name::questionmarkCircle: stroke(painter, questionMark(), colour, weight); return true;
    case Name::clockArrowCirclepath: stroke(painter, clockWithArrow(), colour, weight); return true;
    default: return false;
    }
}

} // namespace Pelk::PelkSymbol
