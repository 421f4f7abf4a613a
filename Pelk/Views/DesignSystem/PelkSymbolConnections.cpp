// The symbols of remote connections: the kinds' symbols of the add-connection sheet, its
// placeholder and outcome lines, and the add button.
#include "PelkSymbolNavigation.h"

#include <QPainter>
#include <QPainterPath>

namespace Pelk::PelkSymbol {

namespace {

QPainterPath roundedBox(const QRectF &box, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    return path;
}

QPainterPath hourglassShape()
{
    QPainterPath path = lines({{3.5, 1.8, 12.5, 1.8}, {3.5, 14.2, 12.5, 14.2}});
    path.moveTo(4.5, 1.8);
    path.cubicTo(4.5, 5.5, 7.2, 6.8, 7.2, 8);
    path.cubicTo(7.2, 9.2, 4.5, 10.5, 4.5, 14.2);
    path.moveTo(11.5, 1.8);
    path.cubicTo(11.5, 5.5, 8.8, 6.8, 8.8, 8);
    path.cubicTo(8.8, 9.2, 11.5, 10.5, 11.5, 14.2);
    return path;
}

QPainterPath boxShape()
{
    // A box seen from a corner: its top, and the two faces below it.
    QPainterPath path;
    path.moveTo(8, 1.8);
    path.lineTo(14, 4.8);
    path.lineTo(14, 11.2);
    path.lineTo(8, 14.2);
    path.lineTo(2, 11.2);
    path.lineTo(2, 4.8);
    path.closeSubpath();
    // Three edges meet at the near corner (8, 7.8). The last line is a band across the top,
    // joining the midpoints of two opposite edges: (5, 3.3) lies halfway between (2, 4.8) and (8,
    // 1.8).
    path.addPath(lines({{2, 4.8, 8, 7.8}, {8, 7.8, 14, 4.8}, {8, 7.8, 8, 14.2}, {5, 3.3, 11, 6.3}}));
    return path;
}

} // namespace

// Returns true once the symbol is drawn; false tells paint() to try the next family.
bool paintConnectionSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight)
{
    switch (name) {
    case Name::externalDriveConnected: {
        QPainterPath path = roundedBox(QRectF(1.5, 3, 13, 6.5), 1.5);
        path.addPath(lines({{8, 9.5, 8, 12.5}, {2.5, 14, 13.5, 14}}));
        stroke(painter, path, colour, weight);
        // The light is a separate path because it is filled, while the drive around it is stroked.
        QPainterPath light;
        light.addEllipse(QPointF(11.5, 6.25), 0.8, 0.8);
        fill(painter, light, colour);
        return true;
    }
    case Name::serverRack: {
        QPainterPath path = roundedBox(QRectF(1.5, 2, 13, 5.5), 1.2);
        path.addPath(roundedBox(QRectF(1.5, 8.5, 13, 5.5), 1.2));
        // Each mark sits at half the height of its unit: the upper one spans y 2 to 7.5, so 4.75.
        path.addPath(lines({{4, 4.75, 7, 4.75}, {4, 11.25, 7, 11.25}}));
        stroke(painter, path, colour, weight);
        return true;
    }
    case Name::shippingbox: stroke(painter, boxShape(), colour, weight); return true;
    case Name::hourglass: stroke(painter, hourglassShape(), colour, weight); return true;
    case Name::plusCircle: {
        QPainterPath path;
        path.addEllipse(QPointF(8, 8), 6.5, 6.5);
        // The bars end 3 units from the centre, well inside the ring of radius 6.5.
        path.addPath(lines({{8, 5, 8, 11}, {5, 8, 11, 8}}));
        stroke(painter, path, colour, weight);
        return true;
    }
    default: return false;
    }
}

} // namespace Pelk::PelkSymbol
