#pragma once

// What the contrast classes share: the themes switched while a window is open, the wait until
// a window shows what it read, and the measure of every text and symbol it shows.
#include "Models/Preferences/PreferencesStore.h"

#include <QSize>
#include <QString>

class QWidget;

namespace PelkTest {

// Before a class measures: glyphs drawn without smoothing (so that each one's pixels are its
// colour exactly), windows that follow the application's theme, and git's identity.
void prepareContrastChecks();

// The theme chosen in the preferences, taken up at once.
void setTheme(Pelk::Theme theme);

// The size windows are opened at: 1200 by 800, or PELK_THEME_SIZE=WxH for looking by eye.
QSize themeWindowSize();

// Waits until a window shows what it had to read as it opened: nothing in it is still reading,
// and what arrived is laid out and painted (two pictures one after the other are the same).
bool settled(QWidget *root);

// The window painted in the light theme, then the dark one, then light again, each switched
// while it is open: its background follows the theme, and every text and symbol it shows
// stays legible on its own background. PELK_THEME_SHOTS=DIR keeps each picture measured there.
void expectLegibleInBothThemes(QWidget *root, const QString &name);

} // namespace PelkTest
