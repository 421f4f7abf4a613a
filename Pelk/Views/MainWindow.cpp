#include "MainWindow.h"

#include "AddressBarView/AddressBarView.h"
#include "ClipboardHistorySheet/ClipboardHistorySheet.h"
#include "CommandPalette/CommandPaletteView.h"
#include "Commands/ActionRegistry.h"
#include "Commands/TextFieldKeys.h"
#include "Commands/WindowCommandBindings.h"
#include "DesignSystem/ScreenFit.h"
#include "FileList/FileListController.h"
#include "FileList/FileListView.h"
#include "Git/BlameSheetWrapper.h"
#include "Git/BranchPicker.h"
#include "Git/DiffSheet.h"
#include "GetInfo/GetInfoSheet.h"
#include "Models/Git/GitStatusCache.h"
#include "Git/HistoryView.h"
#include "Git/StagingView.h"
#include "Git/StashSheet.h"
#include "GoToFolder/GoToFolderSheet.h"
#include "Inspector/InspectorView.h"
#include "PaneContainerView.h"
#include "Queue/QueueStrip.h"
#include "Queue/QueueViews.h"
#include "Panes/PaneCommands.h"
#include "Panes/PaneView.h"
#include "Shell/MainMenu.h"
#include "Snippets/SnippetsSheet.h"
#include "Terminal/TerminalPanel.h"
#include "Terminal/TerminalToggleBar.h"
#include "Shell/TerminalArea.h"
#include "Shell/WindowAppearance.h"
#include "Shell/WindowFocus.h"
#include "Shell/WindowSlot.h"
#include "Shell/WorkArea.h"
#include "Sidebar/SidebarView.h"
#include "Sheets/AddConnectionSheet/AddConnectionSheet.h"
#include "Sheets/CommitSheet/CommitSheet.h"
#include "Sheets/FileOperations/FileOperationSheets.h"
#include "Sheets/SearchSheet/SearchCommand.h"
#include "Sheets/SheetHost.h"
#include "Sheets/SheetWindows.h"
#include "Models/AppState/SheetState.h"
#include "ToolbarContent/ActiveTabTracker.h"
#include "ToolbarContent/PelkToolbar.h"
#include "Workspaces/WorkspaceSheets.h"
#include "TrashHistory/TrashHistorySheet.h"

#include "AppServices.h"
#include "Models/Repositories/RepoDiscovery.h"
#include "Models/Sidebar/FavoritesStore.h"
#include "Search/SmartFolderStore.h"
#include "Models/AppState/AppState.h"
#include "Models/AppState/WindowItemActions.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Connections/ConnectionStore.h"
#include "Platform/UserDefaults.h"
#include "Models/TrashLog/TrashLog.h"
#include "Platform/StoreNotices.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace Pelk {

MainWindow::MainWindow(AppState *app, const ShellHooks &hooks, QWidget *parent)
    : QMainWindow(parent)
    , m_app(app)
    , m_sheetState(new SheetState(AppServices::current().sheets(), this))
    , m_actions(new ActionRegistry(this))
{
    setWindowTitle(QStringLiteral("Pelk"));
    setMinimumSize(minimumWidth, minimumHeight);
    takeUpFrame();
    SheetWindows::attachTo(this, *m_sheetState);
    // A new window is the one outside writers address until another becomes active.
    AppServices::current().setActiveWindowSheets(m_sheetState);
    WindowAppearance::follow(this);
    ScreenFit::install(); // this window, its sheets and alerts open inside their screen
    m_panes = new PaneContainerView(m_app, this);
    buildLayout();
    m_sheets = new SheetHost(*m_sheetState, this, m_panes);
    // A sheet that changed a repository: every shown list reads its git status again.
    connect(m_sheets, &SheetHost::repositorySheetClosed, m_panes, [panes = m_panes] {
        for (PaneView *view : panes->paneViews())
            view->fileList()->controller()->gitCache()->refresh();
    });
    PaneCommands::bindTabCommands(*m_actions, m_app);
    PaneCommands::followActiveList(*m_actions, m_panes);
    SearchCommand::install(this, m_app, *m_sheets, *m_sheetState);
    // Back, forward, hidden files and the rest of the window's navigation and view commands.
    WindowCommandBindings::bind(*m_actions, *m_app, *m_sheetState);
    ShellCommands::bind(*m_actions, *m_app, *m_sheetState, this, hooks);
    m_actions->handle(CommandID::toggleSidebar, this, [this] { toggleSidebar(); });
    addToolbar();
    MainMenu::build(this, *m_actions);
    hostSheets();
    connect(m_app, &AppState::emptyTrashConfirmationNeeded, this, &MainWindow::confirmEmptyTrash);
    showStoreNotices();
    setQueueStrip(QueueViews::install(this, *m_app, *m_sheets, *m_actions));
    TerminalPanel::install(*this);
    CommandPaletteView::install(*this);
    InspectorView::install(*this);
    // Keys typed into a text field are the field's, never a window command's; Tab reaches
    // every control (tab chips, column titles), not only those a click focuses too.
    TextFieldKeys::install(QCoreApplication::instance());
    QGuiApplication::styleHints()->setTabFocusBehavior(Qt::TabFocusAllControls);
    m_focus = new WindowFocus(this, m_panes);
    for (QWidget *panel : {static_cast<QWidget *>(m_sidebar), static_cast<QWidget *>(inspectorSlot()), m_terminal->panel(),
                           static_cast<QWidget *>(m_queueStrip)})
        m_focus->addPanel(panel);
    connect(m_sheets, &SheetHost::sheetClosed, m_focus, &WindowFocus::returnFromSheet);
    connect(m_toolbar->addressBar(), &AddressBarView::editingEnded, m_focus, &WindowFocus::focusActiveList);
    m_focus->focusActiveList();
    // The title names the folder the window shows, so the windows (and the Window menu's
    // entries for them) tell apart.
    auto *shown = new ActiveTabTracker(m_app, this);
    connect(shown, &ActiveTabTracker::activeTabChanged, this, &MainWindow::followActiveFolder);
    connect(shown, &ActiveTabTracker::locationChanged, this, &MainWindow::followActiveFolder);
    followActiveFolder();
}

MainWindow::~MainWindow() = default;

// What a store could not keep (a file it could not read and set aside, settings it could not
// save) is said where the window says what failed, as a failed favourites write is; what was
// posted before this window was there is said once it has come up.
void MainWindow::showStoreNotices()
{
    StoreNotices *notices = StoreNotices::current();
    if (!notices)
        return;
    // Held by the window, not its window state (which outlives a closed window): with no window
    // open, a notice waits for the next one.
    QPointer<AppState> app(m_app);
    connect(notices, &StoreNotices::posted, this, [app](const QString &message) {
        if (app)
            Q_EMIT app->actionFailed(message);
    });
    const QStringList earlier = notices->takeUnshown();
    if (earlier.isEmpty())
        return;
    QMetaObject::invokeMethod(
        this,
        [app, text = earlier.join(QLatin1Char(' '))] {
            if (app)
                Q_EMIT app->actionFailed(text);
        },
        Qt::QueuedConnection);
}

QString MainWindow::titleFor(const QString &folder)
{
    return folder.isEmpty() ? QStringLiteral("Pelk") : folder + QStringLiteral(" \u2014 Pelk");
}

void MainWindow::followActiveFolder()
{
    const TabState *tab = m_app->activePane()->activeTab();
    setWindowTitle(titleFor(tab ? tab->title() : QString()));
}

// The window opens at its model's size (the stored one for the first window of a run), and
// maximised when it was; the window manager keeps it on a smaller screen.
void MainWindow::takeUpFrame()
{
    m_sizeSettle = new QTimer(this);
    m_sizeSettle->setSingleShot(true);
    m_sizeSettle->setInterval(sizeSettleMs);
    connect(m_sizeSettle, &QTimer::timeout, this, &MainWindow::storeSize);
    const QSize size = m_app->windowSize().isValid() ? m_app->windowSize() : QSize(defaultWidth, defaultHeight);
    resize(size.expandedTo(QSize(minimumWidth, minimumHeight)));
    if (m_app->windowMaximized())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::storeSize()
{
    if (isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        m_app->setWindowSize(size());
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    m_sizeSettle->start();
}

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

void MainWindow::buildLayout()
{
    m_columns = new QSplitter(Qt::Horizontal, this);
    m_columns->setObjectName(QStringLiteral("mainColumns"));
    m_columns->setChildrenCollapsible(false);
    m_sidebar = new WindowSlot(QStringLiteral("sidebarSlot"), sidebarColumn(), m_columns);
    m_sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_sidebar->setMaximumWidth(sidebarMaximumWidth);

    auto *detail = new QWidget(m_columns);
    detail->setObjectName(QStringLiteral("detailColumn"));
    auto *stack = new QVBoxLayout(detail);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_workArea = new WorkArea(m_app, m_panes, detail);
    m_queueStrip = new WindowSlot(QStringLiteral("queueStripSlot"), nullptr, detail);
    m_terminal = new TerminalArea(detail);
    m_terminalToggle = new WindowSlot(QStringLiteral("terminalToggleSlot"), new TerminalToggleBar(*m_sheetState), detail);
    stack->addWidget(m_workArea, 1);
    stack->addWidget(m_queueStrip);
    stack->addWidget(m_terminal);
    stack->addWidget(m_terminalToggle);

    m_columns->addWidget(m_sidebar);
    m_columns->addWidget(detail);
    m_columns->setStretchFactor(0, 0);
    m_columns->setStretchFactor(1, 1);
    m_columns->setSizes({sidebarIdealWidth, defaultWidth - sidebarIdealWidth});
    setCentralWidget(m_columns);

    connect(m_sheetState, &SheetState::terminalVisibleChanged, this, &MainWindow::followTerminal);
    UserDefaults &defaults = UserDefaults::standard();
    defaults.observe(TerminalArea::maximizedKey(), this, [this] { followTerminal(); });
    followTerminal();
}

QWidget *MainWindow::sidebarColumn()
{
    AppServices &services = AppServices::current();
    return new SidebarView(m_app, *m_sheetState,
                           {services.favorites(), services.repoDiscovery(), services.connections(), SmartFolderStore::shared()});
}

// The work area and the queue strip make way for a maximised terminal.
void MainWindow::followTerminal()
{
    const bool shown = m_sheetState->terminalVisible();
    const bool maximized = shown && TerminalArea::isMaximized();
    // Hidden while it has the keyboard, it gives it back where it came from (WindowFocus).
    m_terminal->setVisible(shown);
    m_workArea->setVisible(!maximized);
    m_queueStrip->setVisible(!maximized);
    QLayout *stack = m_terminal->parentWidget()->layout();
    static_cast<QVBoxLayout *>(stack)->setStretchFactor(m_terminal, maximized ? 1 : 0);
    m_terminal->relayout();
}

// The sidebar column comes and goes; keys that were in it go back where they came from
// (WindowFocus).
void MainWindow::toggleSidebar()
{
    m_sidebar->setHidden(!m_sidebar->isHidden());
}

WindowSlot *MainWindow::inspectorSlot() const
{
    return m_workArea->inspectorSlot();
}

void MainWindow::setQueueStrip(QWidget *view)
{
    m_queueStrip->setContent(view);
}

void MainWindow::setTerminalPanel(QWidget *view)
{
    m_terminal->setPanel(view);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Minimised keeps what it was; full screen is no maximised window to come back to.
    if (event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized))
        m_app->setWindowMaximized(windowState().testFlag(Qt::WindowMaximized) && !windowState().testFlag(Qt::WindowFullScreen));
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        AppServices::current().setActiveWindowSheets(m_sheetState);
        Q_EMIT activated();
    }
}

void MainWindow::hostSheets()
{
    AppState *app = m_app;
    m_sheets->setFactory(QStringLiteral("isGoToFolderPresented"), [this, app](const QVariant &, QWidget *window) -> QDialog * {
        QPointer<WindowFocus> focus(m_focus);
        return new GoToFolderSheet(
            [app, focus](const QUrl &url) {
                app->activePane()->activeTab()->navigate(url);
                app->persistPanePaths();
                if (focus)
                    focus->focusActiveList(); // taken up as the sheet gives the window back
            },
            window);
    });
    WorkspaceSheets::install(*m_sheets, *m_app);
    FileOperationSheets::install(*m_sheets, *m_app, *m_sheetState, [panes = m_panes](const QUrl &url) {
        if (PaneView *active = panes->activePaneView())
            active->fileList()->controller()->selectWhenListed(url);
    });
    DiffSheet::install(*m_sheets, *m_sheetState);
    GetInfoSheet::install(*m_sheets);
    HistoryView::install(*m_sheets);
    BlameSheetWrapper::install(*m_sheets);
    StagingView::install(*m_sheets);
    CommitSheet::install(*m_sheets);
    StashSheet::install(*m_sheets);
    BranchPicker::install(*m_sheets);
    m_sheets->setFactory(QStringLiteral("isTrashHistoryPresented"), [](const QVariant &, QWidget *window) -> QDialog * {
        return new TrashHistorySheet(TrashLog::shared(), window);
    });
    ClipboardHistorySheet::install(*m_sheets);
    SnippetsSheet::install(*m_sheets);
    AddConnectionSheet::install(*m_sheets);
}

// Nothing is deleted before the user says so. The window whose model counted asks, also when
// another window became active while it counted.
void MainWindow::confirmEmptyTrash(int itemCount)
{
    auto *ask = new QMessageBox(QMessageBox::Warning, QStringLiteral("Empty Trash"), WindowItemActions::emptyTrashPrompt(itemCount),
                                QMessageBox::Cancel, this);
    ask->setObjectName(QStringLiteral("emptyTrashConfirmation"));
    ask->setTextFormat(Qt::PlainText);
    ask->addButton(QStringLiteral("Empty Trash"), QMessageBox::DestructiveRole);
    ask->setDefaultButton(QMessageBox::Cancel);
    ask->setWindowModality(Qt::WindowModal);
    ask->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<AppState> app(m_app);
    connect(ask, &QMessageBox::buttonClicked, this, [ask, app](QAbstractButton *button) {
        if (!app)
            return;
        if (ask->buttonRole(button) == QMessageBox::DestructiveRole)
            app->confirmEmptyTrash();
        else
            app->cancelEmptyTrash();
    });
    connect(ask, &QMessageBox::rejected, this, [app] {
        if (app)
            app->cancelEmptyTrash();
    });
    ask->open();
}

} // namespace Pelk
