/*
 * Builds outline paths around the centre point (8, 8) and paints them in one colour, as strokes of
 * the given weight or as filled shapes. The paint function picks the drawing by name and may lay
 * several paths over each other. It returns true once something is drawn. For a name it does not
 * draw it returns false and leaves the painter untouched, so the result tells a caller whether to
 * look elsewhere.
 */
#include "PelkSymbolNavigation.h"

#include <QPainter>
#include <QPainterPath>

namespace Pelk::PelkSymbol {

namespace {

// Two commits on a trunk and one on a branch that leaves it, joined by a curve.
QPainterPath branch()
{
    QPainterPath path;
    path.addEllipse(QPointF(4.5, 3), 1.6, 1.6);
    path.addEllipse(QPointF(4.5, 13), 1.6, 1.6);
    path.addEllipse(QPointF(11.5, 5), 1.6, 1.6);
    // The trunk runs between the rims of the open circles, 3 + 1.6 = 4.6 and 13 - 1.6 = 11.4, so
    // no line shows inside them.
    path.moveTo(4.5, 4.6);
    path.lineTo(4.5, 11.4);
    path.moveTo(11.5, 6.6);
    path.cubicTo(11.5, 9.5, 4.5, 8.5, 4.5, 11.4);
    return path;
}

QPainterPath openTray()
{
    QPainterPath path;
    path.moveTo(1.5, 9);
    path.lineTo(1.5, 13.5);
    path.lineTo(14.5, 13.5);
    path.lineTo(14.5, 9);
    // A new subpath for the lip: without this move the next line would run from the right corner
    // straight across the dip.
    path.moveTo(1.5, 9);
    path.lineTo(5.2, 9);
    path.quadTo(5.6, 11, 8, 11);
    path.quadTo(10.4, 11, 10.8, 9);
    path.lineTo(14.5, 9);
    return path;
}

// Drawn with a dashed pen.
QPainterPath roundedSquareOutline()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(2, 2, 12, 12), 2.6, 2.6);
    return path;
}

} // namespace

bool paintRepositorySymbol(QPainter *painter, Name name, const QColor &colour, qreal weight)
{
    switch (name) {
    case Name::arrowTriangleBranch:
        stroke(painter, branch(), colour, weight);
        return true;
    case Name::arrowUp:
        stroke(painter, lines({{8, 14, 8, 2.5}, {3.5, 7, 8, 2.5}, {8, 2.5, 12.5, 7}}), colour, weight);
        return true;
    case Name::arrowDown:
        stroke(painter, lines({{8, 2, 8, 13.5}, {3.5, 9, 8, 13.5}, {8, 13.5, 12.5, 9}}), colour, weight);
        return true;
    case Name::arrowDownToLine:
        stroke(painter, lines({{2.5, 14, 13.5, 14}, {8, 2, 8, 11}, {4, 7, 8, 11}, {8, 11, 12, 7}}), colour, weight);
        return true;
    case Name::trayAndArrowDown:
        stroke(painter, openTray(), colour, weight);
        stroke(painter, lines({{8, 1.5, 8, 8}, {5.3, 5.3, 8, 8}, {8, 8, 10.7, 5.3}}), colour, weight);
        return true;
    case Name::clock: {
        QPainterPath path;
        path.addEllipse(QPointF(8, 8), 6.4, 6.4);
        path.moveTo(8, 4.2);
        path.lineTo(8, 8);
        path.lineTo(10.8, 9.6);
        stroke(painter, path, colour, weight);
        return true;
    }
    case Name::ellipsisCircle: {
        QPainterPath ring;
        ring.addEllipse(QPointF(8, 8), 6.6, 6.6);
        stroke(painter, ring, colour, weight);
        QPainterPath dots;
        // All three values must be doubles, since a plain 8 would stop the list's type from being
        // deduced.
        for (const qreal x : {4.9, 8.0, 11.1})
            dots.addEllipse(QPointF(x, 8), 1.15, 1.15);
        fill(painter, dots, colour);
        return true;
    }
    case Name::plusSquareDashed: {
        painter->save();
        QPen pen(colour, weight, Qt::CustomDashLine, Qt::FlatCap, Qt::RoundJoin);
        // Dash lengths count in pen widths: at weight 1.5 a dash is 2.4 long and a gap 1.95. Flat
        // caps keep the gaps open, where round ones would take a whole pen width from each.
        pen.setDashPattern({1.6, 1.3});
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(roundedSquareOutline());
        painter->restore();
        stroke(painter, lines({{8, 5, 8, 11}, {5, 8, 11, 8}}), colour, weight);
        return true;
    }
    default: return false;
    }
}

} // namespace Pelk::PelkSymbol
