#pragma once

#include "Models/Preferences/PreferenceChoices.h"

#include <QRectF>

namespace Pelk {

// The metrics of a file row at one density, in device-independent pixels.
struct FileRowMetrics
{
    qreal fontSize;      // the row font: 14, 13, 12
    qreal rowPadding;    // above and below the content: 8, 5, 2
    qreal iconSize;      // an ordinary item's icon: 16, 14, 12
    qreal imageIconSize; // an image-like item's icon: 24, 20, 16

    static FileRowMetrics of(Density density);

    // The square an icon is drawn in: never less than 16, so ordinary icons of every density
    // take the same room and the name column starts at the same place.
    qreal iconFrame(bool imageLike) const;
    // Every row of a list has one height, that of a row with an image-like icon: scrolling
    // and layout of large folders stay linear, and rows never jump when thumbnails arrive.
    qreal rowHeight(qreal fontLineHeight) const;
};

// The cells of a row and of the column header above it, left to right: icon, name (taking
// the remaining width), size (70, trailing), kind (70, leading), modified (120, trailing);
// 8 between cells and 10 at each end. The header uses an icon slot of 16, so its titles line
// up with the rows' cells. The date column is 120 wide rather than 100 so that
// "Yesterday, 12:59 PM" fits in the desktop's wider caption font.
namespace FileRowLayout {
inline constexpr qreal horizontalPadding = 10;
inline constexpr qreal spacing = 8;
inline constexpr qreal sizeWidth = 70;
inline constexpr qreal kindWidth = 70;
inline constexpr qreal modifiedWidth = 120;
inline constexpr qreal headerIconSlot = 16;

struct Cells
{
    QRectF icon;
    QRectF name;
    QRectF size;
    QRectF kind;
    QRectF modified;
};

// `content` is the row without its vertical padding.
Cells cells(const QRectF &content, qreal iconFrame);
} // namespace FileRowLayout

} // namespace Pelk
