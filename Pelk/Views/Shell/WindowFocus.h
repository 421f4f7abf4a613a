#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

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
//   next control in the chain, such as the strip's next button),
// - when a panel that took the keys hides, or the part of it that has them does (the
//   terminal's last tab closes): back to the control they came from when they entered it, or
//   to the list when that control can no longer take them. Qt alone would hand them to the
//   next control in the chain (a pane's "+"), where the next key meant for the panel presses
//   it, or a word-deleting chord trashes the selected files,
// - when a part inside a panel hides with the keys (the terminal's search row as the search
//   ends): they stay inside the panel, which hands them on itself.
// The hides come from the application's key router (KeyRouter), before Qt moves the keys on.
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
    // A panel of the window that takes the keys (the terminal, the inspector, the sidebar, the
    // queue strip): they go back where they came from when it, or its part that has them,
    // hides.
    void addPanel(QWidget *panel);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followActivePane();
    bool focusIsInActivePane() const;
    QWidget *panelHolding(const QWidget *widget) const;
    void noteFocus(QWidget *old, QWidget *now);
    void leavePanel(QWidget *panel);
    void partHiding(QWidget *hidden);
    QWidget *nextInside(QWidget *panel, const QWidget *hidden) const;
    bool canTakeKeysBack(const QWidget *control, const QWidget *panel) const;

    QWidget *m_window;
    PaneContainerView *m_panes;
    bool m_focusAfterArranging = false;
    QList<QPointer<QWidget>> m_panels;
    // For each panel, the control the keys came from as they entered it.
    QHash<const QWidget *, QPointer<QWidget>> m_cameFrom;
};

} // namespace Pelk
