/*
 * Paints the command palette's symbols, split over two switches: one for windows and rectangles,
 * one for files and the rest. paintPaletteSymbol tries the window switch and goes on to the file
 * switch if that returns false. Helpers build the paths, and the badged symbols share one plus in
 * the lower right corner, for which their outlines are left open. Outlines are stroked without a
 * fill, so one part never hides another, and overlaps have to be cut or left out by hand.
 */
#include "PelkSymbolNavigation.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>


namespace Pelk::PelkSymbol {

namespace {

QPainterPath roundedRect(const QRectF &rect, qreal radius = 1.5)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A plus in the lower right corner, where badges sit.
QPainterPath plusBadge()
{
    // The same coordinates as the plus of rectangleBadgePlus in the navigation symbols; change
    // both together to keep the badges alike.
    return lines({{12.2, 9.2, 12.2, 15}, {9.3, 12.1, 15.1, 12.1}});
}

QPainterPath folderOutline()
{
    QPainterPath path;
    // Starts at x 9 and ends at y 8, just short of the plus, whose arms begin at x 9.3 and y 9.2.
    path.moveTo(9, 13.5);
    path.lineTo(3, 13.5);
    path.quadTo(1.5, 13.5, 1.5, 12);
    path.lineTo(1.5, 4);
    path.quadTo(1.5, 2.5, 3, 2.5);
    path.lineTo(6, 2.5);
    path.lineTo(7.5, 4);
    path.lineTo(13, 4);
    path.quadTo(14.5, 4, 14.5, 5.5);
    path.lineTo(14.5, 8);
    return path;
}

QPainterPath docCorner()
{
    QPainterPath path;
    path.moveTo(9, 14.5);
    path.lineTo(3.5, 14.5);
    path.lineTo(3.5, 1.5);
    path.lineTo(9.5, 1.5);
    path.lineTo(12.5, 4.5);
    path.lineTo(12.5, 8.5);
    // A second subpath for the folded corner. The page outline before it stays open at the lower
    // right, where the badge goes.
    path.moveTo(9.5, 1.5);
    path.lineTo(9.5, 4.5);
    path.lineTo(12.5, 4.5);
    return path;
}

// One link of a chain, leaning 45 degrees, centred on (cx, cy).
QPainterPath chainLink(qreal cx, qreal cy)
{
    QPainterPath link;
    // Built round the origin so that the rotation turns it about its own centre.
    link.addRoundedRect(QRectF(-4.2, -2, 8.4, 4), 2, 2);
    QTransform turn;
    // The rotation takes effect before the move, although it is written after it. With y pointing
    // down, -45 degrees lifts the right end: (4.2, 0) turns to about (2.97, -2.97) and is then
    // shifted by (cx, cy).
    turn.translate(cx, cy);
    turn.rotate(-45);
    return turn.map(link);
}

QPainterPath padlock()
{
    QPainterPath path = roundedRect(QRectF(3, 7, 10, 7.5), 1.5);
    path.moveTo(5.2, 7);
    path.lineTo(5.2, 5);
    // The arc's box puts its 180 degree point at (5.2, 5), where the left leg ends, so no extra
    // line appears. Sweeping -180 goes over the top to (10.8, 5), and the right leg drops to the
    // body at y 7.
    path.arcTo(QRectF(5.2, 2.2, 5.6, 5.6), 180, -180);
    path.lineTo(10.8, 7);
    return path;
}

QPainterPath threeGroup()
{
    // Serves both the outline and the filled symbol. The three boxes must not overlap: under the
    // path's default odd-even rule, an overlap would be left unfilled. The gaps are 1.5 units
    // across and 1 unit down.
    QPainterPath path = roundedRect(QRectF(1.5, 2.5, 6, 11), 1.2);
    path.addRoundedRect(QRectF(9, 2.5, 5.5, 5), 1.2, 1.2);
    path.addRoundedRect(QRectF(9, 8.5, 5.5, 5), 1.2, 1.2);
    return path;
}

bool paintWindowSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight)
{
    switch (name) {
    case Name::plusRectangleOnRectangle: {
        const QPainterPath front = roundedRect(QRectF(4.5, 5, 10, 8.5));
        // Takes the front window's area out of the back one, since the front is only an outline
        // and the covered corner would show through. The cut edge follows the front window's
        // border, which the next stroke draws over.
        stroke(painter, roundedRect(QRectF(1.5, 2.5, 10, 8.5)).subtracted(front), colour, weight);
        stroke(painter, front, colour, weight);
        stroke(painter, lines({{9.5, 7, 9.5, 11.5}, {7.2, 9.25, 11.8, 9.25}}), colour, weight);
        return true;
    }
    case Name::xmarkRectangle:
        stroke(painter, roundedRect(QRectF(1.5, 2.5, 13, 11)), colour, weight);
        stroke(painter, lines({{5.5, 5.5, 10.5, 10.5}, {10.5, 5.5, 5.5, 10.5}}), colour, weight);
        return true;
    case Name::rectangleBadgeMinus:
        // The minus sits above the frame's bottom line, so the two never read as one.
        stroke(painter, frameForBadge(7.8), colour, weight);
        // At y 10.8 it keeps 1.7 units from the bottom line at 12.5 and 3 units from the end of
        // the right side at 7.8.
        stroke(painter, lines({{10.2, 10.8, 14.8, 10.8}}), colour, weight);
        return true;
    case Name::rectangle: stroke(painter, roundedRect(QRectF(1.5, 2.5, 13, 11)), colour, weight); return true;
    case Name::rectangleSplit2x2: {
        QPainterPath path = roundedRect(QRectF(1.5, 2.5, 13, 11));
        path.addPath(lines({{8, 2.5, 8, 13.5}, {1.5, 8, 14.5, 8}}));
        stroke(painter, path, colour, weight);
        return true;
    }
    case Name::rectangle2Swap: {
        QPainterPath path = roundedRect(QRectF(1.5, 1.5, 6, 5), 1.2);
        path.addRoundedRect(QRectF(8.5, 9.5, 6, 5), 1.2, 1.2);
        // Top right: an arrow going down; bottom left: one going up.
        path.addPath(lines({{11.5, 2, 11.5, 7}, {9.8, 5.3, 11.5, 7}, {11.5, 7, 13.2, 5.3}}));
        path.addPath(lines({{4.5, 14, 4.5, 9}, {2.8, 10.7, 4.5, 9}, {4.5, 9, 6.2, 10.7}}));
        stroke(painter, path, colour, weight);
        return true;
    }
    case Name::rectangle3Group: stroke(painter, threeGroup(), colour, weight); return true;
    case Name::rectangle3GroupFill: fill(painter, threeGroup(), colour); return true;
    default: return false;
    }
}

bool paintFileSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight)
{
    switch (name) {
    case Name::trashCircle: {
        QPainterPath circle;
        circle.addEllipse(QPointF(8, 8), 6.8, 6.8);
        stroke(painter, circle, colour, weight);
        // Lid, tapering body and handle as seven segments, with a lighter pen because the can is
        // drawn small inside the ring.
        stroke(painter, lines({{5, 5.5, 11, 5.5}, {5.8, 5.5, 6.3, 11.2}, {6.3, 11.2, 9.7, 11.2}, {9.7, 11.2, 10.2, 5.5},
                                  {7, 5.5, 7.2, 4.3}, {7.2, 4.3, 8.8, 4.3}, {8.8, 4.3, 9, 5.5}}),
               colour, weight * 0.85);
        return true;
    }
    case Name::arrowUpToLine:
        // The tip stops at y 5, 3 units below the bar at y 2; arrowRightToLine keeps the same
        // distance, from x 11 to 14.
        stroke(painter, lines({{2.5, 2, 13.5, 2}, {8, 14, 8, 5}, {4, 9, 8, 5}, {8, 5, 12, 9}}), colour, weight);
        return true;
    case Name::arrowRightToLine:
        stroke(painter, lines({{14, 2.5, 14, 13.5}, {2, 8, 11, 8}, {7, 4, 11, 8}, {11, 8, 7, 12}}), colour, weight);
        return true;
    case Name::pinSlash:
        // Uses the shared pin parts, so a change to their shape shows here as well. The slash
        // comes last and runs corner to corner across them.
        stroke(painter, pinHead(), colour, weight);
        stroke(painter, pinNeedle(), colour, weight);
        stroke(painter, lines({{2, 2, 14, 14}}), colour, weight);
        return true;
    case Name::characterCursorIbeam: {
        // A letter "a" beside an I-beam.
        stroke(painter, lines({{11.5, 2, 11.5, 14}, {9.8, 2, 13.2, 2}, {9.8, 14, 13.2, 14}}), colour, weight);
        QPainterPath letter;
        letter.addEllipse(QRectF(2, 7.5, 5, 5.5));
        // The stem stands at x 7, where the bowl ends (2 + 5), and reaches down to the same y 13.
        letter.addPath(lines({{7, 6.5, 7, 13}}));
        stroke(painter, letter, colour, weight);
        return true;
    }
    case Name::archivebox: {
        QPainterPath path = roundedRect(QRectF(1.5, 2.5, 13, 3.5), 1);
        // The body hangs from the lid's bottom edge at y 6 and is set in by 1.3 units on both
        // sides: 1.5 to 2.8 and 14.5 to 13.2.
        path.moveTo(2.8, 6);
        path.lineTo(2.8, 13.5);
        path.lineTo(13.2, 13.5);
        path.lineTo(13.2, 6);
        path.addPath(lines({{6.3, 8.8, 9.7, 8.8}}));
        stroke(painter, path, colour, weight);
        return true;
    }
    case Name::lock: stroke(painter, padlock(), colour, weight); return true;
    case Name::chartPie: {
        QPainterPath path;
        path.addEllipse(QPointF(8, 8), 6.8, 6.8);
        // Two radii bound a third of the pie: one goes straight up, the other ends 30 degrees
        // below the horizontal. Both are about 6.8 long, the ring's radius, as (5.9, 3.4) measures
        // 6.81.
        path.addPath(lines({{8, 8, 8, 1.2}, {8, 8, 13.9, 11.4}}));
        stroke(painter, path, colour, weight);
        return true;
    }
    case Name::link:
        // The centres lie about 6.8 units apart along the links' own direction, less than a link's
        // length of 8.4, so the ends overlap by about 1.6 and read as a chain.
        stroke(painter, chainLink(5.6, 10.4), colour, weight);
        stroke(painter, chainLink(10.4, 5.6), colour, weight);
        return true;
    case Name::linkBadgePlus:
        stroke(painter, chainLink(4.6, 9.4).subtracted(roundedRect(QRectF(8.6, 8.6, 7.4, 7.4), 0)), colour, weight);
        stroke(painter, chainLink(9.4, 4.6), colour, weight);
        stroke(painter, plusBadge(), colour, weight);
        return true;
    case Name::docBadgePlus:
        stroke(painter, docCorner(), colour, weight);
        stroke(painter, plusBadge(), colour, weight);
        return true;
    case Name::folderBadgePlus:
        stroke(painter, folderOutline(), colour, weight);
        stroke(painter, plusBadge(), colour, weight);
        return true;
    default: return false;
    }
}

} // namespace

bool paintPaletteSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight)
{
    // The second call runs only when the first has painted nothing. The two switches share no
    // name, so their order does not change the picture; a name put in both would always be drawn
    // by the window switch.
    return paintWindowSymbol(painter, name, colour, weight) || paintFileSymbol(painter, name, colour, weight);
}

} // namespace Pelk::PelkSymbol
