#pragma once

#include "Views/Sheets/RowButtonClicks.h"

#include <QStyledItemDelegate>

namespace Pelk {

// Draws one trash log record: its name over its original path (shortened in the middle), its
// size over the time since it was trashed, and a "Recover" button, which it reports clicked:
// a press and a release on the same row's button, as a button takes a click.
class TrashHistoryDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    static QRect buttonRect(const QRect &row);

Q_SIGNALS:
    void recoverClicked(int row);

private:
    RowButtonClicks m_clicks;
};

} // namespace Pelk
