#include "MainWindow.h"

#include "FileList/FileListController.h"
#include "FileList/FileListView.h"
#include "Git/GitStatusCache.h"
#include "PaneContainerView.h"
#include "Panes/PaneKeyBindings.h"
#include "Panes/PaneView.h"
#include "Sheets/SheetHost.h"
#include "Sheets/SheetState.h"

#include "Models/AppState/AppState.h"

namespace Pelk {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_app(new AppState(this))
{
    setWindowTitle(QStringLiteral("Pelk"));
    resize(1200, 800);
    setMinimumSize(900, 600);
    m_panes = new PaneContainerView(m_app, this);
    setCentralWidget(m_panes);
    m_sheets = new SheetHost(SheetState::shared(), this, m_panes);
    m_keys = new PaneKeyBindings(m_app, this);
    // A sheet that changed a repository: every shown list reads its git status again.
    connect(m_sheets, &SheetHost::repositorySheetClosed, m_panes, [panes = m_panes] {
        for (PaneView *view : panes->paneViews())
            view->fileList()->controller()->gitCache()->refresh();
    });
    if (PaneView *active = m_panes->activePaneView())
        active->fileList()->setFocus();
}

MainWindow::~MainWindow() = default;

} // namespace Pelk
