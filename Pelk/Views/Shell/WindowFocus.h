#pragma once

#include <QObject>

class QWidget;

namespace Pelk {

class PaneContainerView;

// Where the keyboard goes in a main window when no control the user chose holds it: to the
// active pane's list, whose current row shows a focus ring. So the arrows work at once:
// - when the window first shows or comes back with nothing focused,
// - after the active pane changes by a command (Focus Next Pane), unless the focus already
//   went into that pane (a click or Tab there),
// - after the panes are arranged anew (a pane-count change takes the focused list out of its
//   splitter),
// - after a navigation typed into the address bar or chosen in Go to Folder,
// - after a sheet closes and the control that had the focus is gone or hidden.
class WindowFocus : public QObject
{
    Q_OBJECT
public:
    WindowFocus(QWidget *window, PaneContainerView *panes);

    // Gives the focus to the active pane's rows now (or to the list's empty state).
    void focusActiveList();
    // focusActiveList() unless a visible control of the window other than the panes has it.
    void focusActiveListIfAdrift();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followActivePane();
    bool focusIsInActivePane() const;

    QWidget *m_window;
    PaneContainerView *m_panes;
    bool m_focusAfterArranging = false;
};

} // namespace Pelk
