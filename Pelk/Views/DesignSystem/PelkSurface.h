#pragma once

#include <QPalette>
#include <QRect>

class QPainter;

namespace Pelk {

// Surfaces shared by the views' bars.
namespace PelkSurface {
// The bar material with a one-pixel divider along the bottom edge (column header, filter bar).
void paintBar(QPainter *painter, const QRect &rect, const QPalette &palette);
} // namespace PelkSurface

} // namespace Pelk
