/*
 * Measures the contrast between colours and searches for a lightness or an opacity that reaches a
 * target. Both searches lay each candidate over every background with over(), then compare the
 * result with ratio(). The backgrounds come from surfaces() or from one colour the caller gives,
 * and are made opaque first.
 */
#include "PelkContrast.h"

#include "PelkColor.h"

#include <algorithm>
#include <cmath>

namespace Pelk::PelkContrast {

namespace {

// Undoes the sRGB transfer curve, since luminance must be summed in linear light: 0.5 becomes
// about 0.214.
qreal channel(qreal value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

bool reachesAll(const QColor &colour, const QList<QColor> &backgrounds, qreal target)
{
    return std::all_of(backgrounds.cbegin(), backgrounds.cend(),
                       [&](const QColor &background) { return ratio(over(colour, background), background) >= target; });
}

// Toward the end of the scale the backgrounds are farthest from, keeping hue and saturation.
QColor movedToReach(const QColor &colour, const QList<QColor> &backgrounds, bool darkSurfaces, qreal target)
{
    if (reachesAll(colour, backgrounds, target))
        return colour;
    QColor moved = colour.toHsl();
    const float hue = moved.hslHueF(), saturation = moved.hslSaturationF(), alpha = moved.alphaF();
    float lightness = moved.lightnessF();
    // Steps of 1 % stop at the first lightness that passes. A hundred of them span the whole
    // scale, so the loop ends even when the target is out of reach, leaving about black or white
    // with the colour's own alpha.
    for (int step = 0; step < 100 && !reachesAll(moved, backgrounds, target); ++step) {
        lightness = std::clamp(lightness + (darkSurfaces ? 0.01f : -0.01f), 0.0f, 1.0f);
        moved = QColor::fromHslF(hue, saturation, lightness, alpha);
    }
    return moved.toRgb();
}

} // namespace

qreal luminance(const QColor &colour)
{
    // Alpha plays no part here, so a translucent colour has to go through over() before it is
    // measured.
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

qreal ratio(const QColor &a, const QColor &b)
{
    const qreal first = luminance(a), second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor over(const QColor &colour, const QColor &background)
{
    const QColor top = colour.toRgb(), bottom = background.toRgb();
    const qreal alpha = top.alphaF();
    // Black at alpha 0.5 over white gives 0.5 in each channel.
    const auto mix = [alpha](qreal a, qreal b) { return a * alpha + b * (1.0 - alpha); };
    return QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
                            float(mix(top.blueF(), bottom.blueF())));
}

QList<QColor> surfaces(const QPalette &palette)
{
    QList<QColor> result;
    for (const QColor &surface : {palette.color(QPalette::Active, QPalette::Window), palette.color(QPalette::Active, QPalette::Base),
                                  palette.color(QPalette::Active, QPalette::AlternateBase), PelkColor::barMaterial(palette)}) {
        QColor opaque = surface.toRgb();
        opaque.setAlphaF(1.0f);
        // Palettes often use one colour for several roles; testing it once is enough.
        if (!result.contains(opaque))
            result.append(opaque);
    }
    return result;
}

QColor legible(const QColor &colour, const QPalette &palette, qreal target)
{
    return movedToReach(colour, surfaces(palette), PelkColor::isDark(palette), target);
}

QColor legibleOn(const QColor &colour, const QColor &background, qreal target)
{
    QColor opaque = background.toRgb();
    opaque.setAlphaF(1.0f);
    // Near a luminance of 0.18 white and black contrast about equally: 1.05 / 0.23 = 4.57 against
    // 0.23 / 0.05 = 4.6. Below it, lightening has more room; above it, darkening has.
    return movedToReach(colour, {opaque}, luminance(opaque) < 0.18, target);
}

qreal opacityFor(const QColor &colour, const QPalette &palette, qreal atLeast, qreal target)
{
    const QList<QColor> backgrounds = surfaces(palette);
    QColor probe = colour;
    // Replaces the colour's own alpha and tries upward in steps of 0.02 (0.36, 0.38, ...), so the
    // first pass is the faintest tried. A start of 1 or more skips the loop and gives 1.
    for (qreal alpha = atLeast; alpha < 1.0; alpha += 0.02) {
        probe.setAlphaF(float(alpha));
        if (reachesAll(probe, backgrounds, target))
            return alpha;
    }
    return 1.0;
}

} // namespace Pelk::PelkContrast
