#pragma once

#include <QColor>
#include <QPalette>

namespace Pelk {

// Background materials. Widgets here cannot blur what lies behind them, so a material is the
// window's colour lifted a little (regular) or almost opaque over the content (ultra-thick),
// resolved from the palette at paint time so it follows light, dark and the accent.
namespace PelkMaterial {
QColor inspector(const QPalette &palette); // the regular material: the inspector column
QColor launcher(const QPalette &palette);  // the ultra-thick material: the command palette
} // namespace PelkMaterial

} // namespace Pelk
