/*
 * Paints symbols for text and clipboard actions from small path builders, one for each part of a
 * drawing. The paint function combines the parts, and their coordinates are matched to each other,
 * so moving one part can make it touch another. It returns false without painting when the name is
 * not one of its own.
 */
#include "PelkSymbolNavigation.h"

#include <QPainter>
#include <QPainterPath>

namespace Pelk::PelkSymbol {

namespace {

QPainterPath clipboardBoard()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(2.5, 2.5, 11, 12), 1.6, 1.6);
    return path;
}

QPainterPath clipboardClip()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(5.5, 1.2, 5, 2.8), 1, 1);
    return path;
}

QPainterPath pageOnBoard()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(5, 6.3, 6, 6.2), 0.8, 0.8);
    return path;
}

QPainterPath textLines()
{
    QPainterPath path;
    path.moveTo(2, 3.5);
    path.lineTo(12.5, 3.5);
    path.moveTo(2, 7);
    path.lineTo(8.5, 7);
    // The lines get shorter downwards to clear the plus badge: this one ends at 6.5, two units
    // before the badge's left end at 8.5.
    path.moveTo(2, 10.5);
    path.lineTo(6.5, 10.5);
    return path;
}

QPainterPath plusBadge()
{
    QPainterPath path;
    path.moveTo(11.5, 8.5);
    path.lineTo(11.5, 14.5);
    path.moveTo(8.5, 11.5);
    path.lineTo(14.5, 11.5);
    return path;
}

} // namespace

bool paintTextSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight)
{
    switch (name) {
    case Name::docOnClipboard:
        stroke(painter, clipboardBoard(), colour, weight);
        // Filled, not stroked, so the board's top edge at y 2.5 does not show as a line through
        // the clip, which spans y 1.2 to 4.
        fill(painter, clipboardClip(), colour);
        stroke(painter, pageOnBoard(), colour, weight * 0.8);
        return true;
    case Name::textBadgePlus:
        stroke(painter, textLines(), colour, weight);
        stroke(painter, plusBadge(), colour, weight);
        return true;
    case Name::returnKey:
        // Down, then left to an arrow head.
        stroke(painter, lines({{12.5, 3, 12.5, 10.5}, {12.5, 10.5, 3.5, 10.5}, {6.5, 7.5, 3.5, 10.5}, {3.5, 10.5, 6.5, 13.5}}),
               colour, weight);
        return true;
    default: return false;
    }
}

} // namespace Pelk::PelkSymbol
