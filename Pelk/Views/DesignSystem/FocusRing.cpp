/*
 * Strokes a rounded outline and gives the painter back in the state it came in.
 */
#include "FocusRing.h"

#include "PelkColor.h"

#include <QPainter>

namespace Pelk::FocusRing {

void paint(QPainter *painter, const QRectF &shape, const QPalette &palette, qreal radius)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setClipping(false);
    painter->setPen(QPen(PelkColor::withAlpha(PelkColor::accent(palette), 0.8), 1.5));
    painter->setBrush(Qt::NoBrush);
    // Half the pen's width, so that the stroke's outer edge meets the shape's edge.
    painter->drawRoundedRect(shape.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    painter->restore();
}

} // namespace Pelk::FocusRing
