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
//
// In a narrow list the name keeps at least minimumNameWidth: the columns that do not fit
// beside it are left out from the right, Modified first, then Kind, then Size (a left-out
// column's cell is empty). Rows and header take the same decision from the same width.
namespace FileRowLayout {
inline constexpr qreal horizontalPadding = 10;
inline constexpr qreal spacing = 8;
inline constexpr qreal sizeWidth = 70;
inline constexpr qreal kindWidth = 70;
inline constexpr qreal modifiedWidth = 120;
inline constexpr qreal headerIconSlot = 16;
inline constexpr qreal minimumNameWidth = 100;
inline constexpr qreal widestIconFrame = 24; // an image's icon at the comfortable density

struct Cells
{
    QRectF icon;
    QRectF name;
    QRectF size;     // empty when left out
    QRectF kind;     // empty when left out
    QRectF modified; // empty when left out
};

// `content` is the row without its vertical padding.
Cells cells(const QRectF &content, qreal iconFrame);
// The narrowest row that shows the icon and the name at its minimum (no column beside it).
qreal minimumWidth(qreal iconFrame);
} // namespace FileRowLayout

} // namespace Pelk
