#pragma once

#include <QColor>
#include <QPalette>

namespace Pelk {

// Background materials. Widgets here cannot blur what lies behind them, so a material is the
// window's colour lifted a little (regular) or almost opaque over the content (ultra-thick),
// resolved from the palette at paint time so it follows light, dark and the accent.
namespace PelkMaterial {
QColor inspector(const QPalette &palette); // the regular material: the inspector column
QColor launcher(const QPalette &palette);  // the ultra-thick material: the launcher's card over the desktop
// The command palette's panel: the same colour, opaque. It lies over the window's own rows,
// which must not show through it (faint text behind the commands reads as part of them).
QColor commandPalette(const QPalette &palette);
} // namespace PelkMaterial

} // namespace Pelk
