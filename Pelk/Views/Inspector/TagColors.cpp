#include "TagColors.h"

namespace Pelk::TagColors {

namespace {
struct Label
{
    const char *name;
    QRgb colour;
};
// The desktop's standard named colours.
constexpr Label labels[count] = {
    {"None", 0},           {"Gray", 0xff8e8e93},  {"Green", 0xff34c759}, {"Purple", 0xffaf52de},
    {"Blue", 0xff007aff},  {"Yellow", 0xffffcc00}, {"Red", 0xffff3b30},   {"Orange", 0xffff9500},
};
} // namespace

QString colorName(qint64 index)
{
    return index >= 0 && index < count ? QString::fromLatin1(labels[index].name) : QString();
}

QColor swatch(qint64 index)
{
    if (index <= 0 || index >= count)
        return QColor(Qt::transparent);
    return QColor::fromRgba(labels[index].colour);
}

} // namespace Pelk::TagColors
