/*
 * Draws a named symbol on a 16-unit grid. paint() centres and scales the painter to the given
 * square, offers the name to the family painters in turn until one reports it drawn, and otherwise
 * draws it from its own switch. The path helpers return shapes in grid units and leave colour and
 * weight to the caller, so one outline can serve both a stroked and a filled symbol. icon() runs
 * the same paint() into pixmaps, so icons and directly painted symbols share their shapes.
 */
#include "PelkSymbol.h"
#include "PelkSymbolNavigation.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>

#include <algorithm>

namespace Pelk::PelkSymbol {

namespace {
// One closed contour, with the tab rising from y 4 to 2.5 on the left, so that it can be filled as
// well as stroked. The line under the tab is left to the outlined folder, as it encloses no area.
QPainterPath folderOutline()
{
    QPainterPath path;
    path.moveTo(1.5, 4);
    path.quadTo(1.5, 2.5, 3, 2.5);
    path.lineTo(6, 2.5);
    path.lineTo(7.5, 4);
    path.lineTo(13, 4);
    path.quadTo(14.5, 4, 14.5, 5.5);
    path.lineTo(14.5, 12);
    path.quadTo(14.5, 13.5, 13, 13.5);
    path.lineTo(3, 13.5);
    path.quadTo(1.5, 13.5, 1.5, 12);
    path.closeSubpath();
    return path;
}


QPainterPath shieldWithLock()
{
    QPainterPath path;
    path.moveTo(8, 1);
    path.lineTo(13.5, 3);
    path.lineTo(13.5, 7.5);
    path.cubicTo(13.5, 11, 11, 13.5, 8, 15);
    path.cubicTo(5, 13.5, 2.5, 11, 2.5, 7.5);
    path.lineTo(2.5, 3);
    path.closeSubpath();
    path.addRoundedRect(QRectF(5.5, 7.5, 5, 4), 0.8, 0.8);
    path.moveTo(6.5, 7.5);
    path.lineTo(6.5, 6.3);
    // Qt counts angles anticlockwise from three o'clock, so 180 with a sweep of -180 runs from the
    // left over the top to the right. The arc starts at (6.5, 6.3), where the line before it ends,
    // so the shackle has no kink.
    path.arcTo(QRectF(6.5, 4.8, 3, 3), 180, -180);
    path.lineTo(9.5, 7.5);
    return path;
}

QPainterPath trayOutline()
{
    QPainterPath path;
    path.moveTo(1.5, 9);
    path.lineTo(3.8, 3);
    path.lineTo(12.2, 3);
    path.lineTo(14.5, 9);
    path.lineTo(14.5, 13);
    path.lineTo(1.5, 13);
    path.closeSubpath();
    // The lip is an open subpath of its own, dipping from y 9 to 11 between the side walls; it is
    // meant for stroking over the closed outline.
    path.moveTo(1.5, 9);
    path.lineTo(5.2, 9);
    path.quadTo(5.6, 11, 8, 11);
    path.quadTo(10.4, 11, 10.8, 9);
    path.lineTo(14.5, 9);
    return path;
}

// The offsets shift the page in grid units, so two calls give two overlapping pages of the same
// size.
QPainterPath docFilled(qreal dx, qreal dy)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(3 + dx, 1.5 + dy, 8.5, 11), 1.2, 1.2);
    return path;
}

// Multiplies the alpha the colour already has instead of replacing it: 0.55 on a half-transparent
// colour gives 0.275.
QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * alpha));
    return colour;
}
} // namespace

QPainterPath circle(qreal radius)
{
    QPainterPath path;
    path.addEllipse(QPointF(8, 8), radius, radius);
    return path;
}

QPainterPath docOutline()
{
    QPainterPath path;
    path.moveTo(3.5, 1.5);
    path.lineTo(9.5, 1.5);
    path.lineTo(12.5, 4.5);
    path.lineTo(12.5, 14.5);
    path.lineTo(3.5, 14.5);
    path.closeSubpath();
    // The folded corner joins the two ends of the slanted edge, (9.5, 1.5) and (12.5, 4.5), so
    // these points must move together with the outline.
    path.moveTo(9.5, 1.5);
    path.lineTo(9.5, 4.5);
    path.lineTo(12.5, 4.5);
    return path;
}

QPainterPath pinHead()
{
    QPainterPath path;
    // The head and the collar of a push pin, upright.
    path.moveTo(5.5, 1.5);
    path.lineTo(10.5, 1.5);
    path.lineTo(10, 3);
    path.lineTo(10, 6.5);
    path.lineTo(12.5, 9.5);
    path.lineTo(3.5, 9.5);
    path.lineTo(6, 6.5);
    path.lineTo(6, 3);
    path.closeSubpath();
    return path;
}

// Starts at y 9.5, the lower edge of pinHead(). It is a bare line without area, so it has to be
// stroked even for the filled pin.
QPainterPath pinNeedle()
{
    QPainterPath path;
    path.moveTo(8, 9.5);
    path.lineTo(8, 14.5);
    return path;
}

void paint(QPainter *painter, const QRectF &square, Name name, const QColor &colour, qreal weight)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const qreal side = std::min(square.width(), square.height());
    // The shorter side decides the scale and the symbol is centred in what is left: a 32 by 20
    // rectangle at the origin gives side 20, an offset of (6, 0) and a scale of 1.25. Translating
    // before scaling keeps that offset in the caller's units.
    painter->translate(square.center().x() - side / 2, square.center().y() - side / 2);
    painter->scale(side / 16.0, side / 16.0);
    // One line a family, so that a family added on one branch never collides with another's.
    using FamilyPainter = bool (*)(QPainter *, Name, const QColor &, qreal);
    static constexpr FamilyPainter families[] = {
        paintNavigationSymbol,
        paintTransferSymbol,
        paintGitSymbol,
        paintTextSymbol,
        paintPaletteSymbol,
        paintPlaceSymbol,
        paintHistorySymbol,
        paintTerminalSymbol,
        paintPreviewSymbol,
        paintRepositorySymbol,
        paintConnectionSymbol,
        paintInspectionSymbol,
        paintSidebarSymbol,
    };
    // any_of stops at the first family that returns true, so a family must return false, without
    // drawing, for a name that is not its own. The early return needs its own restore() to match
    // the save() above.
    if (std::any_of(std::begin(families), std::end(families),
                    [&](FamilyPainter family) { return family(painter, name, colour, weight); })) {
        painter->restore();
        return;
    }

    switch (name) {
    case Name::magnifyingGlass: {
        QPainterPath path;
        path.addEllipse(QPointF(6.8, 6.8), 4.6, 4.6);
        path.moveTo(10.2, 10.2);
        path.lineTo(14.3, 14.3);
        stroke(painter, path, colour, weight);
        break;
    }
    case Name::lockShield: stroke(painter, shieldWithLock(), colour, weight); break;
    case Name::tray: stroke(painter, trayOutline(), colour, weight); break;
    case Name::chevronUp:
    case Name::chevronDown:
    case Name::chevronRight: {
        QPainterPath path;
        // Up and down are mirror images: the values 5.5 and 10.5 change places.
        if (name == Name::chevronUp) {
            path.moveTo(3.5, 10.5);
            path.lineTo(8, 5.5);
            path.lineTo(12.5, 10.5);
        } else if (name == Name::chevronDown) {
            path.moveTo(3.5, 5.5);
            path.lineTo(8, 10.5);
            path.lineTo(12.5, 5.5);
        } else {
            path.moveTo(5.5, 3.5);
            path.lineTo(10.5, 8);
            path.lineTo(5.5, 12.5);
        }
        stroke(painter, path, colour, weight);
        break;
    }
    case Name::xmarkCircleFill: {
        QPainterPath circle;
        circle.addEllipse(QPointF(8, 8), 7, 7);
        QPainterPath cross;
        cross.moveTo(5.3, 5.3);
        cross.lineTo(10.7, 10.7);
        cross.moveTo(10.7, 5.3);
        cross.lineTo(5.3, 10.7);
        // A line has no area to subtract, so the cross is first turned into an outline 1.6 units
        // wide. The cut leaves a real hole that shows whatever lies behind, and the weight
        // argument has no effect here.
        QPainterPathStroker stroker;
        stroker.setWidth(1.6);
        stroker.setCapStyle(Qt::RoundCap);
        fill(painter, circle.subtracted(stroker.createStroke(cross)), colour);
        break;
    }
    case Name::filterCircle: {
        QPainterPath path;
        path.addEllipse(QPointF(8, 8), 6.8, 6.8);
        path.moveTo(4.5, 6);
        path.lineTo(11.5, 6);
        path.moveTo(5.8, 8.3);
        path.lineTo(10.2, 8.3);
        path.moveTo(7, 10.6);
        path.lineTo(9, 10.6);
        stroke(painter, path, colour, weight);
        break;
    }
    case Name::folderFill: fill(painter, folderOutline(), colour); break;
    case Name::folder: {
        QPainterPath path = folderOutline();
        path.moveTo(1.5, 6);
        path.lineTo(14.5, 6);
        stroke(painter, path, colour, weight);
        break;
    }
    case Name::columns: {
        QPainterPath path;
        path.addRoundedRect(QRectF(1.5, 3, 13, 10), 1.5, 1.5);
        path.moveTo(5.8, 3);
        path.lineTo(5.8, 13);
        path.moveTo(10.2, 3);
        path.lineTo(10.2, 13);
        stroke(painter, path, colour, weight);
        break;
    }
    case Name::doc: stroke(painter, docOutline(), colour, weight); break;
    case Name::pin:
        stroke(painter, pinHead(), colour, weight);
        stroke(painter, pinNeedle(), colour, weight);
        break;
    case Name::pinFill:
        fill(painter, pinHead(), colour);
        // The needle keeps a width of at least 1.4 beside the solid head: a weight of 1.0 is
        // raised to 1.4, while 2.0 stays.
        stroke(painter, pinNeedle(), colour, std::max<qreal>(weight, 1.4));
        break;
    case Name::xmark:
    case Name::plus: {
        QPainterPath path;
        if (name == Name::xmark) {
            path.moveTo(3.5, 3.5);
            path.lineTo(12.5, 12.5);
            path.moveTo(12.5, 3.5);
            path.lineTo(3.5, 12.5);
        } else {
            path.moveTo(8, 2.5);
            path.lineTo(8, 13.5);
            path.moveTo(2.5, 8);
            path.lineTo(13.5, 8);
        }
        stroke(painter, path, colour, weight);
        break;
    }
    case Name::rectangleSplit2x1: {
        QPainterPath path;
        path.addRoundedRect(QRectF(1.5, 3, 13, 10), 1.5, 1.5);
        path.moveTo(8, 3);
        path.lineTo(8, 13);
        stroke(painter, path, colour, weight);
        break;
    }
    case Name::docOnDocFill: {
        const QPainterPath front = docFilled(1.5, 2);
        // The front page is cut out of the paler one behind it, so the two tints never overlap,
        // which would show when the colour itself is translucent.
        fill(painter, docFilled(0, 0).subtracted(front.translated(0, 0)), withAlpha(colour, 0.55));
        fill(painter, front, colour);
        break;
    }
    // A name that neither a family nor this switch knows draws nothing, and control still reaches
    // restore().
    default: break;
    }
    painter->restore();
}

QIcon icon(Name name, const QColor &colour, int side, qreal weight)
{
    QIcon result;
    // One pixmap for each scale: side 16 gives 16 and 32 pixels. With the device pixel ratio set,
    // the painter works in the same logical units for both, so the rectangle passed to paint()
    // stays side by side.
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pixmap(QSize(side, side) * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRectF(0, 0, side, side), name, colour, weight);
        // Painting must have ended before the pixmap is handed to the icon.
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace Pelk::PelkSymbol
