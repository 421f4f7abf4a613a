#pragma once

#include <QRectF>

class QPainter;
class QPalette;

namespace Pelk {

// The one focus ring of the window's own controls and rows: a 1.5-pixel outline in the accent
// colour (80 %) just inside the shape, so every stop of the Tab chain shows where the keys are.
namespace FocusRing {
void paint(QPainter *painter, const QRectF &shape, const QPalette &palette, qreal radius = 4);
} // namespace FocusRing

} // namespace Pelk
