#pragma once

#include <QStyledItemDelegate>

namespace Pelk {

// Draws a command palette row: the symbol in the accent colour in a 20-pixel column, the title,
// and at the right the subtitle in a small monospaced face; the highlighted row on a rounded
// accent background. A row that starts a run of its category has the header above it: the
// category in capitals, small and semibold, followed by a thin line. Texts are drawn as plain
// text, whatever they hold.
class PaletteRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 30;
    static constexpr int headerHeight = 24;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The part of an item's rectangle that is the row itself (below its header, if any).
    static QRect rowRect(const QRect &itemRect, bool hasHeader);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    static void paintHeader(QPainter *painter, const QRect &rect, const QString &category, const QStyleOptionViewItem &option);
};

} // namespace Pelk
