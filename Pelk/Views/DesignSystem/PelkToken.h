#pragma once

#include "PelkSymbol.h"

#include <QColor>
#include <QIcon>
#include <QPalette>

namespace Pelk {

// The colour roles of the views by name, so that a widget, a symbol or a style sheet can keep
// one while the palette changes under it (theme, accent). Each role has an enabled form, which
// reaches the body-text contrast on the palette's surfaces, and a disabled form that reads as
// unavailable at a glance.
enum class PelkToken {
    primary,
    secondary,
    tertiary,
    accent,  // the tint as text: links, tinted labels
    danger,  // destructive actions and failures
    success, // granted, done
    warning, // expired, needs attention
};

namespace PelkTokens {
QColor colour(PelkToken token, const QPalette &palette, QPalette::ColorGroup group = QPalette::Active);
// The symbol as an icon whose colour is the token's in the application's palette at the time it
// is drawn, its disabled form when the control is disabled: it follows the theme by itself.
QIcon symbol(PelkSymbol::Name name, PelkToken token, int side, qreal weight = 1.4);
// The same for a system symbol name; a null icon for an unknown name.
QIcon symbolFor(const QString &systemName, PelkToken token, int side);
} // namespace PelkTokens

} // namespace Pelk
