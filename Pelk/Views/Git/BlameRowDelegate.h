#pragma once

#include <QStyledItemDelegate>

namespace Pelk {

// Draws one line of the blame view (BlameRowsModel) in five columns of plain text: the short
// hash (its tooltip the commit's subject), the author, the age, the line number right-aligned
// and the line's text, on the faint band of the line's commit. Every row has one height and
// the width of the widest line, so a list lays out all rows at once and paints only those on
// screen.
class BlameRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int padding = 8;
    static constexpr int spacing = 8;
    static constexpr int hashWidth = 70;
    static constexpr int authorWidth = 110;
    static constexpr int ageWidth = 90;
    static constexpr int numberWidth = 40;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Where the hash column of a row lies.
    static QRect hashRect(const QRect &row);
};

} // namespace Pelk
