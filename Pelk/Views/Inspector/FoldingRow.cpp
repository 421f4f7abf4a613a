/*
 * Places the non-empty children in one row at their own widths, or in a grid of equal cells when
 * the width is too small for that. columnsAt() makes the choice for both heightForWidth() and
 * setGeometry(), so the reported height fits the rows placed. Sizes are read from the items again
 * at each call, and no measurement is kept. The layout owns its items and deletes them in its
 * destructor.
 */
#include "FoldingRow.h"

#include <QWidget>

#include <algorithm>

namespace Pelk {

FoldingRow::FoldingRow(int spacing, QWidget *parent) : QLayout(parent), m_gap(spacing)
{
}

FoldingRow::~FoldingRow()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FoldingRow::addItem(QLayoutItem *item)
{
    m_items.push_back(item);
    invalidate();
}

QLayoutItem *FoldingRow::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

QList<QSize> FoldingRow::sizes() const
{
    QList<QSize> result;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            result.push_back(item->sizeHint());
    }
    return result;
}

int FoldingRow::oneRowWidth() const
{
    const QList<QSize> all = sizes();
    int width = 0;
    for (const QSize &size : all)
        width += size.width();
    // Without children the maximum keeps the gap count at 0 instead of -1, so the width isn't
    // negative.
    return width + m_gap * std::max<int>(0, int(all.size()) - 1);
}

// Every column as wide as the widest child: folded rows line up.
int FoldingRow::columnWidth(int columns) const
{
    int widest = 0;
    for (const QSize &size : sizes())
        widest = std::max(widest, size.width());
    return columns * widest + m_gap * (columns - 1);
}

int FoldingRow::rowHeight() const
{
    int tallest = 0;
    for (const QSize &size : sizes())
        tallest = std::max(tallest, size.height());
    return tallest;
}

int FoldingRow::columnsAt(int width) const
{
    const int children = int(sizes().size());
    const QMargins margins = contentsMargins();
    // Callers pass the full width; the margins come off here.
    width -= margins.left() + margins.right();
    if (children <= 1 || oneRowWidth() <= width)
        return std::max(children, 1);
    // Five children give 3 columns, in rows of 3 and 2. Two give 1, which falls through to the
    // single column.
    const int half = (children + 1) / 2;
    if (half > 1 && columnWidth(half) <= width)
        return half;
    return 1;
}

int FoldingRow::heightForWidth(int width) const
{
    const int children = int(sizes().size());
    if (children == 0)
        return 0;
    const int columns = columnsAt(width);
    // Rounds up: five children in 3 columns make (5 + 2) / 3 = 2 rows. columnsAt() returns at
    // least 1, so the division can't be by zero.
    const int rows = (children + columns - 1) / columns;
    const QMargins margins = contentsMargins();
    return margins.top() + margins.bottom() + rows * rowHeight() + (rows - 1) * m_gap;
}

QSize FoldingRow::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return QSize(oneRowWidth() + margins.left() + margins.right(), rowHeight() + margins.top() + margins.bottom());
}

QSize FoldingRow::minimumSize() const
{
    const QMargins margins = contentsMargins();
    const int width = columnWidth(1) + margins.left() + margins.right();
    return QSize(width, heightForWidth(width));
}

void FoldingRow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int children = int(sizes().size());
    // Takes rect's width, not area's, or the margins would be subtracted twice.
    const int columns = columnsAt(rect.width());
    const int height = rowHeight();
    // Folded, the columns share the width evenly, so rows folded alike line up.
    const int cell = std::max(columnWidth(1), (area.width() - m_gap * (columns - 1)) / std::max(columns, 1));
    int x = area.x();
    int index = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        // A lone child fails the second test and goes to the grid branch, where it fills the
        // width.
        if (columns == children && columns > 1) {
            // One row: each child at its own width, left to right.
            const int width = item->sizeHint().width();
            item->setGeometry(QRect(x, area.y(), width, height));
            x += width + m_gap;
        } else {
            // With 2 columns, gap 6 and an area 300 wide, a cell is (300 - 6) / 2 = 147. Index 3
            // then lands in column 1, row 1: 153 from the left and one row height plus gap down.
            const QRect frame(area.x() + (index % columns) * (cell + m_gap), area.y() + (index / columns) * (height + m_gap), cell, height);
            if (QWidget *widget = item->widget())
                widget->setGeometry(frame); // stretched to its cell, whatever its own size policy
            else
                item->setGeometry(frame);
        }
        ++index;
    }
}

} // namespace Pelk
