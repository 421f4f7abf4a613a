#pragma once

#include "PelkSymbol.h"

namespace Pelk::PelkSymbol {
// Paints the symbols of navigation and the window toolbar on the 16-unit grid the painter is
// already scaled to; false for any other symbol.
bool paintNavigationSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight);
} // namespace Pelk::PelkSymbol
