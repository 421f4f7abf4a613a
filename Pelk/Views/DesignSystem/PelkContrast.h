#pragma once

#include <QColor>
#include <QList>
#include <QPalette>

namespace Pelk {

// Legibility by the WCAG measure: the ratio of the relative luminances of a text's colour and
// its background, from 1 (the same) to 21 (black on white).
namespace PelkContrast {
inline constexpr qreal bodyText = 4.5; // text of any size
inline constexpr qreal graphic = 3.0;  // symbols and the outlines of controls

qreal luminance(const QColor &colour);
// Of two opaque colours, in either order.
qreal ratio(const QColor &a, const QColor &b);
// A colour with alpha laid over an opaque background, as painting it gives.
QColor over(const QColor &colour, const QColor &background);
// The surfaces text is drawn on in a palette: the window, the base of fields and lists, the
// alternate rows and the bars.
QList<QColor> surfaces(const QPalette &palette);
// The colour, moved toward black on light surfaces and toward white on dark ones only as far
// as needed to reach `target` against each of the palette's surfaces; its hue stays.
QColor legible(const QColor &colour, const QPalette &palette, qreal target = bodyText);
// The same against one opaque background: a mark on a fill of its own (a badge on a selected row).
QColor legibleOn(const QColor &colour, const QColor &background, qreal target = bodyText);
// The least opacity, no lower than `atLeast`, at which the colour reaches `target` against
// each of the palette's surfaces (1 when no opacity does).
qreal opacityFor(const QColor &colour, const QPalette &palette, qreal atLeast, qreal target = bodyText);
} // namespace PelkContrast

} // namespace Pelk
