#include "MainWindow.h"

#include "FileList/FileListController.h"
#include "FileList/FileListView.h"
#include "Git/GitStatusCache.h"
#include "Sheets/SheetHost.h"
#include "Sheets/SheetState.h"

#include "Commands/ActionRegistry.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Preferences/PreferencesStore.h"

namespace Pelk {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_app(new AppState(this))
    , m_actions(new ActionRegistry(this))
{
    setWindowTitle(QStringLiteral("Pelk"));
    resize(1200, 800);
    setMinimumSize(900, 600);
    m_fileList = new FileListView(m_app->activePane(), m_app, this);
    setCentralWidget(m_fileList);
    m_sheets = new SheetHost(SheetState::shared(), this, m_fileList);
    connect(m_sheets, &SheetHost::repositorySheetClosed, m_fileList->controller(),
            [list = m_fileList] { list->controller()->gitCache()->refresh(); });
    m_fileList->bindCommands(*m_actions);
    bindWindowCommands();
    m_fileList->setFocus();
}

void MainWindow::bindWindowCommands()
{
    AppState *app = m_app;
    m_actions->handle(CommandID::goBack, app, [app] { app->activePane()->activeTab()->goBack(); });
    m_actions->handle(CommandID::goForward, app, [app] { app->activePane()->activeTab()->goForward(); });
    m_actions->handle(CommandID::toggleHidden, app, [] {
        PreferencesStore &preferences = PreferencesStore::shared();
        preferences.setShowHiddenFiles(!preferences.showHiddenFiles());
    });
}

MainWindow::~MainWindow() = default;

} // namespace Pelk
