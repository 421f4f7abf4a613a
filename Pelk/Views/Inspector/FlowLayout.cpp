/*
 * Applies one wrap rule twice: sizeThatFits() measures and place() gives the rectangles, both
 * walking idealSizes() with a running x, y and row height. The two wrap tests must stay alike, or
 * the height promised by heightForWidth() would not match the rows setGeometry() makes. The layout
 * owns its items until takeAt() hands them out.
 */
#include "FlowLayout.h"

#include <QWidget>

#include <cmath>
#include <limits>

namespace Pelk {

FlowLayout::FlowLayout(qreal spacing, QWidget *parent) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// QLayout leaves deleting the items to the subclass. takeAt() returns null once the list is empty,
// which ends the loop.
FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

QSizeF FlowLayout::sizeThatFits(std::optional<qreal> width, const QList<QSizeF> &children, qreal spacing)
{
    // No width can pass infinity, so without a limit all children stay in one row.
    const qreal limit = width.value_or(std::numeric_limits<qreal>::infinity());
    qreal x = 0;
    qreal y = 0;
    qreal rowHeight = 0;
    qreal widest = 0;
    for (const QSizeF &child : children) {
        // With two children 50 wide and 20 high and spacing 4, the second tests 54 + 50 = 104: a
        // limit of 104 keeps one row, 103 wraps and gives a height of 20 + 4 + 20 = 44.
        if (x + child.width() > limit) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        x += child.width() + spacing;
        rowHeight = std::max(rowHeight, child.height());
        widest = std::max(widest, x);
    }
    return {widest, y + rowHeight};
}

QList<QRectF> FlowLayout::place(const QRectF &bounds, const QList<QSizeF> &children, qreal spacing)
{
    QList<QRectF> frames;
    frames.reserve(children.size());
    qreal x = bounds.left();
    qreal y = bounds.top();
    qreal rowHeight = 0;
    for (const QSizeF &child : children) {
        if (x + child.width() > bounds.right()) {
            x = bounds.left();
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        frames.push_back(QRectF(QPointF(x, y), child));
        x += child.width() + spacing;
        rowHeight = std::max(rowHeight, child.height());
    }
    return frames;
}

QList<QSizeF> FlowLayout::idealSizes() const
{
    QList<QSizeF> sizes;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            sizes.push_back(QSizeF(item->sizeHint()));
    }
    return sizes;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.push_back(item);
    invalidate();
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

int FlowLayout::heightForWidth(int width) const
{
    return int(std::ceil(sizeThatFits(qreal(width), idealSizes(), m_spacing).height()));
}

QSize FlowLayout::sizeHint() const
{
    return sizeThatFits(std::nullopt, idealSizes(), m_spacing).toSize();
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as the widest child: everything else wraps.
    qreal widest = 0;
    for (const QSizeF &size : idealSizes())
        widest = std::max(widest, size.width());
    return QSize(int(std::ceil(widest)), heightForWidth(int(std::ceil(widest))));
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // QRect's right edge is one short of left + width.
    const QRectF bounds(rect.x(), rect.y(), rect.width(), rect.height());
    const QList<QRectF> frames = place(bounds, idealSizes(), m_spacing);
    // Advances just for the items idealSizes() counted; skipping other items here keeps each frame
    // paired with its own child.
    qsizetype next = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        item->setGeometry(frames.at(next++).toRect());
    }
}

} // namespace Pelk
