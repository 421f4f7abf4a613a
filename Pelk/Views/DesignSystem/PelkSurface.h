#pragma once

#include <QPalette>
#include <QRect>

class QPainter;
class QWidget;

namespace Pelk {

// Surfaces shared by the views' bars.
namespace PelkSurface {
// The bar material with a one-pixel divider along the bottom edge (column header, filter bar).
void paintBar(QPainter *painter, const QRect &rect, const QPalette &palette);
// A one-pixel divider line in the divider colour, kept as the theme changes: vertical
// (between columns) or horizontal.
QWidget *makeDivider(Qt::Orientation orientation, QWidget *parent);
} // namespace PelkSurface

} // namespace Pelk
