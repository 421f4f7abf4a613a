#pragma once

#include <QStyledItemDelegate>

namespace Pelk {

// Draws one commit of the history sheet (HistoryCommitsModel) as two lines of plain text: the
// short hash in a monospaced caption and the subject on one line cut at the end; under them
// the author, "·" and the age, small and secondary.
class HistoryCommitDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace Pelk
