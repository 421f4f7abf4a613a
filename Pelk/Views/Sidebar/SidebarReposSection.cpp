/*
 * Shows the repositories held by RepoDiscovery as sidebar rows and turns clicks, drops and menu
 * choices on them into actions. Row n stands for entry n of the discovery's list, so the handlers
 * check a row number against that list before using it. The discovery's signals drive rebuild and
 * followScanning, while the tab tracker drives noteLocation, which moves the active mark and
 * reports new folders back to the discovery. The first showEvent fills the rows and starts a fill
 * if there are none. Work that waits runs in static coroutines holding QPointers, because the
 * section or the discovery may be gone when they resume.
 */
#include "SidebarReposSection.h"

#include "HiddenReposSheet.h"
#include "RepoRowText.h"
#include "SidebarList.h"
#include "SidebarParts.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Repositories/RepoActions.h"
#include "Models/Repositories/RepoDiscovery.h"
#include "Platform/FileManagerReveal.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FolderChooser.h"
#include "Views/DesignSystem/ActivityIndicator.h"
#include "Views/ContextMenu/OpenActions.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PlainLabel.h"
#include "Views/DragDrop/DropHandler.h"
#include "Models/AppState/SheetState.h"
#include "Views/ToolbarContent/ActiveTabTracker.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QStandardItemModel>
#include <QToolButton>

namespace Pelk {

namespace {

// The chooser opens in the home folder. An empty result makes the "+" handler do nothing.
std::optional<QUrl> chooseRepoFolder()
{
    return FolderChooser::chooseFolder(FileNameCodec::fileUrl(QDir::homePath()),
                                       QStringLiteral("Choose a folder containing a git repository."), QStringLiteral("Add Repo"));
}

// exec() blocks in its own event loop until the box is dismissed. addManual calls this as its last
// step, so nothing there runs on the section afterwards.
void showAlert(const QString &text, const QString &informative)
{
    QMessageBox box(QMessageBox::Information, text, text, QMessageBox::Ok, QApplication::activeWindow());
    showPlainText(&box, text, informative);
    box.exec();
}

// A missing app, pane or tab gives an empty URL, so callers need no null checks of their own. The
// section passes its QPointer, which reads as null once the app state is destroyed.
QUrl activeTabURL(const AppState *app)
{
    const PaneState *pane = app ? app->activePane() : nullptr;
    const TabState *tab = pane ? pane->activeTab() : nullptr;
    return tab ? tab->url() : QUrl();
}

} // namespace

// Rows are not built here but on the first show, or earlier if the discovery reports a change. The
// folder chooser and the alert are stored as replaceable members and looked up at the moment of
// use, so a replacement set after construction takes effect.
SidebarReposSection::SidebarReposSection(AppState *app, SheetState &sheets, RepoDiscovery &discovery, QWidget *parent)
    : CollapsibleSection(QStringLiteral("repos"), QStringLiteral("Repositories"),
                         QStringLiteral("sidebar.section.repositories.expanded"), true, parent)
    , chooseFolder(chooseRepoFolder)
    , alert(showAlert)
    , m_app(app)
    , m_sheets(sheets)
    , m_discovery(discovery)
    , m_tracker(new ActiveTabTracker(app, this))
    , m_list(new SidebarList)
    , m_scanning(new ActivityIndicator(12))
    , m_add(SidebarParts::headerButton(QStringLiteral("plus"), QStringLiteral("Add a repo from disk"), QStringLiteral("Add repo")))
    , m_refresh(SidebarParts::headerButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Rescan search roots for git repos"),
                                           QStringLiteral("Refresh repos")))
    , m_lastSeenURL(activeTabURL(app))
{
    m_list->setObjectName(QStringLiteral("reposList"));
    m_list->setAccessibleName(QStringLiteral("Repositories"));
    m_scanning->setObjectName(QStringLiteral("scanningIndicator"));
    m_scanning->setToolTip(QStringLiteral("Scanning…"));
    addTrailing(m_scanning);
    addTrailing(m_add);
    addTrailing(m_refresh);
    setContent(m_list);

    connect(m_add, &QToolButton::clicked, this, [this] {
        if (const std::optional<QUrl> folder = chooseFolder())
            addManual(this, *folder);
    });
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_discovery.refresh(true); });
    connect(m_list, &SidebarList::rowActivated, this, &SidebarReposSection::openRow);
    // The row number comes from the list and may lie outside the repositories, so it is checked
    // before the lookup.
    connect(m_list, &SidebarList::rowMenuRequested, this, [this](int row, QPoint at) {
        if (row < 0 || row >= m_discovery.repos().size())
            return;
        QMenu *menu = repoContextMenu(m_discovery.repos().at(row), this);
        // popup() returns at once, so the menu must delete itself on closing. Otherwise each
        // request would leave another menu alive as a child of the section.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
    // This test only rules out the empty area and data without addresses. The upper bound is
    // checked in dropData, when the drop happens.
    m_list->canDrop = [](const QMimeData *data, int row) { return row >= 0 && data->hasUrls(); };
    m_list->drop = [this](const QMimeData *data, int row, QPoint, Qt::KeyboardModifiers keys) {
        return dropData(data, row, keys);
    };
    connect(&m_discovery, &RepoDiscovery::reposChanged, this, &SidebarReposSection::rebuild);
    connect(&m_discovery, &RepoDiscovery::isScanningChanged, this, &SidebarReposSection::followScanning);
    connect(m_tracker, &ActiveTabTracker::activeTabChanged, this, &SidebarReposSection::noteLocation);
    connect(m_tracker, &ActiveTabTracker::locationChanged, this, &SidebarReposSection::noteLocation);
    // No signal has arrived yet, so the indicator, the refresh button and the empty text are set
    // once by hand.
    followScanning();
}

SidebarReposSection::~SidebarReposSection()
{
    // The sheet's parent is the window, not this section, so it would not be destroyed along with
    // the section. If it has already closed and deleted itself, the QPointer is null and the
    // delete does nothing.
    delete m_hiddenSheet;
}

bool SidebarReposSection::isActiveRepo(const DiscoveredRepo &repo) const
{
    return RepoRowText::contains(repo.root, activeTabURL(m_app));
}

// Rows are appended in the order of the discovery's list, and openRow, dropData, the menu and
// noteLocation all rely on that match. Sorting or filtering here would make them act on the wrong
// repository.
void SidebarReposSection::rebuild()
{
    m_list->rebuild([this] {
        for (const DiscoveredRepo &repo : m_discovery.repos()) {
            QStandardItem *item = m_list->append(repo.name, repo.root.toString());
            item->setData(QStringLiteral("chevron.left.forwardslash.chevron.right"), SidebarRole::symbol);
            item->setData(int(SidebarTone::secondary), SidebarRole::symbolTone);
            // Set on every row, not just the active one: the delegate reserves the bar's room from
            // this role, so the title does not shift sideways when the active mark moves.
            item->setData(true, SidebarRole::activeBar);
            item->setData(isActiveRepo(repo), SidebarRole::active);
            item->setData(repo.isManual, SidebarRole::pinned);
            item->setData(repo.stashCount, SidebarRole::stashCount);
            item->setData(repo.isDirty, SidebarRole::dirty);
            if (repo.statusError) {
                // A repository git refused is never shown as clean: its mark and git's words.
                item->setData(QStringLiteral("exclamationmark.triangle.fill"), SidebarRole::symbol);
                item->setData(int(SidebarTone::error), SidebarRole::symbolTone);
                item->setData(*repo.statusError, SidebarRole::detail);
            } else if (repo.branch) {
                // Without a branch there is no second line: no ahead/behind text either.
                item->setData(*repo.branch, SidebarRole::detail);
                item->setData(RepoRowText::aheadBehind(repo), SidebarRole::detailExtra);
                item->setData(true, SidebarRole::monoDetail);
            }
            // Qt tooltips treat text that looks like HTML as rich text, so the repository's words
            // are converted before they are set.
            item->setData(plainRichText(RepoRowText::tooltip(repo)), Qt::ToolTipRole);
            item->setData(RepoRowText::accessibilityLabel(repo), Qt::AccessibleTextRole);
            item->setData(QStringLiteral("Open repository in active pane"), Qt::AccessibleDescriptionRole);
        }
    });
    setCount(int(m_discovery.repos().size()));
    followScanning();
}

// The refresh button is off during a scan, so a click cannot ask for a second one. The empty text
// follows the same state, which keeps a list still being filled from claiming that nothing was
// found.
void SidebarReposSection::followScanning()
{
    const bool scanning = m_discovery.isScanning();
    m_scanning->setVisible(scanning);
    m_refresh->setEnabled(!scanning);
    m_list->setEmptyText(scanning ? QStringLiteral("Scanning for repos…")
                                  : QStringLiteral("No git repositories found in your search roots.\n"
                                                   "Click + to add one, or expand search in Settings."));
}

// Before the first show the list can be empty while the discovery already has entries, so the loop
// stops at the shorter of the two. Marks are updated before the early returns, because they must
// be right even when there is no new folder to report.
void SidebarReposSection::noteLocation()
{
    const QUrl url = activeTabURL(m_app);
    // The rows' marks follow the active tab.
    for (int row = 0; row < m_list->rowCount() && row < m_discovery.repos().size(); ++row)
        m_list->rows()->item(row)->setData(isActiveRepo(m_discovery.repos().at(row)), SidebarRole::active);
    // Changes only: the folder shown when the section was made is not noted.
    if (url == m_lastSeenURL)
        return;
    // Two addresses are remembered. Going from folder B to a remote place and back to B changes
    // the last seen address twice, but B is still the last noted one, so the discovery is not told
    // again. Moving on to folder C is reported.
    m_lastSeenURL = url;
    if (url == m_lastNotedURL || !url.isLocalFile())
        return;
    m_lastNotedURL = url;
    m_discovery.noteNavigation(url);
}

void SidebarReposSection::showEvent(QShowEvent *event)
{
    CollapsibleSection::showEvent(event);
    if (m_filled)
        return;
    // Show events come each time the section reappears, so the flag limits the filling to the
    // first. Later changes reach the rows through reposChanged.
    m_filled = true;
    rebuild();
    if (m_discovery.repos().isEmpty())
        firstFill(&m_discovery);
}

// It is static and touches only the discovery, so the section may be destroyed while the fill is
// still running.
QCoro::Task<> SidebarReposSection::firstFill(QPointer<RepoDiscovery> discovery)
{
    if (discovery && discovery->repos().isEmpty())
        co_await discovery->fill();
}

void SidebarReposSection::openRow(int row)
{
    if (row >= 0 && row < m_discovery.repos().size())
        SidebarParts::openInActiveTab(m_app, m_discovery.repos().at(row).root);
}

// Returns true only if something was taken. A refusal alone does not stop the drop: if one of
// three addresses is refused and two are taken, the message is emitted and the two are still
// handled. If none is taken, the result is false.
bool SidebarReposSection::dropData(const QMimeData *data, int row, Qt::KeyboardModifiers keys)
{
    if (row < 0 || row >= m_discovery.repos().size() || !data->hasUrls())
        return false;
    // Every dropped address is screened, so that what is not a local file says why too.
    const QUrl folder = m_discovery.repos().at(row).root;
    const DropHandler::Screening screening = DropHandler::screen(data->urls(), folder);
    if (screening.refusal != DropHandler::Screening::Refusal::none && m_app)
        Q_EMIT m_app->actionFailed(screening.message()); // a refused drop says why
    if (screening.taken.isEmpty())
        return false;
    const DropHandler::Keys held = DropHandler::Keys::of(keys);
    DropHandler::handle(screening.taken, folder, held.option, held.command);
    return true;
}

// The folder is passed by value because the caller's copy is gone once the coroutine suspends. The
// section can be destroyed during the wait, so self is tested again before the alert is reached.
QCoro::Task<> SidebarReposSection::addManual(QPointer<SidebarReposSection> self, QUrl folder)
{
    if (!self)
        co_return;
    const bool added = co_await self->m_discovery.addManualRepo(folder);
    if (added || !self)
        co_return;
    // fileName() is empty for an address ending in a slash, so the slash is removed first:
    // "/home/u/proj/" gives "proj".
    const QString name = QUrl(folder.adjusted(QUrl::StripTrailingSlash)).fileName();
    self->alert(QStringLiteral("Not a git repository"),
                QStringLiteral("“") + name + QStringLiteral("” doesn't contain a .git folder."));
}

// The entries capture copies of the repository and its root, since the discovery's list may change
// while the menu is open. The discovery and the sheet state are captured as plain pointers and
// must outlive the menu.
QMenu *SidebarReposSection::repoContextMenu(const DiscoveredRepo &repo, QWidget *parent)
{
    using SidebarParts::addEntry;
    auto *menu = new QMenu(parent);
    const QUrl root = repo.root;
    QPointer<AppState> app = m_app;
    RepoDiscovery *discovery = &m_discovery;
    SheetState *sheets = &m_sheets;
    addEntry(menu, QStringLiteral("Open in Pane"), [app, root] { SidebarParts::openInActiveTab(app, root); });
    addEntry(menu, QStringLiteral("Open in New Tab"), [app, root] {
        // The active pane is looked up when the entry is chosen, not when the menu is built, so
        // the tab opens in whichever pane is active then.
        if (app && app->activePane())
            app->activePane()->newTab(root);
    });
    addEntry(menu, QStringLiteral("Open in New Window"), [root] { OpenActions::openInNewWindow(root); });
    menu->addSeparator();
    addEntry(menu, FileManagerReveal::entryTitle(), [root] { FileManagerReveal::reveal({root}); });
    addEntry(menu, QStringLiteral("Open in Terminal"), [repo] { RepoActions::openInTerminal(repo); });
    addEntry(menu, QStringLiteral("Copy Path"), [root] { SidebarParts::copyText(FileNameCodec::localPath(root.adjusted(QUrl::StripTrailingSlash))); });
    menu->addSeparator();
    addEntry(menu, QStringLiteral("Show Git History"), [sheets, root] { sheets->setHistoryURL(root); });
    addEntry(menu, QStringLiteral("Show Branches"), [sheets, root] { sheets->setBranchPickerRepo(root); });
    menu->addSeparator();
    addEntry(menu, QStringLiteral("Pull"), [repo, discovery] { RepoActions::pull(repo, discovery); });
    addEntry(menu, QStringLiteral("Push"), [repo, discovery] { RepoActions::push(repo, discovery); });
    addEntry(menu, QStringLiteral("Fetch"), [repo, discovery] { RepoActions::fetch(repo, discovery); });
    menu->addSeparator();
    if (repo.isManual)
        addEntry(menu, QStringLiteral("Unpin Manual Entry"), [root, discovery] { discovery->removeManualRepo(root); });
    addEntry(menu, QStringLiteral("Hide from Sidebar"), [root, discovery] { discovery->hideRepo(root); });
    addEntry(menu, QStringLiteral("Refresh Status"), [repo, discovery] { RepoActions::refreshStatus(repo, discovery); });
    menu->addSeparator();
    // The parent is the caller's choice, so the menu can outlive the section. This entry then does
    // nothing.
    QPointer<SidebarReposSection> self(this);
    addEntry(menu, QStringLiteral("Show Hidden Repos…"), [self] {
        if (self)
            self->showHiddenSheet();
    });
    return menu;
}

void SidebarReposSection::showHiddenSheet()
{
    // At most one sheet exists per section. Closing deletes it and clears the QPointer, so the
    // next call builds a new one, while a call with the sheet still there reuses it.
    if (!m_hiddenSheet) {
        m_hiddenSheet = new HiddenReposSheet(m_discovery, window());
        m_hiddenSheet->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_hiddenSheet->open();
}

} // namespace Pelk
