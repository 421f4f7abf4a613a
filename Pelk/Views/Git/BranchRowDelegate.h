#pragma once

#include "RowButtonsDelegate.h"

namespace Pelk {

// One row of the branch picker: a marker (a green dot for the current branch, a ring for the
// others), the name in the monospaced font on one line, and for every branch but the current
// one a "Switch" button and the "…" menu button (24 wide). The name is drawn as plain text.
class BranchRowDelegate : public RowButtonsDelegate
{
    Q_OBJECT
public:
    enum Role { IsCurrentRole = Qt::UserRole + 1 };
    enum ButtonIndex { switchButton = 0, menuButton = 1 };

    using RowButtonsDelegate::RowButtonsDelegate;

    QList<Button> buttons(const QRect &row, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QRect markerRect(const QRect &row);
};

} // namespace Pelk
