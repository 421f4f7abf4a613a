#include "FileRowLayout.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>

namespace Pelk {

FileRowMetrics FileRowMetrics::of(Density density)
{
    switch (density) {
    case Density::comfortable: return {14, 8, 16, 24};
    case Density::cozy: return {13, 5, 14, 20};
    case Density::compact: return {12, 2, 12, 16};
    }
    return {14, 8, 16, 24};
}

qreal FileRowMetrics::iconFrame(bool imageLike) const
{
    return std::max<qreal>(16, imageLike ? imageIconSize : iconSize);
}

qreal FileRowMetrics::rowHeight(qreal fontLineHeight) const
{
    return std::ceil(std::max(fontLineHeight, iconFrame(true)) + 2 * rowPadding);
}

namespace FileRowLayout {

Cells cells(const QRectF &content, qreal iconFrame)
{
    Cells cells;
    const qreal top = content.top();
    const qreal height = content.height();
    const qreal left = content.left() + horizontalPadding;
    cells.icon = QRectF(left, top + (height - iconFrame) / 2, iconFrame, iconFrame);
    const qreal nameLeft = cells.icon.right() + spacing;
    qreal right = content.right() - horizontalPadding;
    // The columns in the order they stay: Size as long as anything fits, Modified only when all do.
    const std::array<std::pair<QRectF Cells::*, qreal>, 3> columns = {{
        {&Cells::size, sizeWidth}, {&Cells::kind, kindWidth}, {&Cells::modified, modifiedWidth}}};
    // Decided with the widest icon of any row, so that every row of a list, and the header
    // over them, keep the same columns.
    const qreal room = right - (left + widestIconFrame + spacing) - minimumNameWidth;
    size_t shown = 0;
    qreal taken = 0;
    while (shown < columns.size() && taken + columns[shown].second + spacing <= room) {
        taken += columns[shown].second + spacing;
        ++shown;
    }
    for (size_t i = shown; i-- > 0;) {
        const auto [cell, width] = columns[i];
        cells.*cell = QRectF(right - width, top, width, height);
        right = (cells.*cell).left() - spacing;
    }
    cells.name = QRectF(nameLeft, top, std::max<qreal>(0, right - nameLeft), height);
    return cells;
}

qreal minimumWidth(qreal iconFrame)
{
    return 2 * horizontalPadding + std::max(iconFrame, widestIconFrame) + spacing + minimumNameWidth;
}

} // namespace FileRowLayout

} // namespace Pelk
