#pragma once

#include <QMainWindow>

namespace Pelk {

class ActionRegistry;
class AppState;
class PaneContainerView;
class SheetHost;

// The main window. Its centre shows the pane container (one to four panes, each with its tab
// bar, header and file list; the toolbar, sidebar and the rest of the layout come later); the
// sheets and the preview layer of the whole window are hosted here once.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    AppState *appState() const { return m_app; }
    PaneContainerView *paneContainer() const { return m_panes; }
    SheetHost *sheetHost() const { return m_sheets; }
    // The window's commands: menus, the command palette and views take their actions here.
    ActionRegistry *actions() const { return m_actions; }

private:
    void bindWindowCommands();

    AppState *m_app;
    ActionRegistry *m_actions;
    PaneContainerView *m_panes;
    SheetHost *m_sheets;
};

} // namespace Pelk
