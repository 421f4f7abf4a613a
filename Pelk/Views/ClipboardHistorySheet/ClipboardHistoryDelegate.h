#pragma once

#include "Views/Sheets/RowButtonClicks.h"

#include <QStyledItemDelegate>

namespace Pelk {

// Draws one clipboard history row: the preview in at most two lines over the time it was
// copied (and, for a cut preview, the length of the whole text), with a "Copy" button at the
// right, which it reports pressed. Texts are drawn as plain text.
class ClipboardHistoryDelegate : public QStyledItemDelegate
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
    void copyClicked(int row);

private:
    RowButtonClicks m_clicks;
};

} // namespace Pelk
