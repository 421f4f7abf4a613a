#include "FileRowLayout.h"

#include <algorithm>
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
    qreal right = content.right() - horizontalPadding;
    cells.modified = QRectF(right - modifiedWidth, top, modifiedWidth, height);
    right = cells.modified.left() - spacing;
    cells.kind = QRectF(right - kindWidth, top, kindWidth, height);
    right = cells.kind.left() - spacing;
    cells.size = QRectF(right - sizeWidth, top, sizeWidth, height);
    right = cells.size.left() - spacing;
    const qreal left = content.left() + horizontalPadding;
    cells.icon = QRectF(left, top + (height - iconFrame) / 2, iconFrame, iconFrame);
    const qreal nameLeft = cells.icon.right() + spacing;
    cells.name = QRectF(nameLeft, top, std::max<qreal>(0, right - nameLeft), height);
    return cells;
}

} // namespace FileRowLayout

} // namespace Pelk
