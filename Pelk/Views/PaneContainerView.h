#pragma once

#include "Panes/DualPaneSplitter.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QSplitter>

namespace Pelk {

class AppState;
class PaneState;
class PaneView;

// The window's file panes: the first paneCount (1 to 4) panes of the window's state, arranged
// by how many there are: one fills the area; two stand side by side around the divider of
// DualPaneSplitter; three are one full-height pane on the left beside two stacked on the
// right; four form a grid, 1 top left, 2 top right, 3 bottom left, 4 bottom right. With three
// or four, columns keep 280 pixels and panes 160 pixels of height; those dividers start even
// and are not stored.
//
// A pane keeps its view (tabs, list, scroll positions) while it stays shown, whatever the
// arrangement; a pane taken out of the window loses its view and gets a new one when it comes
// back. The arrangement follows the state one turn of the event loop after it changes, so a
// button or a drop that changed it has returned first.
class PaneContainerView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int minimumColumnWidth = 280;
    static constexpr int minimumPaneHeight = 160;

    explicit PaneContainerView(AppState *app, QWidget *parent = nullptr);

    AppState *app() const { return m_app; }
    // The panes shown: the first paneCount (clamped to 1..4) of the state's panes.
    static QList<PaneState *> visiblePanes(const AppState &app);
    // The views of the panes shown, in the state's order.
    QList<PaneView *> paneViews() const;
    PaneView *paneView(const PaneState *pane) const;
    PaneView *activePaneView() const;
    // The two-pane arrangement's splitter, or the three- and four-pane arrangement's columns
    // (null when another arrangement is shown).
    DualPaneSplitter *dualSplitter() const { return m_dual; }
    QSplitter *columns() const { return m_columns; }

    // Brings the arrangement up to date now (it otherwise follows one turn later).
    void rearrange();

Q_SIGNALS:
    void arranged(); // the panes shown, or their places, changed

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleRearrange();
    QWidget *arrange(const QList<PaneView *> &views);
    QSplitter *stacked(PaneView *top, PaneView *bottom);

    AppState *m_app;
    QList<PaneState *> m_shown;
    QHash<const PaneState *, PaneView *> m_views;
    QPointer<QWidget> m_arrangement;
    QPointer<DualPaneSplitter> m_dual;
    QPointer<QSplitter> m_columns;
    bool m_rearrangeScheduled = false;
};

} // namespace Pelk
