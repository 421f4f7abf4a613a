#include "PelkColor.h"

#include "PelkContrast.h"

#include <QHash>

namespace Pelk::PelkColor {

namespace {

// Secondary and tertiary text are the primary colour made fainter, never so faint that it
// falls below the body-text contrast on any of the palette's surfaces. The opacity found for
// a palette is kept, since rows ask for it at every paint.
qreal textOpacity(const QPalette &palette, qreal design)
{
    thread_local QHash<std::pair<qint64, int>, qreal> found;
    const std::pair<qint64, int> key{palette.cacheKey(), int(design * 100)};
    if (const auto known = found.constFind(key); known != found.constEnd())
        return *known;
    if (found.size() > 256)
        found.clear();
    const qreal opacity = PelkContrast::opacityFor(palette.color(QPalette::Active, QPalette::Text), palette, design,
                                                   PelkContrast::bodyText + 0.3);
    found.insert(key, opacity);
    return opacity;
}

} // namespace

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * alpha));
    return colour;
}

QColor primary(const QPalette &palette)
{
    return palette.color(QPalette::Text);
}

QColor secondary(const QPalette &palette)
{
    return withAlpha(primary(palette), textOpacity(palette, 0.66));
}

QColor tertiary(const QPalette &palette)
{
    return withAlpha(primary(palette), textOpacity(palette, 0.36));
}

QColor quaternary(const QPalette &palette)
{
    return withAlpha(primary(palette), 0.18);
}

QColor accent(const QPalette &palette)
{
    return palette.color(QPalette::Active, QPalette::Highlight);
}

QColor rowHover(const QPalette &palette)
{
    return withAlpha(primary(palette), 0.08);
}

QColor rowSelected(const QPalette &palette)
{
    return withAlpha(accent(palette), 0.16);
}

QColor barMaterial(const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Window);
    return isDark(palette) ? window.lighter(112) : window.darker(103);
}

QColor divider(const QPalette &palette)
{
    return withAlpha(primary(palette), 0.12);
}

QColor separator(const QPalette &palette)
{
    return divider(palette);
}

QColor badgeBackground(const QPalette &palette)
{
    return withAlpha(primary(palette), 0.08);
}

QColor backgroundSecondary(const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Window);
    return isDark(palette) ? window.lighter(125) : window.lighter(106);
}

QColor backgroundTertiary(const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Window);
    return isDark(palette) ? window.lighter(150) : window.darker(108);
}

// Each colour stands out 3:1 or more from the window and from the lists of its theme, as a
// symbol alone must (a status dot, a badge's letter): the light theme's yellow, orange and
// grey are the darker shades that reach it on a light grey window.
QColor system(System colour, const QPalette &palette)
{
    const bool dark = isDark(palette);
    switch (colour) {
    case System::yellow: return dark ? QColor(0xFF, 0xD6, 0x0A) : QColor(0xA0, 0x78, 0x00);
    case System::green: return dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x1E, 0x9E, 0x49);
    case System::red: return dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xE0, 0x35, 0x2B);
    case System::blue: return dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x6F, 0xE6);
    case System::orange: return dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xC7, 0x5F, 0x00);
    case System::gray: return dark ? QColor(0x98, 0x98, 0x9D) : QColor(0x7E, 0x7E, 0x83);
    case System::pink: return dark ? QColor(0xFF, 0x37, 0x5F) : QColor(0xFF, 0x2D, 0x55);
    }
    return primary(palette);
}

} // namespace Pelk::PelkColor
