#include "MainWindow.h"

#include "FileList/FileListController.h"
#include "FileList/FileListView.h"
#include "Git/GitStatusCache.h"
#include "Sheets/SearchSheet/SearchCommand.h"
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
    m_fileList = new FileListView(m_app->activePane(), m_app, this);
    setCentralWidget(m_fileList);
    m_sheets = new SheetHost(SheetState::shared(), this, m_fileList);
    connect(m_sheets, &SheetHost::repositorySheetClosed, m_fileList->controller(),
            [list = m_fileList] { list->controller()->gitCache()->refresh(); });
    SearchCommand::install(this, m_app, *m_sheets, SheetState::shared());
    m_fileList->setFocus();
}

MainWindow::~MainWindow() = default;

} // namespace Pelk
