/*
 * Each colour is worked out anew from the palette passed in and nothing is cached, so callers
 * follow a theme change by asking again.
 */
#include "PelkMaterial.h"

#include "PelkColor.h"

namespace Pelk::PelkMaterial {

QColor inspector(const QPalette &palette)
{
    return PelkColor::barMaterial(palette);
}

QColor launcher(const QPalette &palette)
{
    return PelkColor::withAlpha(PelkColor::backgroundSecondary(palette), 0.97);
}

QColor commandPalette(const QPalette &palette)
{
    QColor colour = PelkColor::backgroundSecondary(palette);
    colour.setAlpha(255);
    return colour;
}

} // namespace Pelk::PelkMaterial
