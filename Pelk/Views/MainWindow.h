#pragma once

#include <QMainWindow>

namespace Pelk {

class ActionRegistry;
class AppState;
class FileListView;
class PelkToolbar;
class SheetHost;

// The main window. Its centre shows the file list of the window's active pane (the pane
// container, sidebar and the rest of the layout come later) under the toolbar with the address
// bar; the sheets and the preview layer of the whole window are hosted here once.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    AppState *appState() const { return m_app; }
    FileListView *fileList() const { return m_fileList; }
    SheetHost *sheetHost() const { return m_sheets; }
    PelkToolbar *toolbar() const { return m_toolbar; }
    // The window's commands: menus, the command palette and views take their actions here.
    ActionRegistry *actions() const { return m_actions; }

private:
    void addToolbar();
    void hostSheets();

    AppState *m_app;
    ActionRegistry *m_actions;
    FileListView *m_fileList;
    SheetHost *m_sheets;
    PelkToolbar *m_toolbar = nullptr;
};

} // namespace Pelk
