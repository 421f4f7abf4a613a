#pragma once

#include <QStyledItemDelegate>

namespace Pelk {

// One launcher row: symbol, title over subtitle, the category badge and the quick-select
// label; the selected row on an accent-filled rounded rectangle.
class LauncherRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 50;

    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace Pelk
