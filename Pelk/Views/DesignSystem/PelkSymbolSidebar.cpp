// The symbols of the sidebar: the places of the favourites, repositories, remote profiles and
// saved connections, and smart folders.
#include "PelkSymbolNavigation.h"

#include <QPainter>
#include <QPainterPath>

namespace Pelk::PelkSymbol {

namespace {

// The shaft starts at x 7.8, the bow's right rim (4.8 + 3), so the two meet without a line
// crossing the bow. Both key symbols build on this outline, so a change here moves both.
QPainterPath keyShape()
{
    // A round bow on the left, the shaft to the right with two teeth.
    QPainterPath path;
    path.addEllipse(QPointF(4.8, 8), 3, 3);
    path.addPath(lines({{7.8, 8, 14.5, 8}, {12.5, 8, 12.5, 10.5}, {10.5, 8, 10.5, 10}}));
    return path;
}

QPainterPath smallFolder()
{
    QPainterPath path;
    path.moveTo(1.5, 4);
    path.lineTo(5.5, 4);
    path.lineTo(7, 5.5);
    path.lineTo(14.5, 5.5);
    path.lineTo(14.5, 13);
    path.lineTo(1.5, 13);
    path.closeSubpath();
    return path;
}

} // namespace

bool paintSidebarSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight)
{
    switch (name) {
    case Name::appBadge: {
        QPainterPath path;
        path.addRoundedRect(QRectF(1.5, 3.5, 11, 11), 2.5, 2.5);
        stroke(painter, path, colour, weight);
        QPainterPath badge;
        // The badge is centred on the square's top right corner: 1.5 + 11 = 12.5 across and 3.5
        // down.
        badge.addEllipse(QPointF(12.5, 3.5), 2.2, 2.2);
        fill(painter, badge, colour);
        return true;
    }
    case Name::musicNote: {
        QPainterPath path = lines({{10.5, 2, 10.5, 11.5}, {10.5, 2, 14, 3.5}});
        stroke(painter, path, colour, weight);
        QPainterPath head;
        // The head's right edge, 8 + 2.6 = 10.6, just passes the stem at 10.5, so the two join.
        head.addEllipse(QPointF(8, 11.8), 2.6, 2);
        fill(painter, head, colour);
        return true;
    }
    case Name::person2: {
        QPainterPath path;
        path.addEllipse(QPointF(5.5, 5.5), 2.2, 2.2);
        path.addEllipse(QPointF(11, 5), 1.9, 1.9);
        path.moveTo(1.5, 13.5);
        path.cubicTo(1.5, 9.5, 9.5, 9.5, 9.5, 13.5);
        // The second figure's shoulder starts at x 10.5, one unit right of where the first one's
        // ends, so the two curves stay apart.
        path.moveTo(10.5, 9);
        path.cubicTo(13, 9, 14.5, 10.5, 14.5, 12.5);
        stroke(painter, path, colour, weight);
        return true;
    }
    case Name::chevronLeftSlashChevronRight:
        stroke(painter, lines({{5, 4.5, 1.5, 8}, {1.5, 8, 5, 11.5}, {11, 4.5, 14.5, 8}, {14.5, 8, 11, 11.5}, {9.2, 3, 6.8, 13}}),
               colour, weight);
        return true;
    case Name::keyFill: {
        stroke(painter, keyShape(), colour, weight);
        QPainterPath bow;
        // The same circle as in keyShape(), filled this time; the two must be changed together or
        // the fill slips out of its ring.
        bow.addEllipse(QPointF(4.8, 8), 3, 3);
        fill(painter, bow, colour);
        return true;
    }
    case Name::keySlash: {
        QPainterPath path = keyShape();
        path.addPath(lines({{2, 2, 14, 14}}));
        stroke(painter, path, colour, weight);
        return true;
    }
    case Name::bookmark: {
        QPainterPath path;
        path.moveTo(4, 1.8);
        path.lineTo(12, 1.8);
        path.lineTo(12, 14.2);
        // The notch: its point lies 3.4 above the two lower corners.
        path.lineTo(8, 10.8);
        path.lineTo(4, 14.2);
        path.closeSubpath();
        stroke(painter, path, colour, weight);
        return true;
    }
    case Name::folderBadgeGearshape: {
        stroke(painter, smallFolder(), colour, weight);
        QPainterPath cog;
        cog.addEllipse(QPointF(10.5, 9.5), 1.6, 1.6);
        // Four teeth, each starting 0.4 outside the ring of radius 1.6. Half the width of the pen
        // closes that gap once the pen is 0.8 wide, which is a weight of 1 after the factor below.
        cog.addPath(lines({{10.5, 6.6, 10.5, 7.5}, {10.5, 11.5, 10.5, 12.4}, {7.6, 9.5, 8.5, 9.5}, {12.5, 9.5, 13.4, 9.5}}));
        // The thinner pen keeps the small cog from clogging: weight 1.5 becomes 1.2 here.
        stroke(painter, cog, colour, weight * 0.8);
        return true;
    }
    default: return false;
    }
}

} // namespace Pelk::PelkSymbol
