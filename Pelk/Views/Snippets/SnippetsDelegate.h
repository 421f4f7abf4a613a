#pragma once

#include "Views/Sheets/RowButtonClicks.h"

#include <QStyledItemDelegate>

namespace Pelk {

// Draws one snippet row: the trigger (monospaced, in the accent colour) and its note when it has
// one, over the body in at most two lines, with an "Edit" button and a trash button at the
// right, which it reports pressed. Texts are drawn as plain text.
class SnippetsDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    static QRect editButtonRect(const QRect &row);
    static QRect trashButtonRect(const QRect &row);

Q_SIGNALS:
    void editClicked(int row);
    void trashClicked(int row);

private:
    RowButtonClicks m_clicks;
};

} // namespace Pelk
