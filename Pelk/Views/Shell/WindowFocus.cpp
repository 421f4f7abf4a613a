#include "WindowFocus.h"

#include "Models/AppState/AppState.h"
#include "Views/FileList/FileListView.h"
#include "Views/PaneContainerView.h"
#include "Views/Panes/PaneView.h"

#include <QEvent>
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

bool WindowFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show))
        focusActiveListIfAdrift();
    return QObject::eventFilter(watched, event);
}

} // namespace Pelk
