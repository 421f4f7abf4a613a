#pragma once

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QToolButton;

namespace Pelk {

class DraggableTabChip;
class PaneState;
class TabState;

// The strip of tabs at the top of a pane: one chip per tab in the pane's order, then the
// new-tab button, in a row that scrolls sideways (with the wheel, no scroll bar) when the tabs
// overflow. It wires each chip's commands to the pane: a click activates, the close button and
// "Close Tab" close the tab even when pinned (never the pane's last tab), the bulk closes keep
// pinned tabs, "Duplicate Tab" opens the tab's folder in a new tab, the pin toggles. Dragging
// a chip starts a tab drag; where a tab lands is the pane view's concern (chipIndexAt()).
class TabBarView : public QWidget
{
    Q_OBJECT
public:
    explicit TabBarView(PaneState *pane, QWidget *parent = nullptr);

    PaneState *pane() const { return m_pane; }
    const QList<DraggableTabChip *> &chips() const { return m_chips; }
    DraggableTabChip *chipFor(const TabState *tab) const;
    QToolButton *newTabButton() const { return m_newTab; }
    // The position of the chip under pos (in this bar's coordinates), or -1.
    int chipIndexAt(const QPoint &pos) const;
    // Room kept free before the chips, however far they are scrolled (the pane's "ACTIVE"
    // badge stands there).
    void setLeadingInset(int pixels);
    // Where a dragged tab would land: a marker before the chip at index, or after the last
    // chip for the tab count; -1 hides it.
    void setInsertionMarker(int index);
    int insertionMarker() const { return m_insertAt; }
    // The marker's place in this bar's coordinates (empty while it is hidden).
    QRect insertionMarkerRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void fitHeight();
    void showActive();
    void startDrag(DraggableTabChip *chip);
    DraggableTabChip *makeChip(TabState *tab);

    PaneState *m_pane;
    QScrollArea *m_scroll;
    QWidget *m_strip;
    QHBoxLayout *m_row;
    QToolButton *m_newTab;
    QList<DraggableTabChip *> m_chips;
    bool m_dragging = false;
    bool m_rebuildPending = false;
    int m_insertAt = -1;
    QWidget *m_marker = nullptr;
};

} // namespace Pelk
