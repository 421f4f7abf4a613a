#pragma once

#include <QMainWindow>

namespace Pelk {

class ActionRegistry;
class AppState;
class PaneContainerView;
class PelkToolbar;
class SheetHost;

// The main window. Its centre shows the pane container (one to four panes, each with its tab
// bar, header and file list; the sidebar and the rest of the layout come later) under the
// toolbar with the address bar; the sheets and the preview layer of the whole window are
// hosted here once.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    AppState *appState() const { return m_app; }
    PaneContainerView *paneContainer() const { return m_panes; }
    SheetHost *sheetHost() const { return m_sheets; }
    PelkToolbar *toolbar() const { return m_toolbar; }
    // The window's commands: menus, the command palette and views take their actions here.
    ActionRegistry *actions() const { return m_actions; }

private:
    void addToolbar();
    void hostSheets();

    AppState *m_app;
    ActionRegistry *m_actions;
    PaneContainerView *m_panes;
    SheetHost *m_sheets;
    PelkToolbar *m_toolbar = nullptr;
};

} // namespace Pelk
