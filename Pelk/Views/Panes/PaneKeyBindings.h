#pragma once

#include <QObject>

class QAction;
class QWidget;

namespace Pelk {

class AppState;

// The keys of the tab commands of a window, kept in this one place: "New Tab" opens a tab at
// the active tab's folder in the active pane; "Close Tab" closes the active pane's active tab
// by the ordinary close (a pinned tab stays, and so does a pane's last tab). Their keys are
// the user's bindings of the rebindable commands (Ctrl+T and Ctrl+W by default) and follow
// a rebinding at once.
class PaneKeyBindings : public QObject
{
    Q_OBJECT
public:
    PaneKeyBindings(AppState *app, QWidget *window);

    QAction *newTabAction() const { return m_newTab; }
    QAction *closeTabAction() const { return m_closeTab; }

private:
    void applyShortcuts();

    AppState *m_app;
    QAction *m_newTab;
    QAction *m_closeTab;
};

} // namespace Pelk
