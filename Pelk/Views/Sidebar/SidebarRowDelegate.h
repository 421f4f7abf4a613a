#pragma once

#include <QStyledItemDelegate>

namespace Pelk {

class SidebarList;

// Draws one sidebar row from its roles (SidebarRole): the fill (drop target, active, hovered,
// in that order), the active bar, the symbol or colour dot, the title and its pin, the detail
// line, and at the trailing edge the stash badge, the dirty dot and a trailing symbol. Names
// are shortened in the middle; the badges stay visible.
class SidebarRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit SidebarRowDelegate(SidebarList *list);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QColor fill(const QPalette &palette, bool dropTarget, bool active, bool hovered);
    static QString stashTooltip(int count); // "1 stash", "4 stashes"

private:
    SidebarList *m_list;
};

} // namespace Pelk
