/*
 * Derives the panel's greys, palette, signal colours and fonts from a few numbers and the shared
 * design system. The signal colours are asked for against the dark palette built here, so a caller
 * passes no palette and a light widget palette cannot sway them.
 */
#include "TerminalStyle.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QWidget>

namespace Pelk::TerminalStyle {

QColor grey(qreal whiteLevel)
{
    // From 0, black, to 1, white: 0.08 comes to about 20 of 255 in each channel.
    return QColor::fromRgbF(float(whiteLevel), float(whiteLevel), float(whiteLevel));
}

QPalette palette(const QPalette &base)
{
    // Roles not set below, such as Highlight, stay as base has them.
    QPalette dark = base;
    // Both groups get the same colours, so the panel looks the same when its window loses the
    // focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, grey(0.08));
        dark.setColor(group, QPalette::Base, grey(0.08));
        dark.setColor(group, QPalette::AlternateBase, grey(0.13));
        dark.setColor(group, QPalette::Button, grey(0.13));
        dark.setColor(group, QPalette::Text, Qt::white);
        dark.setColor(group, QPalette::WindowText, Qt::white);
        dark.setColor(group, QPalette::ButtonText, Qt::white);
        dark.setColor(group, QPalette::PlaceholderText, grey(0.5));
    }
    dark.setColor(QPalette::Disabled, QPalette::Window, grey(0.08));
    dark.setColor(QPalette::Disabled, QPalette::Base, grey(0.08));
    dark.setColor(QPalette::Disabled, QPalette::Text, grey(0.45));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, grey(0.45));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, grey(0.45));
    return dark;
}

QColor green()
{
    return PelkColor::system(PelkColor::System::green, palette(QPalette()));
}

QColor yellow()
{
    return PelkColor::system(PelkColor::System::yellow, palette(QPalette()));
}

QColor red()
{
    return PelkColor::system(PelkColor::System::red, palette(QPalette()));
}

QFont body(const QFont &base)
{
    return PelkFont::mono(base, 13);
}

QFont caption(const QFont &base)
{
    return PelkFont::monoMicro(base);
}

void setBackground(QWidget *widget, const QColor &colour)
{
    QPalette colours = widget->palette();
    colours.setColor(QPalette::Window, colour);
    widget->setPalette(colours);
    // A plain child widget paints no background of its own, so without this the Window colour
    // would not show.
    widget->setAutoFillBackground(true);
}

} // namespace Pelk::TerminalStyle
