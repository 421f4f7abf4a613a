#pragma once

#include "Shell/ShellCommands.h"

#include <QMainWindow>

class QSplitter;
class QTimer;

namespace Pelk {

class ActionRegistry;
class AppState;
class PaneContainerView;
class PelkToolbar;
class SheetHost;
class SheetState;
class TerminalArea;
class WindowFocus;
class WindowSlot;
class WorkArea;

// A main window over a window model of its own (its panes, tabs, selection). Left, the sidebar column (220 to 360 pixels);
// right, the detail column under the toolbar: the work area (the panes, the inspector column,
// the command palette layer) with the queue strip below it, the terminal area while it is
// shown, and the terminal toggle bar at the bottom. Each window has its own sheet state and
// sheet host; the menu bar is made of the window's registered commands.
//
// The sidebar, inspector, queue strip, terminal panel and toggle are slots: their owners drop
// their views in with the setters below; until then an honest placeholder stands there. The
// command palette is made anew at each opening (CommandPaletteView::install).
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1200;
    static constexpr int defaultHeight = 800;
    static constexpr int minimumWidth = 900;
    static constexpr int minimumHeight = 600;
    static constexpr int sidebarMinimumWidth = 220;
    static constexpr int sidebarIdealWidth = 260;
    static constexpr int sidebarMaximumWidth = 360;

    explicit MainWindow(AppState *app, const ShellHooks &hooks = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    AppState *appState() const { return m_app; }
    SheetState *sheetState() const { return m_sheetState; }
    PaneContainerView *paneContainer() const { return m_panes; }
    SheetHost *sheetHost() const { return m_sheets; }
    PelkToolbar *toolbar() const { return m_toolbar; }
    // The window's commands: menus, the command palette and views take their actions here.
    ActionRegistry *actions() const { return m_actions; }

    WorkArea *workArea() const { return m_workArea; }
    TerminalArea *terminalArea() const { return m_terminal; }
    QSplitter *columns() const { return m_columns; }
    WindowSlot *sidebarSlot() const { return m_sidebar; }
    WindowSlot *queueStripSlot() const { return m_queueStrip; }
    WindowSlot *inspectorSlot() const;
    WindowSlot *terminalToggleSlot() const { return m_terminalToggle; }

    void setQueueStrip(QWidget *view);
    void setTerminalPanel(QWidget *view);
    void toggleSidebar();

Q_SIGNALS:
    // The window became the active one (writers outside windows now address it).
    void activated();

public:
    // How long the window's size has to hold before it is stored: a maximise reports its
    // new size and its new state in either order, and only a size of the normal window is
    // kept.
    static constexpr int sizeSettleMs = 250;
    // What a main window is titled when its active tab shows folder.
    static QString titleFor(const QString &folder);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void addToolbar();
    void buildLayout();
    QWidget *sidebarColumn();
    void followTerminal();
    void hostSheets();
    void confirmEmptyTrash(int itemCount);
    void showStoreNotices();
    void takeUpFrame();
    void storeSize();
    void followActiveFolder();

    AppState *m_app;
    SheetState *m_sheetState;
    ActionRegistry *m_actions;
    PaneContainerView *m_panes;
    SheetHost *m_sheets;
    PelkToolbar *m_toolbar = nullptr;
    QSplitter *m_columns = nullptr;
    WindowSlot *m_sidebar = nullptr;
    WorkArea *m_workArea = nullptr;
    WindowSlot *m_queueStrip = nullptr;
    TerminalArea *m_terminal = nullptr;
    WindowSlot *m_terminalToggle = nullptr;
    WindowFocus *m_focus = nullptr;
    QTimer *m_sizeSettle = nullptr;
};

} // namespace Pelk
