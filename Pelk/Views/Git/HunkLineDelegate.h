#pragma once

#include <QStyledItemDelegate>

namespace Pelk {

// Draws one row of the line picker (HunkLinesModel): a checkbox on added and deleted lines
// (an empty square of the same size on the others, so every sign and text lines up), the
// line's sign and its text, on the background of its kind. A click on the checkbox or Space
// on the current row ticks or unticks it.
class HunkLineDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 20;
    static constexpr int checkSide = 18;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    static QRect checkRect(const QRect &row);
};

} // namespace Pelk
