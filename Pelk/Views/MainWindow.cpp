#include "MainWindow.h"

#include "FileList/FileListController.h"
#include "FileList/FileListView.h"
#include "Git/GitStatusCache.h"
#include "PaneContainerView.h"
#include "Panes/PaneCommands.h"
#include "Panes/PaneView.h"
#include "Sheets/SearchSheet/SearchCommand.h"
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
    m_panes = new PaneContainerView(m_app, this);
    setCentralWidget(m_panes);
    m_sheets = new SheetHost(SheetState::shared(), this, m_panes);
    // A sheet that changed a repository: every shown list reads its git status again.
    connect(m_sheets, &SheetHost::repositorySheetClosed, m_panes, [panes = m_panes] {
        for (PaneView *view : panes->paneViews())
            view->fileList()->controller()->gitCache()->refresh();
    });
    PaneCommands::bindTabCommands(*m_actions, m_app);
    PaneCommands::followActiveList(*m_actions, m_panes);
    SearchCommand::install(this, m_app, *m_sheets, SheetState::shared());
    bindWindowCommands();
    if (PaneView *active = m_panes->activePaneView())
        active->fileList()->setFocus();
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
