#pragma once

#include "RowButtonsDelegate.h"

namespace Pelk {

// One row of the stash sheet: "stash@{N}" in the monospaced font and the accent colour, the
// stash's message in at most two lines and, when the message names a branch, "on <branch>"
// under it; at the right the "Apply", "Pop" and "Drop" buttons, disabled while any stash
// action runs. Texts are drawn as plain text.
class StashRowDelegate : public RowButtonsDelegate
{
    Q_OBJECT
public:
    enum Role { IndexRole = Qt::UserRole + 1, MessageRole, BranchRole, CommitRole };

    using RowButtonsDelegate::RowButtonsDelegate;

    void setActionsEnabled(bool enabled);
    bool actionsEnabled() const { return m_enabled; }

    QList<Button> buttons(const QRect &row, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // "stash@{N}"
    static QString reference(int index);

private:
    QRect textRect(const QRect &row) const;

    bool m_enabled = true;
};

} // namespace Pelk
