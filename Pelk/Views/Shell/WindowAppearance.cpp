#include "WindowAppearance.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Views/DesignSystem/PelkColor.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

namespace Pelk::WindowAppearance {

namespace {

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
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8A, 0x8A, 0x8A));
    p.setColor(QPalette::Light, QColor(0x3A, 0x3A, 0x3A));
    p.setColor(QPalette::Midlight, QColor(0x33, 0x33, 0x33));
    p.setColor(QPalette::Mid, QColor(0x2A, 0x2A, 0x2A));
    p.setColor(QPalette::Dark, QColor(0x14, 0x14, 0x14));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x4A, 0x9E, 0xFF));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x6E, 0x6E, 0x6E));
    return p;
}

QPalette lightPalette(const QPalette &system)
{
    if (!PelkColor::isDark(system))
        return system;
    return QApplication::style()->standardPalette();
}

} // namespace

QString densityProperty()
{
    return QStringLiteral("pelkDensity");
}

QPalette palette(std::optional<ColorScheme> scheme, const QColor &accent, const QPalette &system)
{
    QPalette p = !scheme ? system : *scheme == ColorScheme::dark ? darkPalette() : lightPalette(system);
    for (auto group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::Highlight, accent);
    p.setColor(QPalette::Disabled, QPalette::Highlight, PelkColor::withAlpha(accent, 0.5));
    return p;
}

void apply(QWidget *window)
{
    const PreferencesStore &preferences = PreferencesStore::shared();
    window->setPalette(palette(colorScheme(preferences.theme()), accentColor(preferences.accent()), QApplication::palette()));
    window->setProperty(densityProperty().toLatin1().constData(), rawValue(preferences.density()));
}

void follow(QWidget *window)
{
    PreferencesStore &preferences = PreferencesStore::shared();
    const auto reapply = [window] { apply(window); };
    QObject::connect(&preferences, &PreferencesStore::themeChanged, window, reapply);
    QObject::connect(&preferences, &PreferencesStore::accentChanged, window, reapply);
    QObject::connect(&preferences, &PreferencesStore::densityChanged, window, reapply);
    apply(window);
}

} // namespace Pelk::WindowAppearance
