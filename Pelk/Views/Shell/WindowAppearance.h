#pragma once

#include "Models/Preferences/PreferenceChoices.h"

#include <QColor>
#include <QPalette>

#include <optional>

class QWidget;

namespace Pelk {

// The look of a main window from the preferences: "theme" gives its colour scheme (system
// follows the desktop), "accent" its tint (the palette's highlight, which the views' accent
// and selection colours derive from), and "density" the window property "pelkDensity" that
// its views read. Followed live.
namespace WindowAppearance {
QPalette palette(std::optional<ColorScheme> scheme, const QColor &accent, const QPalette &system);
void apply(QWidget *window);
// Applies now and again whenever theme, accent or density change.
void follow(QWidget *window);
QString densityProperty(); // "pelkDensity"
} // namespace WindowAppearance

} // namespace Pelk
