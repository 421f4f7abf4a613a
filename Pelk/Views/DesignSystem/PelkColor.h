#pragma once

#include <QColor>
#include <QPalette>

namespace Pelk {

// The colour tokens of the views, derived from the widget's palette so that light and dark
// schemes and the user's accent (the palette's highlight) follow without further wiring.
namespace PelkColor {
enum class System { yellow, green, red, blue, orange, gray, pink };

bool isDark(const QPalette &palette);

QColor primary(const QPalette &palette);   // body text
QColor secondary(const QPalette &palette); // captions, secondary labels
QColor tertiary(const QPalette &palette);  // placeholders, counts
QColor quaternary(const QPalette &palette); // the faintest: fills behind chips, cards and badges
QColor accent(const QPalette &palette);
QColor rowHover(const QPalette &palette);    // primary at 8%
QColor rowSelected(const QPalette &palette); // accent at 16%
QColor barMaterial(const QPalette &palette); // header and filter bars
QColor divider(const QPalette &palette);
QColor separator(const QPalette &palette);       // the dividers' line (PelkDivider)
QColor badgeBackground(const QPalette &palette); // primary at 8%: kind pickers, badges
// The window background at its secondary and tertiary levels: fields and chips that sit on a
// bar, and their hovered state.
QColor backgroundSecondary(const QPalette &palette);
QColor backgroundTertiary(const QPalette &palette);
// A named system colour, tuned to stay legible on the scheme's background.
QColor system(System colour, const QPalette &palette);

QColor withAlpha(QColor colour, qreal alpha);
} // namespace PelkColor

} // namespace Pelk
