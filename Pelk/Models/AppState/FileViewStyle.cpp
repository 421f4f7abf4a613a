/*
 * Turns a pane's view style and icon grid size into what the interface needs: titles, symbol names
 * and cell measures. Titles come from the choice tables in the header, while symbols and sizes are
 * picked by switches here. The functions keep no state.
 */
#include "FileViewStyle.h"

namespace Pelk {

QString title(FileViewStyle style)
{
    return choiceLabel(style);
}

QString symbolName(FileViewStyle style)
{
    switch (style) {
    case FileViewStyle::icons:
        return QStringLiteral("square.grid.2x2");
    case FileViewStyle::list:
        return QStringLiteral("list.bullet");
    case FileViewStyle::columns:
        return QStringLiteral("rectangle.split.3x1");
    case FileViewStyle::listColumns:
        return QStringLiteral("rectangle.split.1x2");
    }
    // Reached only by a value outside the four enumerators, which gets a null string.
    return {};
}

QString title(IconGridSize size)
{
    return choiceLabel(size);
}

int cellMinimumWidth(IconGridSize size)
{
    switch (size) {
    case IconGridSize::small:
        return 72;
    case IconGridSize::medium:
        return 104;
    case IconGridSize::large:
        return 168;
    }
    return 104;
}

int labelMaxWidth(IconGridSize size)
{
    // Follows the cell width, so small gives 72 - 4 = 68 and large gives 164.
    return cellMinimumWidth(size) - 4;
}

int iconSide(IconGridSize size)
{
    switch (size) {
    case IconGridSize::small:
        return 32;
    case IconGridSize::medium:
        return 64;
    case IconGridSize::large:
        return 128;
    }
    return 64;
}

} // namespace Pelk
