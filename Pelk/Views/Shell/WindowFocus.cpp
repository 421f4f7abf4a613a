#include "WindowFocus.h"

#include "Models/AppState/AppState.h"
#include "Views/Commands/KeyRouter.h"
#include "Views/FileList/FileListView.h"
#include "Views/PaneContainerView.h"
#include "Views/Panes/PaneView.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace Pelk {

WindowFocus::WindowFocus(QWidget *window, PaneContainerView *panes)
    : QObject(window)
    , m_window(window)
    , m_panes(panes)
{
    window->installEventFilter(this);
    connect(panes->app(), &AppState::activePaneIDChanged, this, &WindowFocus::followActivePane);
    connect(panes, &PaneContainerView::arranged, this, [this] {
        if (std::exchange(m_focusAfterArranging, false))
            focusActiveList();
        else
            focusActiveListIfAdrift();
    });
    connect(qApp, &QApplication::focusChanged, this, &WindowFocus::noteFocus);
}

void WindowFocus::focusActiveList()
{
    PaneView *active = m_panes->activePaneView();
    if (!active) {
        m_focusAfterArranging = true; // its view is made with the next arrangement
        return;
    }
    active->fileList()->focusRows();
}

bool WindowFocus::focusIsInActivePane() const
{
    const PaneView *active = m_panes->activePaneView();
    const QWidget *focused = m_window->focusWidget();
    return active && focused && (focused == active || active->isAncestorOf(focused));
}

void WindowFocus::focusActiveListIfAdrift()
{
    const QWidget *focused = m_window->focusWidget();
    const bool adrift = !focused || !focused->isVisible()
                        || ((focused == m_panes || m_panes->isAncestorOf(focused)) && !focusIsInActivePane());
    if (adrift)
        focusActiveList();
}

// A command moved the active pane: the keys follow it, unless the focus already went there
// (a click or Tab into that pane made it active) or is in a control outside the panes.
void WindowFocus::followActivePane()
{
    if (focusIsInActivePane())
        return;
    const QWidget *focused = m_window->focusWidget();
    if (!focused || !focused->isVisible() || focused == m_panes || m_panes->isAncestorOf(focused))
        focusActiveList();
}

void WindowFocus::returnFromSheet(QWidget *opener)
{
    if (opener && opener->window() != m_window)
        return;
    QWidget *focused = m_window->focusWidget();
    if (opener && focused == opener && opener->isVisible() && opener->isEnabled())
        return;
    const PaneView *active = m_panes->activePaneView();
    const QWidget *rows = active ? active->fileList()->currentBody() : nullptr;
    if (focused && focused != opener && rows && (focused == rows || rows->isAncestorOf(focused)))
        return; // the sheet sent the keys to the list (Go to Folder)
    if (opener && opener->isVisible() && opener->isEnabled() && opener->focusPolicy() != Qt::NoFocus)
        opener->setFocus(Qt::OtherFocusReason);
    else
        focusActiveList();
}

void WindowFocus::addPanel(QWidget *panel)
{
    if (!panel || m_panels.contains(panel))
        return;
    if (m_panels.isEmpty()) // a hide anywhere inside a panel, before Qt moves the keys on
        KeyRouter::shared().watchHides(this, [this](QWidget *hidden) { partHiding(hidden); });
    m_panels.append(panel);
}

QWidget *WindowFocus::panelHolding(const QWidget *widget) const
{
    if (!widget)
        return nullptr;
    for (const QPointer<QWidget> &panel : m_panels) {
        if (panel && (panel == widget || panel->isAncestorOf(widget)))
            return panel;
    }
    return nullptr;
}

void WindowFocus::noteFocus(QWidget *old, QWidget *now)
{
    if (QWidget *panel = panelHolding(now)) {
        if (!old || old->window() != m_window || !panelHolding(old) || panelHolding(old) != panel)
            m_cameFrom[panel] = old && old->window() == m_window ? old : nullptr;
        return;
    }
    // The control that had the keys inside a panel went without hiding first (deleted): once
    // it is gone, the keys go back as they do when a part hides.
    if (!now && old && m_window->isVisible()) {
        if (QWidget *panel = panelHolding(old)) {
            QTimer::singleShot(0, this, [this, held = QPointer<QWidget>(panel)] {
                if (held && !QApplication::focusWidget() && m_window->isActiveWindow())
                    leavePanel(held);
            });
        }
    }
}

bool WindowFocus::canTakeKeysBack(const QWidget *control, const QWidget *panel) const
{
    if (!control || control->window() != m_window || !control->isVisible() || !control->isEnabled()
        || control->focusPolicy() == Qt::NoFocus || panel == control || panel->isAncestorOf(control))
        return false;
    const PaneView *active = m_panes->activePaneView();
    const bool inPanes = control == m_panes || m_panes->isAncestorOf(control);
    return !inPanes || (active && active->isAncestorOf(control));
}

void WindowFocus::leavePanel(QWidget *panel)
{
    QWidget *back = m_cameFrom.value(panel);
    if (canTakeKeysBack(back, panel))
        back->setFocus(Qt::OtherFocusReason);
    else
        focusActiveList();
}

bool WindowFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show))
        focusActiveListIfAdrift();
    return QObject::eventFilter(watched, event);
}

// The panel, what holds it, or one of its own parts (a slot's view, the terminal's body when it
// is minimised) hides with the keys: they go back where they came from. A part further inside
// (the terminal's search row, a tab's rename field) hands them on within the panel itself, but
// Qt would first pass them to the next control of the window's chain, outside the panel (a
// pane's "+"), and the panel would then take that control for the one they came from: they
// stay inside meanwhile.
void WindowFocus::partHiding(QWidget *hidden)
{
    const QWidget *focused = QApplication::focusWidget();
    if (!m_window->isVisible() || !focused || focused->window() != m_window)
        return;
    QWidget *panel = panelHolding(focused);
    if (!panel || !(hidden == focused || hidden->isAncestorOf(focused)))
        return;
    if (hidden == panel || hidden->isAncestorOf(panel) || hidden->parentWidget() == panel)
        leavePanel(panel);
    else if (QWidget *inside = nextInside(panel, hidden))
        inside->setFocus(Qt::OtherFocusReason);
    else
        leavePanel(panel);
}

// The control after the focused one in the window's chain that stays on screen inside the panel.
QWidget *WindowFocus::nextInside(QWidget *panel, const QWidget *hidden) const
{
    QWidget *focused = QApplication::focusWidget();
    for (QWidget *w = focused->nextInFocusChain(); w && w != focused; w = w->nextInFocusChain()) {
        if (panel->isAncestorOf(w) && w != hidden && !hidden->isAncestorOf(w) && w->isVisible() && w->isEnabled()
            && (w->focusPolicy() & Qt::TabFocus))
            return w;
    }
    return nullptr;
}

} // namespace Pelk
