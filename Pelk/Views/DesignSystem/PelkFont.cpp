/*
 * Derives the text styles from a base font without changing it. The proportional styles go through
 * body(), which keeps the base's family and other traits and sets the size; some then set a
 * weight. The monospaced ones start from the system's fixed font instead.
 */
#include "PelkFont.h"

#include <QFontDatabase>

namespace Pelk::PelkFont {

QFont body(const QFont &base, qreal pixelSize)
{
    QFont font = base;
    // Pixel sizes are whole numbers in QFont, so 12.5 becomes 13; the size must be above zero.
    font.setPixelSize(qRound(pixelSize));
    return font;
}

QFont title(const QFont &base)
{
    QFont font = body(base, 17);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont bodyEmphasized(const QFont &base)
{
    QFont font = body(base, 13);
    font.setWeight(QFont::Medium);
    return font;
}

QFont secondary(const QFont &base)
{
    return body(base, 12);
}

QFont caption(const QFont &base)
{
    return body(base, 11);
}

QFont caption2(const QFont &base)
{
    return body(base, 10);
}

QFont title3(const QFont &base)
{
    return body(base, 15);
}

QFont monospacedBold(const QFont &base, qreal pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(qRound(pixelSize));
    font.setBold(true);
    font.setStyleStrategy(base.styleStrategy());
    return font;
}

QFont micro(const QFont &base)
{
    QFont font = body(base, 10);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont mono(const QFont &base, qreal pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(qRound(pixelSize));
    // Of the base only the style strategy is carried over, so its antialiasing choice holds here
    // too, while its weight and slant do not.
    font.setStyleStrategy(base.styleStrategy());
    return font;
}

QFont monoMicro(const QFont &base)
{
    return mono(base, 11);
}

} // namespace Pelk::PelkFont
