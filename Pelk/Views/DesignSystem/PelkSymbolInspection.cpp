/*
 * Paints the symbols for inspecting an item. paintInspectionSymbol picks a case by name, builds
 * its path from a helper here or from the shared circle() and lines(), and hands it to stroke() or
 * fill(), which set the painter's pen and brush. Names without a case leave the painter untouched
 * and return false.
 */
#include "PelkSymbolNavigation.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

namespace Pelk::PelkSymbol {

namespace {

// A price tag pointing up-left, its hole near the point.
QPainterPath tagShape(qreal scale, QPointF offset)
{
    QPainterPath path;
    path.moveTo(1.5, 2.5);
    path.lineTo(1.5, 7.2);
    path.lineTo(8.8, 14.5);
    path.lineTo(14.5, 8.8);
    path.lineTo(7.2, 1.5);
    path.lineTo(2.5, 1.5);
    path.quadTo(1.5, 1.5, 1.5, 2.5);
    path.closeSubpath();
    path.addEllipse(QPointF(5, 5), 1.2, 1.2);
    // QTransform applies the last call first, so points are scaled and then moved. With scale 0.55
    // and offset 3.6, the grid's centre 8 becomes 4.4 + 3.6 = 8, which keeps the small tag centred
    // in its ring. Swapping the calls would scale the offset too.
    QTransform place;
    place.translate(offset.x(), offset.y());
    place.scale(scale, scale);
    return place.map(path);
}

QPainterPath bubbles()
{
    QPainterPath path;
    // The front bubble with its tail at the lower left, holding two lines of text.
    path.moveTo(3, 2.5);
    path.lineTo(10, 2.5);
    path.quadTo(11.5, 2.5, 11.5, 4);
    path.lineTo(11.5, 7.5);
    path.quadTo(11.5, 9, 10, 9);
    path.lineTo(5, 9);
    path.lineTo(2.5, 11.3);
    path.lineTo(2.8, 9);
    path.quadTo(1.5, 8.8, 1.5, 7.5);
    path.lineTo(1.5, 4);
    path.quadTo(1.5, 2.5, 3, 2.5);
    path.addPath(lines({{4, 5, 9, 5}, {4, 6.8, 7.5, 6.8}}));
    // The bubble behind it, showing at the right and below.
    path.moveTo(11.5, 5.5);
    path.lineTo(13, 5.5);
    path.quadTo(14.5, 5.5, 14.5, 7);
    path.lineTo(14.5, 10.5);
    path.quadTo(14.5, 12, 13.2, 12.1);
    path.lineTo(13.5, 14.3);
    path.lineTo(11, 12);
    path.lineTo(7.5, 12);
    path.quadTo(6, 12, 6, 10.5);
    path.lineTo(6, 9);
    return path;
}

QPainterPath person()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
    path.addEllipse(QPointF(8, 6.6), 2, 2);
    // The shoulders start and end at y 13.5, the frame's bottom edge (2.5 + 11).
    path.moveTo(4.3, 13.5);
    path.cubicTo(4.6, 10.4, 11.4, 10.4, 11.7, 13.5);
    return path;
}

QPainterPath uturn()
{
    QPainterPath path;
    path.moveTo(3, 6.5);
    path.lineTo(10, 6.5);
    path.cubicTo(13.8, 6.5, 13.8, 13, 10, 13);
    path.lineTo(7, 13);
    path.addPath(lines({{5.8, 3.7, 3, 6.5}, {3, 6.5, 5.8, 9.3}}));
    return path;
}

} // namespace

bool paintInspectionSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight)
{
    switch (name) {
    case Name::infoCircle: {
        QPainterPath path = circle();
        path.addPath(lines({{8, 7.2, 8, 11.5}}));
        stroke(painter, path, colour, weight);
        // The dot is a path of its own because stroke() paints without a brush and would leave it
        // hollow.
        QPainterPath dot;
        dot.addEllipse(QPointF(8, 4.9), 0.95, 0.95);
        fill(painter, dot, colour);
        return true;
    }
    case Name::tag: stroke(painter, tagShape(1, {}), colour, weight); return true;
    case Name::tagCircle:
        stroke(painter, circle(), colour, weight);
        // The tag's points are already scaled but the pen is not, so the thinner line has to be
        // asked for here.
        stroke(painter, tagShape(0.55, {3.6, 3.6}), colour, weight * 0.8);
        return true;
    case Name::bubbleLeftAndTextBubbleRight: stroke(painter, bubbles(), colour, weight); return true;
    case Name::app: {
        QPainterPath path;
        path.addRoundedRect(QRectF(2, 2, 12, 12), 3, 3);
        stroke(painter, path, colour, weight);
        return true;
    }
    case Name::chartBar: {
        QPainterPath path;
        // The bars share a baseline at y 14: 8.5 + 5.5, 2 + 12 and 5.5 + 8.5. Changing a bar's
        // height means moving its top by the same amount.
        path.addRoundedRect(QRectF(2, 8.5, 3, 5.5), 0.6, 0.6);
        path.addRoundedRect(QRectF(6.5, 2, 3, 12), 0.6, 0.6);
        path.addRoundedRect(QRectF(11, 5.5, 3, 8.5), 0.6, 0.6);
        stroke(painter, path, colour, weight);
        return true;
    }
    case Name::personCropRectangle: stroke(painter, person(), colour, weight); return true;
    case Name::arrowUturnBackward: stroke(painter, uturn(), colour, weight); return true;
    default: return false;
    }
}

} // namespace Pelk::PelkSymbol
