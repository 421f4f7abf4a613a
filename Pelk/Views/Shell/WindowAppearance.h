#pragma once

#include "Models/Preferences/PreferenceChoices.h"

#include <QColor>
#include <QPalette>

#include <optional>

class QWidget;

namespace Pelk {

// The look of the application from the preferences: "theme" gives the colour scheme of every
// window, sheet, menu and tooltip (system follows the desktop) and "accent" their tint (the
// palette's highlight, which the views' accent and selection colours derive from). Both go
// into the one application palette, so that every top-level window, made before or after a
// change, shows the same scheme. "density" is the window property "pelkDensity" that a main
// window's views read. Followed live.
namespace WindowAppearance {
QPalette palette(std::optional<ColorScheme> scheme, const QColor &accent, const QPalette &system);
// The application palette from the preferences now and again at each change of theme or
// accent; the first call keeps the desktop's own palette for the "System" theme.
void followApplication();
// A main window: the application's palette (followApplication) and its density, followed.
void follow(QWidget *window);
QString densityProperty(); // "pelkDensity"
} // namespace WindowAppearance

} // namespace Pelk
