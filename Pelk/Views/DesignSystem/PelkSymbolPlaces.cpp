/*
 * Paints the symbols for standard places and devices, such as a desktop computer, a cloud and a
 * globe. paintPlaceSymbol builds simple shapes inside its switch and takes the longer curves from
 * the helpers above it. Solid parts, the dock bar and the dot between the radio waves, go through
 * fill(), the rest through stroke(). A name without a case returns false with nothing drawn.
 */
#include "PelkSymbolNavigation.h"

#include <QPainter>
#include <QPainterPath>


namespace Pelk::PelkSymbol {

namespace {

QPainterPath cloudShape()
{
    QPainterPath path;
    path.moveTo(4.2, 12.5);
    path.cubicTo(1.2, 12.5, 1.2, 8.2, 4.2, 8.1);
    path.cubicTo(4.3, 4.6, 9.3, 3.4, 10.6, 6.8);
    path.cubicTo(13.8, 6.3, 15.6, 10.2, 13.2, 12);
    path.quadTo(12.6, 12.5, 11.8, 12.5);
    path.closeSubpath();
    return path;
}

QPainterPath wrenchAndScrewdriver()
{
    // The wrench from the top left to the bottom right, its open jaw at the top; the
    // screwdriver across it the other way, its handle at the bottom left.
    QPainterPath path;
    path.arcMoveTo(QRectF(1.5, 1.5, 5, 5), 20);
    path.arcTo(QRectF(1.5, 1.5, 5, 5), 20, 250);
    path.moveTo(5.4, 5.4);
    path.lineTo(13.5, 13.5);
    path.addPath(lines({{13.5, 2.5, 7, 9}, {12.2, 1.8, 14.2, 3.8}}));
    path.addRoundedRect(QRectF(2, 10.5, 3.5, 3.5), 1, 1);
    return path;
}

QPainterPath radioWaves()
{
    QPainterPath path;
    // Each radius gives a pair of arcs round the grid's centre: 135 to 225 degrees on the left,
    // -45 to 45 on the right. arcMoveTo lifts the pen before each arc; otherwise arcTo would join
    // it to the one before with a straight line.
    for (const qreal radius : {3.6, 6.2}) {
        const QRectF box(8 - radius, 8 - radius, 2 * radius, 2 * radius);
        path.arcMoveTo(box, 135);
        path.arcTo(box, 135, 90);
        path.arcMoveTo(box, -45);
        path.arcTo(box, -45, 90);
    }
    return path;
}

} // namespace

bool paintPlaceSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight)
{
    switch (name) {
    case Name::menubarDockRectangle: {
        QPainterPath screen;
        screen.addRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
        screen.addPath(lines({{1.5, 4.8, 14.5, 4.8}}));
        stroke(painter, screen, colour, weight);
        // Kept apart from the screen's path so that it can be filled. It ends at y 12, 1.5 units
        // above the frame's bottom edge.
        QPainterPath dock;
        dock.addRoundedRect(QRectF(4.5, 10.2, 7, 1.8), 0.8, 0.8);
        fill(painter, dock, colour);
        return true;
    }
    case Name::docText: {
        QPainterPath doc;
        doc.moveTo(3.5, 1.5);
        doc.lineTo(9.5, 1.5);
        doc.lineTo(12.5, 4.5);
        doc.lineTo(12.5, 14.5);
        doc.lineTo(3.5, 14.5);
        doc.closeSubpath();
        doc.addPath(lines({{5.8, 7.5, 10.2, 7.5}, {5.8, 9.8, 10.2, 9.8}, {5.8, 12.1, 8.6, 12.1}}));
        stroke(painter, doc, colour, weight);
        return true;
    }
    case Name::arrowDownCircle: {
        QPainterPath path = circle();
        path.addPath(lines({{8, 4.3, 8, 11.3}, {5.2, 8.6, 8, 11.3}, {8, 11.3, 10.8, 8.6}}));
        stroke(painter, path, colour, weight);
        return true;
    }
    case Name::squareGrid2x2: {
        QPainterPath path;
        // Gives squares at 2 to 7 and 9 to 14 in both directions, with a gap of 2 units between
        // them and the same margin round the grid.
        for (const qreal x : {2.0, 9.0}) {
            for (const qreal y : {2.0, 9.0})
                path.addRoundedRect(QRectF(x, y, 5, 5), 1.2, 1.2);
        }
        stroke(painter, path, colour, weight);
        return true;
    }
    case Name::desktopComputer: {
        QPainterPath path;
        path.addRoundedRect(QRectF(1.5, 2, 13, 9), 1.5, 1.5);
        // The stand starts at y 11, the screen's bottom edge (2 + 9), so the two must move
        // together.
        path.addPath(lines({{8, 11, 8, 13.8}, {5, 13.8, 11, 13.8}}));
        stroke(painter, path, colour, weight);
        return true;
    }
    case Name::cloud: stroke(painter, cloudShape(), colour, weight); return true;
    case Name::wrenchAndScrewdriver: stroke(painter, wrenchAndScrewdriver(), colour, weight); return true;
    case Name::globe: {
        QPainterPath path = circle();
        // The meridian is as tall as the ring, so it touches it at top and bottom.
        path.addEllipse(QPointF(8, 8), 3, 6.8);
        // The equator spans the full ring, 8 - 6.8 to 8 + 6.8. At 3.5 units above and below, the
        // ring's half width is about 5.83; the lines reach 5.6 from the centre and so end just
        // inside it.
        path.addPath(lines({{1.2, 8, 14.8, 8}, {2.4, 4.5, 13.6, 4.5}, {2.4, 11.5, 13.6, 11.5}}));
        stroke(painter, path, colour, weight);
        return true;
    }
    case Name::dotRadiowaves:
        // The dot's radius of 1.6 leaves 2 units before the first wave at 3.6.
        fill(painter, circle(1.6), colour);
        stroke(painter, radioWaves(), colour, weight);
        return true;
    default: return false;
    }
}

} // namespace Pelk::PelkSymbol
