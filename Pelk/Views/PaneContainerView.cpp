/*
 * Keeps one PaneView for each shown PaneState and rebuilds the layout around those views when the
 * state changes. Signals from AppState go through scheduleRearrange, which folds a burst of them
 * into one call of rearrange; that call drops and creates views, and arrange and stacked then
 * build the splitters. m_shown remembers the order last laid out and m_views owns the pairing of
 * state and view, so the lookups answer for the last arrangement, not for a change still waiting.
 */
#include "PaneContainerView.h"

#include "Panes/DualPaneSplitter.h"
#include "Panes/PaneView.h"
#include "FileList/FileListView.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"

#include <QApplication>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace Pelk {

namespace {
// Equal weights: a splitter shares its space in proportion to the sizes it is given.
constexpr int evenShare = 1 << 16;
} // namespace

PaneContainerView::PaneContainerView(AppState *app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(m_app, &AppState::panesChanged, this, &PaneContainerView::scheduleRearrange);
    connect(m_app, &AppState::paneCountChanged, this, &PaneContainerView::scheduleRearrange);
    // One watch for every pane: a press anywhere inside a pane, or the keyboard entering it,
    // makes it active, and no child has to pass its clicks on.
    qApp->installEventFilter(this);
    // Built at once rather than scheduled, so the lookups work as soon as the constructor returns.
    // The arranged signal of this first run comes before anyone can connect to it.
    rearrange();
}

bool PaneContainerView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The filter sits on the application and sees events of plain objects too, so the widget check
    // is what makes the cast below valid.
    if ((type == QEvent::MouseButtonPress || type == QEvent::FocusIn) && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        for (PaneView *view : std::as_const(m_views)) {
            if (view == widget || view->isAncestorOf(widget)) {
                view->activateFor(widget, event);
                break;
            }
        }
    }
    // The event is observed, not consumed: the press or focus change still reaches its target.
    return QWidget::eventFilter(watched, event);
}

QList<PaneState *> PaneContainerView::visiblePanes(const AppState &app)
{
    const int count = std::clamp(app.paneCount(), 1, 4);
    // mid stops at the end of the list, so a count of 4 with three panes gives three, and no panes
    // give an empty list.
    return app.panes().mid(0, count);
}

QList<PaneView *> PaneContainerView::paneViews() const
{
    QList<PaneView *> views;
    for (const PaneState *pane : m_shown)
        views.push_back(m_views.value(pane));
    return views;
}

PaneView *PaneContainerView::paneView(const PaneState *pane) const
{
    return m_views.value(pane);
}

PaneView *PaneContainerView::activePaneView() const
{
    // Null while the active pane has no view, for example between a state change and the rearrange
    // that follows it.
    return m_views.value(m_app->activePane());
}

void PaneContainerView::scheduleRearrange()
{
    if (m_rearrangeScheduled)
        return;
    m_rearrangeScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // A direct call of rearrange clears the flag, which turns a timer still pending into a
        // no-op.
        if (m_rearrangeScheduled)
            rearrange();
    });
}

void PaneContainerView::rearrange()
{
    m_rearrangeScheduled = false;
    const QList<PaneState *> shown = visiblePanes(*m_app);
    // The comparison includes order, so swapping two panes rebuilds the layout while a repeated
    // signal costs nothing.
    if (shown == m_shown && m_arrangement)
        return;
    // Moving a pane into another splitter takes the keyboard from it: it is given back below.
    const QWidget *focused = QApplication::focusWidget();
    const bool focusWasHere = focused && (focused == this || isAncestorOf(focused));
    // Views of panes no longer shown go; the others are kept and only placed anew.
    for (auto it = m_views.begin(); it != m_views.end();) {
        if (!shown.contains(it.key())) {
            // Deletion waits for the event loop, so the view is hidden now to keep it off the
            // screen until then.
            it.value()->hide();
            it.value()->deleteLater();
            it = m_views.erase(it);
        } else {
            ++it;
        }
    }
    QList<PaneView *> views;
    for (PaneState *pane : shown) {
        // A reference into the hash: a pane seen for the first time gets a null entry, which the
        // assignment below fills in place.
        PaneView *&view = m_views[pane];
        if (!view)
            view = new PaneView(pane, m_app, this);
        views.push_back(view);
    }
    m_shown = shown;
    // The panes leave the old arrangement before it goes.
    for (PaneView *view : std::as_const(views))
        view->setParent(this);
    if (m_arrangement) {
        layout()->removeWidget(m_arrangement);
        // With one pane the arrangement is the PaneView itself, which m_views may still hold; only
        // splitters are thrown away here.
        if (!qobject_cast<PaneView *>(m_arrangement)) {
            m_arrangement->hide();
            m_arrangement->deleteLater();
        }
    }
    // The old splitters live on until their deferred deletion, so these pointers would not become
    // null by themselves in time.
    m_dual = nullptr;
    m_columns = nullptr;
    m_arrangement = arrange(views);
    if (m_arrangement) {
        layout()->addWidget(m_arrangement);
        m_arrangement->show();
    }
    // setParent hides a widget, so each view that was moved has to be shown again.
    for (PaneView *view : std::as_const(views))
        view->show();
    if (focusWasHere) {
        if (PaneView *active = activePaneView())
            active->fileList()->focusRows();
    }
    // Comes last, when views, places and focus are settled, so listeners can call activePaneView.
    Q_EMIT arranged();
}

QSplitter *PaneContainerView::stacked(PaneView *top, PaneView *bottom)
{
    auto *column = new QSplitter(Qt::Vertical);
    column->setChildrenCollapsible(false);
    column->setMinimumWidth(minimumColumnWidth);
    for (PaneView *view : {top, bottom}) {
        view->setMinimumSize(0, minimumPaneHeight);
        column->addWidget(view);
    }
    column->setStretchFactor(0, 1);
    column->setStretchFactor(1, 1);
    column->setSizes({evenShare, evenShare});
    return column;
}

QWidget *PaneContainerView::arrange(const QList<PaneView *> &views)
{
    // Kept views still carry minimums from the previous arrangement: going from four panes to two
    // would otherwise leave the 160-pixel height in force.
    for (PaneView *view : views)
        view->setMinimumSize(0, 0);
    switch (views.size()) {
    case 0:
        return nullptr;
    case 1:
        return views.at(0);
    case 2: {
        auto *dual = new DualPaneSplitter;
        dual->setPanes(views.at(0), views.at(1));
        m_dual = dual;
        return dual;
    }
    // visiblePanes caps the list at four, so what remains is three or four.
    default:
        break;
    }
    auto *columns = new QSplitter(Qt::Horizontal);
    columns->setChildrenCollapsible(false);
    if (views.size() == 3) {
        views.at(0)->setMinimumWidth(minimumColumnWidth);
        views.at(0)->setMinimumHeight(minimumPaneHeight);
        columns->addWidget(views.at(0));
        columns->addWidget(stacked(views.at(1), views.at(2)));
    } else {
        // The views are numbered row by row but the splitter is filled column by column, hence
        // indexes 0 and 2 on the left, 1 and 3 on the right.
        columns->addWidget(stacked(views.at(0), views.at(2)));
        columns->addWidget(stacked(views.at(1), views.at(3)));
    }
    columns->setStretchFactor(0, 1);
    columns->setStretchFactor(1, 1);
    columns->setSizes({evenShare, evenShare});
    m_columns = columns;
    return columns;
}

} // namespace Pelk
