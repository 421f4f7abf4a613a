/*
 * Turns the theme and accent preferences into one palette for the whole application, and puts the
 * density preference on each main window as a property. The desktop's palette is captured before
 * the first override, and each later palette is computed from that copy, not from the one in
 * force. Theme and accent changes run the whole application step again, while a density change
 * touches just the windows that follow it.
 */
#include "WindowAppearance.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/DesignSystem/PelkStyle.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace Pelk::WindowAppearance {

namespace {

// Highlight is not set here: palette() adds it, fitted to the white HighlightedText.
QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x1E, 0x1E, 0x1E), base(0x26, 0x26, 0x26), text(0xE8, 0xE8, 0xE8);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x2C, 0x2C, 0x2C));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x2E, 0x2E, 0x2E));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, QColor(0x33, 0x33, 0x33));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90)); // 4.5:1 on the fields
    p.setColor(QPalette::Light, QColor(0x3A, 0x3A, 0x3A));
    p.setColor(QPalette::Midlight, QColor(0x33, 0x33, 0x33));
    p.setColor(QPalette::Mid, QColor(0x2A, 0x2A, 0x2A));
    p.setColor(QPalette::Dark, QColor(0x14, 0x14, 0x14));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x4A, 0x9E, 0xFF));
    p.setColor(QPalette::LinkVisited, QColor(0xA8, 0x7F, 0xFF));
    // Has to follow the calls above, since setColor without a group writes the Disabled colours
    // too and would undo this grey.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x6E, 0x6E, 0x6E));
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
        p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
    return p;
}

// A light desktop keeps its own shades. A dark one has none to offer a light theme, so the style's
// standard palette is used instead.
QPalette lightPalette(const QPalette &system)
{
    if (!PelkColor::isDark(system))
        return system;
    return QApplication::style()->standardPalette();
}

// The accent behind selected rows and menu entries, dark enough (in the light scheme) or
// kept (in the dark one) for their text to stay legible on it. A little beyond the bare
// ratio: styles shade a selected row lighter towards its top edge and tint its text.
QColor selectionColour(const QColor &accent, const QColor &selectedText)
{
    // The text alone decides the direction: white text (lightness 255) darkens the accent, black
    // text lightens it. Each step moves the lightness by 0.01 and keeps hue and saturation, so
    // 0.55 becomes 0.54, then 0.53. An accent that already has the contrast takes no step, and
    // after 60 steps the loop ends with what it has reached. The clamp matters because fromHslF
    // rejects values outside 0 to 1.
    constexpr qreal spare = 0.3;
    QColor colour = accent.toHsl();
    const bool lightText = selectedText.lightness() > 128;
    for (int step = 0; step < 60 && PelkContrast::ratio(colour, selectedText) < PelkContrast::bodyText + spare; ++step)
        colour = QColor::fromHslF(colour.hslHueF(), colour.hslSaturationF(),
                                  std::clamp(colour.lightnessF() + (lightText ? -0.01f : 0.01f), 0.0f, 1.0f));
    return colour.toRgb();
}

// Classes a desktop theme may give palettes of their own, which would otherwise win over the
// application's palette for those widgets (menus and the menu bar above all).
constexpr const char *themedClasses[] = {"QMenu",     "QMenuBar",  "QComboBox", "QAbstractItemView", "QToolButton",
                                         "QAbstractButton", "QCheckBox", "QRadioButton", "QHeaderView",
                                         "QTabBar",   "QLabel",    "QGroupBox", "QTextEdit", "QTextControl",
                                         "QLineEdit", "QMessageBoxLabel"};

// The first call fixes the value for the life of the process, so it must come before any
// QApplication::setPalette.
QPalette &desktopPalette()
{
    static QPalette palette = QApplication::palette();
    return palette;
}

void applyToApplication()
{
    const PreferencesStore &preferences = PreferencesStore::shared();
    // Starting from the kept desktop palette lets a switch from Dark back to System restore the
    // desktop's colours.
    const QPalette look = palette(colorScheme(preferences.theme()), accentColor(preferences.accent()), desktopPalette());
    QApplication::setPalette(look);
    for (const char *className : themedClasses)
        QApplication::setPalette(look, className);
    // Tool tips have a palette of their own, which the calls above do not replace.
    QToolTip::setPalette(look);
    // Now for what has heard of the change, and again once the windows have taken it in.
    PaletteFollower::restyleAll();
    QMetaObject::invokeMethod(qApp, &PaletteFollower::restyleAll, Qt::QueuedConnection);
}

} // namespace

QString densityProperty()
{
    return QStringLiteral("pelkDensity");
}

QPalette palette(std::optional<ColorScheme> scheme, const QColor &accent, const QPalette &system)
{
    // No scheme means the System theme: the desktop's palette is taken whole and just its
    // highlight changes below.
    QPalette p = !scheme ? system : *scheme == ColorScheme::dark ? darkPalette() : lightPalette(system);
    const QColor selected = selectionColour(accent, p.color(QPalette::Active, QPalette::HighlightedText));
    // Active and Inactive get the same colour, so a selection looks alike when its window loses
    // activation.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::Highlight, selected);
    p.setColor(QPalette::Disabled, QPalette::Highlight, PelkColor::withAlpha(selected, 0.5));
    return p;
}

void followApplication()
{
    static bool following = false;
    PelkStyle::install();
    // Called for its effect alone: it captures the desktop's palette before applyToApplication
    // replaces it.
    desktopPalette();
    applyToApplication();
    // follow() comes through here for each main window. The palette is applied again each time,
    // but a second pair of connections would run every later change twice.
    if (following)
        return;
    following = true;
    PreferencesStore &preferences = PreferencesStore::shared();
    QObject::connect(&preferences, &PreferencesStore::themeChanged, qApp, &applyToApplication);
    QObject::connect(&preferences, &PreferencesStore::accentChanged, qApp, &applyToApplication);
}

void follow(QWidget *window)
{
    followApplication();
    const auto density = [window] {
        window->setProperty(densityProperty().toLatin1().constData(), rawValue(PreferencesStore::shared().density()));
    };
    // With the window as context the connection ends when the window is destroyed, so the lambda
    // is not run on a dead pointer.
    QObject::connect(&PreferencesStore::shared(), &PreferencesStore::densityChanged, window, density);
    // The signal reports later changes only, so the first value is set by hand.
    density();
}

} // namespace Pelk::WindowAppearance
