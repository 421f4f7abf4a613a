#include "MainWindow.h"

#include "Commands/ActionRegistry.h"
#include "Commands/WindowCommandBindings.h"
#include "FileList/FileListController.h"
#include "FileList/FileListView.h"
#include "Git/GitStatusCache.h"
#include "GoToFolder/GoToFolderSheet.h"
#include "PaneContainerView.h"
#include "Panes/PaneCommands.h"
#include "Panes/PaneView.h"
#include "Sheets/FileOperations/FileOperationSheets.h"
#include "Sheets/SearchSheet/SearchCommand.h"
#include "Sheets/SheetHost.h"
#include "Sheets/SheetState.h"
#include "ToolbarContent/PelkToolbar.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"

#include <QAction>
#include <QToolBar>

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
    // Back, forward, hidden files and the rest of the window's navigation and view commands.
    WindowCommandBindings::bind(*m_actions, *m_app, SheetState::shared());
    addToolbar();
    hostSheets();
    if (PaneView *active = m_panes->activePaneView())
        active->fileList()->setFocus();
}

MainWindow::~MainWindow() = default;

// Until the window's full layout exists, the toolbar sits in a fixed bar above the centre.
void MainWindow::addToolbar()
{
    auto *bar = new QToolBar(QStringLiteral("Toolbar"), this);
    bar->setObjectName(QStringLiteral("mainToolbar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->toggleViewAction()->setVisible(false);
    bar->setContentsMargins(0, 0, 0, 0);
    m_toolbar = new PelkToolbar(m_app, m_actions, bar);
    m_toolbar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(m_toolbar);
    addToolBar(Qt::TopToolBarArea, bar);
}

void MainWindow::hostSheets()
{
    AppState *app = m_app;
    m_sheets->setFactory(QStringLiteral("isGoToFolderPresented"), [app](const QVariant &, QWidget *window) -> QDialog * {
        return new GoToFolderSheet(
            [app](const QUrl &url) {
                app->activePane()->activeTab()->navigate(url);
                app->persistPanePaths();
            },
            window);
    });
    FileOperationSheets::install(*m_sheets, *m_app, SheetState::shared(), [panes = m_panes](const QUrl &url) {
        if (PaneView *active = panes->activePaneView())
            active->fileList()->controller()->selectWhenListed(url);
    });
}

} // namespace Pelk
