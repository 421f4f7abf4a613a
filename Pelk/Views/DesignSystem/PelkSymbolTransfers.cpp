/*
 * Paints the symbols of transfers and file actions, from helper paths for the shapes that are
 * reused or long and from paths built in place for the others. Most are strokes in the given
 * weight. The filled circle and the filled triangle work the other way: their mark is cut out of
 * the solid shape, so the background shows through it and no second colour is needed. The result
 * is false, with nothing painted, for a name not handled here.
 */
#include "PelkSymbolNavigation.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>

namespace Pelk::PelkSymbol {

namespace {

QPainterPath arrow(bool right)
{
    QPainterPath path;
    // The left arrow is the right one mirrored about x 8, so each pair of values adds up to 16:
    // 13.5 and 2.5, 9 and 7. Keep that sum when changing one of them.
    const qreal tip = right ? 13.5 : 2.5;
    const qreal tail = right ? 2.5 : 13.5;
    const qreal back = right ? 9 : 7;
    path.moveTo(tail, 8);
    path.lineTo(tip, 8);
    path.moveTo(back, 3.5);
    path.lineTo(tip, 8);
    path.lineTo(back, 12.5);
    return path;
}

QPainterPath triangle()
{
    QPainterPath path;
    path.moveTo(8, 1.8);
    path.lineTo(14.8, 13.8);
    path.lineTo(1.2, 13.8);
    path.closeSubpath();
    return path;
}

QPainterPath exclamation()
{
    QPainterPath path;
    path.moveTo(8, 6);
    path.lineTo(8, 9.3);
    // The dot is a line just 0.1 long that gets its size from the pen's round caps: a pen of 1.6
    // makes a dot about 1.6 across. Flat caps would leave a sliver.
    path.moveTo(8, 11.6);
    path.lineTo(8, 11.7);
    return path;
}

QPainterPath trashShape()
{
    QPainterPath path;
    path.moveTo(2.5, 4);
    path.lineTo(13.5, 4);
    path.moveTo(6, 4);
    path.lineTo(6, 2.3);
    path.lineTo(10, 2.3);
    path.lineTo(10, 4);
    path.moveTo(3.8, 4);
    path.lineTo(4.6, 14);
    path.lineTo(11.4, 14);
    path.lineTo(12.2, 4);
    path.moveTo(6.6, 6.5);
    path.lineTo(6.8, 11.5);
    path.moveTo(9.4, 6.5);
    path.lineTo(9.2, 11.5);
    return path;
}

QPainterPath circlepath()
{
    QPainterPath path;
    // Angles are in degrees, counterclockwise from three o'clock. The arcs cover 20 to 170 and 200
    // to 350, which leaves two gaps of 30 degrees. Moving to each start first keeps arcTo() from
    // drawing a line from the previous point.
    path.arcMoveTo(QRectF(2.5, 2.5, 11, 11), 20);
    path.arcTo(QRectF(2.5, 2.5, 11, 11), 20, 150);
    path.arcMoveTo(QRectF(2.5, 2.5, 11, 11), 200);
    path.arcTo(QRectF(2.5, 2.5, 11, 11), 200, 150);
    // Arrow heads at the ends of both arcs.
    path.moveTo(1.6, 5.2);
    path.lineTo(3.0, 6.9);
    path.lineTo(4.9, 5.8);
    // The first head turned by half a turn about (8, 8): its points and these add up to 16 on both
    // axes, as 1.6 + 14.4 and 5.2 + 10.8 do.
    path.moveTo(14.4, 10.8);
    path.lineTo(13.0, 9.1);
    path.lineTo(11.1, 10.2);
    return path;
}

} // namespace

bool paintTransferSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight)
{
    switch (name) {
    case Name::pauseCircle: {
        QPainterPath bars;
        bars.moveTo(6.5, 5.5);
        bars.lineTo(6.5, 10.5);
        bars.moveTo(9.5, 5.5);
        bars.lineTo(9.5, 10.5);
        stroke(painter, circle(6.5), colour, weight);
        stroke(painter, bars, colour, weight);
        return true;
    }
    case Name::playCircle: {
        QPainterPath play;
        // The corners average to (8, 8), so the triangle looks centred in the circle although its
        // box lies a little to the right.
        play.moveTo(6.5, 5);
        play.lineTo(11, 8);
        play.lineTo(6.5, 11);
        play.closeSubpath();
        stroke(painter, circle(6.5), colour, weight);
        fill(painter, play, colour);
        return true;
    }
    case Name::xmarkCircle: {
        QPainterPath cross;
        cross.moveTo(5.8, 5.8);
        cross.lineTo(10.2, 10.2);
        cross.moveTo(10.2, 5.8);
        cross.lineTo(5.8, 10.2);
        stroke(painter, circle(6.5), colour, weight);
        stroke(painter, cross, colour, weight);
        return true;
    }
    case Name::checkmarkCircleFill: {
        QPainterPath tick;
        tick.moveTo(5, 8.3);
        tick.lineTo(7.2, 10.5);
        tick.lineTo(11.2, 5.8);
        // The stroker turns the tick into an area that can be subtracted from the disc. Its width
        // is fixed at 1.7, so the weight has no influence on this symbol.
        QPainterPathStroker stroker;
        stroker.setWidth(1.7);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        QPainterPath disc;
        disc.addEllipse(QPointF(8, 8), 7, 7);
        fill(painter, disc.subtracted(stroker.createStroke(tick)), colour);
        return true;
    }
    case Name::trayFull: {
        QPainterPath tray;
        tray.moveTo(1.5, 9);
        tray.lineTo(3.8, 4.5);
        tray.lineTo(12.2, 4.5);
        tray.lineTo(14.5, 9);
        tray.lineTo(14.5, 13.5);
        tray.lineTo(1.5, 13.5);
        tray.closeSubpath();
        tray.moveTo(1.5, 9);
        tray.lineTo(5.2, 9);
        tray.quadTo(5.6, 11, 8, 11);
        tray.quadTo(10.4, 11, 10.8, 9);
        tray.lineTo(14.5, 9);
        tray.moveTo(4.8, 2.5);
        tray.lineTo(11.2, 2.5);
        tray.moveTo(5.5, 6.8);
        tray.lineTo(10.5, 6.8);
        stroke(painter, tray, colour, weight);
        return true;
    }
    case Name::docOnDoc: {
        QPainterPath back;
        back.addRoundedRect(QRectF(2, 1.5, 8, 10), 1.2, 1.2);
        QPainterPath front;
        front.addRoundedRect(QRectF(6, 4.5, 8, 10), 1.2, 1.2);
        // The part of the back page under the front one is removed, or its edges would show
        // through the unfilled front page. The cut runs along the front page's outline, which is
        // stroked over it next.
        stroke(painter, back.subtracted(front), colour, weight);
        stroke(painter, front, colour, weight);
        return true;
    }
    case Name::arrowDownApp: {
        QPainterPath box;
        // The box is left open from x 5 to 11 at the top, where the arrow comes in.
        box.moveTo(5, 5.5);
        box.lineTo(3.5, 5.5);
        box.quadTo(2, 5.5, 2, 7);
        box.lineTo(2, 13);
        box.quadTo(2, 14.5, 3.5, 14.5);
        box.lineTo(12.5, 14.5);
        box.quadTo(14, 14.5, 14, 13);
        box.lineTo(14, 7);
        box.quadTo(14, 5.5, 12.5, 5.5);
        box.lineTo(11, 5.5);
        box.moveTo(8, 1.5);
        box.lineTo(8, 10.5);
        box.moveTo(5.2, 7.8);
        box.lineTo(8, 10.5);
        box.lineTo(10.8, 7.8);
        stroke(painter, box, colour, weight);
        return true;
    }
    case Name::arrowRight: stroke(painter, arrow(true), colour, weight); return true;
    case Name::arrowLeft: stroke(painter, arrow(false), colour, weight); return true;
    case Name::trash: stroke(painter, trashShape(), colour, weight); return true;
    case Name::exclamationTriangle:
        stroke(painter, triangle(), colour, weight);
        // The mark is never thinner than 1.6, so its dot survives light weights: 1.2 is raised to
        // 1.6, while 2 stays 2.
        stroke(painter, exclamation(), colour, std::max<qreal>(weight, 1.6));
        return true;
    case Name::exclamationTriangleFill: {
        QPainterPathStroker stroker;
        stroker.setWidth(1.8);
        stroker.setCapStyle(Qt::RoundCap);
        // The mark has to be widened to an area first, since its bare lines enclose nothing to
        // subtract. As with the filled check mark, the weight plays no part.
        fill(painter, triangle().subtracted(stroker.createStroke(exclamation())), colour);
        return true;
    }
    case Name::arrowsCirclepath: stroke(painter, circlepath(), colour, weight); return true;
    default: return false;
    }
}

} // namespace Pelk::PelkSymbol
