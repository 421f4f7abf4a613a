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
// - after a sheet closes: back to the control that opened it, or to the list when that
//   control is gone, hidden or disabled (the window's own fallback would hand the keys to the
//   next control in the chain, such as the strip's next button).
class WindowFocus : public QObject
{
    Q_OBJECT
public:
    WindowFocus(QWidget *window, PaneContainerView *panes);

    // Gives the focus to the active pane's rows now (or to the list's empty state).
    void focusActiveList();
    // focusActiveList() unless a visible control of the window other than the panes has it.
    void focusActiveListIfAdrift();
    // A sheet closed: the keys go back to opener (the window's control that had them when it
    // came), or to the active list when that control can no longer take them. A sheet that sent
    // them to the active list itself (Go to Folder) keeps that.
    void returnFromSheet(QWidget *opener);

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
