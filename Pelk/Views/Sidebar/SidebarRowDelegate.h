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

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    static QColor fill(const QPalette &palette, bool dropTarget, bool active, bool hovered);
    static QString stashTooltip(int count); // "1 stash", "4 stashes"
    // The tooltip of the mark under the pointer ("Manually pinned", the stash count,
    // "Uncommitted changes"), empty off the marks.
    static QString markTooltip(const QModelIndex &index, bool onPin, bool onStash, bool onDirty);
    // The drag grip's: "Drag to reorder".
    static QString gripTooltip();

    struct Geometry
    {
        QRect row;
        QRect activeBar;
        QRect titleLine;
        int titleTop = 0;
        int symbolX = 0;
        int x = 0;     // where the title starts
        int right = 0; // where the title must end, left of the badges
        int middle = 0;
        bool twoLines = false;
        QString title; // shortened to fit
        QRectF grip, trailing, dirty, stash, pin;
    };
    static Geometry geometry(const QStyleOptionViewItem &option, const QModelIndex &index, bool hovered);

private:
    SidebarList *m_list;
};

} // namespace Pelk
