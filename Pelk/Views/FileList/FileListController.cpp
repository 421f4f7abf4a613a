#include "FileListController.h"

#include "FileListItems.h"
#include "FolderCountResolver.h"
#include "ListedRowsPublisher.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Models/Remotes/RemoteSession.h"
#include "Models/Git/GitStatusCache.h"
#include "Models/Git/GitStatusSources.h"
#include "Models/AppState/SheetState.h"
#include "Views/Sheets/SheetWindows.h"

#include "Filesystem/FilesystemCache.h"
#include "Filesystem/FilesystemDrivers.h"
#include "Platform/UserDefaults.h"

#include <QWidget>

#include <algorithm>
#include <climits>
#include <limits>

namespace Pelk {

FileListController::FileListController(PaneState *pane, AppState *app, QObject *parent)
    : QObject(parent)
    , m_pane(pane)
    , m_app(app)
    , m_model(new FileListModel(this))
    , m_gitCache(new GitStatusCache(GitStatusSources::shared(), this))
    , m_folderCounts(new FolderCountResolver(m_model, PreferencesStore::shared().showHiddenFiles(), this))
{
    m_changeTimer.setSingleShot(true);
    connect(&m_changeTimer, &QTimer::timeout, this, [this] {
        if (!m_loading && renamingURL().isEmpty() && m_renamesRunning == 0)
            applyPendingChanges();
    });
    m_relistTimer.setSingleShot(true);
    m_relistTimer.setInterval(relistDelayMs);
    connect(&m_relistTimer, &QTimer::timeout, this, [this] {
        if (renamingURL().isEmpty())
            relist();
        else
            m_relistAfterRename = true; // the row being renamed could go from under the field
    });

    UserDefaults &defaults = UserDefaults::standard();
    PreferencesStore &preferences = PreferencesStore::shared();
    m_showHidden = preferences.showHiddenFiles();
    connect(&preferences, &PreferencesStore::showHiddenFilesChanged, this, [this] {
        m_showHidden = PreferencesStore::shared().showHiddenFiles();
        // A folder row counts what the list would show inside it: counted again.
        m_model->clearFolderCounts();
        m_folderCounts->setShowHidden(m_showHidden);
        onActiveLocationChanged();
    });
    m_model->setSortOrder(FileListSortSettings::load());
    for (const QString &key : {FileListSortSettings::keyDefaultsKey, FileListSortSettings::directionDefaultsKey})
        defaults.observe(key, this, [this] {
            m_model->setSortOrder(FileListSortSettings::load());
            requestReveal();
        });

    new ListedRowsPublisher(this); // the tab learns what its rows count, for the status strip
    connect(m_model, &FileListModel::entriesReplaced, this, [this] { m_selecting.pruneSelectionToEntries(); });
    connect(m_model, &FileListModel::settled, this, &FileListController::onRowsSettled);
    connect(this, &FileListController::loadFinished, this, [this] {
        if (std::exchange(m_revealAfterLoad, false))
            requestReveal();
    });
    connect(m_gitCache, &GitStatusCache::statusByPathChanged, this,
            [this] { m_model->setGitStatus(m_gitCache->statusByPath(), m_gitCache->repo().has_value()); });
    connect(m_gitCache, &GitStatusCache::repoChanged, this,
            [this] { m_model->setGitStatus(m_gitCache->statusByPath(), m_gitCache->repo().has_value()); });
    connect(FilesystemCache::shared().notifier(), &FilesystemCacheNotifier::invalidated, this,
            &FileListController::onFolderInvalidated);
    connect(FilesystemCache::shared().notifier(), &FilesystemCacheNotifier::entriesChanged, this,
            &FileListController::onEntriesChanged);

    followWindow();
    connect(m_pane, &PaneState::activeTabIDChanged, this, &FileListController::followActiveTab);
    connect(m_pane, &PaneState::tabsChanged, this, &FileListController::followActiveTab);
    followActiveTab();
}

void FileListController::followWindow()
{
    // Window actions report their failures here, in the active list, like the list's own.
    connect(m_app, &AppState::actionFailed, this, [this](const QString &message) {
        if (isActiveList())
            showActionFailure(message);
    });
    // The window's selection is the active list's: what the commands act on is what it draws.
    // What a window action made here (duplicates) is selected once listed, as a paste is.
    connect(m_app, &AppState::itemsMade, this, [this](const QList<QUrl> &urls) {
        if (isActiveList())
            selectWhenListed(urls);
    });
    // Going up selects the folder the list came from.
    connect(m_app, &AppState::leftForEnclosingFolder, this, [this](const QUrl &folder) {
        if (isActiveList())
            selectWhenListed(folder);
    });
    connect(m_app, &AppState::activePaneIDChanged, this, [this] { m_selecting.publishSelection(); });
    connect(m_app, &AppState::panesChanged, this, [this] { m_selecting.publishSelection(); });
    connect(m_app, &AppState::selectedURLsChanged, this, [this] {
        if (isActiveList() && m_app->selectedURLs() != selection())
            setSelection(m_app->selectedURLs());
    });
}

SheetState &FileListController::sheets() const
{
    return SheetWindows::of(qobject_cast<const QWidget *>(parent()));
}

FileListController::~FileListController()
{
    m_reloadSource.cancel();
    m_listingStop.cancel();
    m_gitSource.cancel();
}

TabState *FileListController::activeTab() const
{
    return m_pane->activeTab();
}

QUrl FileListController::folderURL() const
{
    return activeTab()->url();
}

// --- Following the pane ----------------------------------------------------------------------

void FileListController::followActiveTab()
{
    TabState *tab = activeTab();
    if (tab != m_followedTab) {
        if (m_followedTab)
            leaveTab(m_followedTab);
        // What went wrong in one tab (a refused paste, a failed rename) is no word about the
        // next one.
        setActionMessage(std::nullopt);
        m_followedTab = tab;
        connect(tab, &TabState::urlChanged, this, &FileListController::onActiveLocationChanged);
        // Going to the folder shown reads it again, from its driver.
        connect(tab, &TabState::revisited, this, &FileListController::relist);
        connect(tab, &TabState::leavingEntry, this, [this, tab] { Q_EMIT leavingEntry(tab); });
    }
    forgetClosedTabs();
    onActiveLocationChanged();
}

// The tab keeps what the list showed for it: its selection (kept all along), its scroll
// position (the view notes it now) and the ordered rows, so that coming back neither lists
// nor sorts anything that is still current.
void FileListController::leaveTab(TabState *tab)
{
    Q_EMIT leavingTab(tab);
    keepTabCacheCurrent(tab);
    disconnect(tab, nullptr, this, nullptr);
    if (m_pane->tabs().contains(tab) && m_loadedURL && *m_loadedURL == tab->url() && !tab->remoteSession()) {
        if (std::optional<FileListModel::Shown> shown = m_model->shown())
            m_retainedRows.insert(tab->id(), RetainedRows{std::move(*shown), tab->cachedEntries(), ++m_switches});
    }
    while (m_retainedRows.size() > retainedTabs) {
        const auto oldest = std::min_element(m_retainedRows.cbegin(), m_retainedRows.cend(),
                                             [](const RetainedRows &a, const RetainedRows &b) { return a.leftAt < b.leftAt; });
        m_retainedRows.erase(oldest);
    }
    // The next tab starts from its own cache and selection, also when it shows the same folder.
    m_tabSwitched = true;
    m_reloadKey.reset();
}

void FileListController::forgetClosedTabs()
{
    for (auto it = m_retainedRows.begin(); it != m_retainedRows.end();) {
        const QUuid id = it.key();
        const bool open = std::any_of(m_pane->tabs().cbegin(), m_pane->tabs().cend(),
                                      [&id](const TabState *tab) { return tab->id() == id; });
        it = open ? std::next(it) : m_retainedRows.erase(it);
    }
}

// The rows of the tab's cache: as they were ordered when the list left the tab, when that is
// still what the tab holds; else ordered anew.
void FileListController::showTabCache(TabState &tab)
{
    const auto it = m_retainedRows.constFind(tab.id());
    const bool restored = it != m_retainedRows.constEnd() && it->listing.isSharedWith(tab.cachedEntries())
                          && m_model->restoreShown(it->shown);
    if (it != m_retainedRows.constEnd())
        m_retainedRows.erase(it);
    if (!restored)
        m_model->setEntries(tab.cachedEntries());
    m_rowsFromTabCache = tab.cachedEntries();
}

// Runs the keyed tasks again when their keys changed: the listing for (location, hidden
// files), the git tracking for the location.
void FileListController::onActiveLocationChanged()
{
    const QUrl url = folderURL();
    m_capabilities = FilesystemDrivers::capabilitiesOf(url);
    if (m_gitURL != url) {
        const bool moved = m_gitURL.has_value();
        m_gitURL = url;
        restartGitTracking();
        if (moved) {
            // A new folder starts unfiltered and without the previous folder's metrics.
            m_rowActions.forgetFolderSizes();
            m_folderCounts->clear();
            m_model->clearFolderMetrics();
            setFilterQuery(QString());
            cancelRename();
            // Items waited for belong to the folder left.
            m_selecting.forgetPending();
            // A banner is about the folder it was shown over (a failed rename, a refused drop, a
            // listing that failed): it goes with that folder.
            setActionMessage(std::nullopt);
            m_loader.setLoadError(std::nullopt);
            Q_EMIT folderChanged();
        }
    }
    const ReloadKey key{url, m_showHidden};
    if (m_reloadKey != key) {
        m_reloadKey = key;
        restartReload();
    }
    // Another tab, or another entry of the tab's history, is shown now.
    TabState *tab = activeTab();
    const ShownEntry entry{tab->id(), tab->historyIndex(), url};
    if (entry != m_shownEntry) {
        m_shownEntry = entry;
        Q_EMIT entryShown(tab);
    }
}

void FileListController::restartReload()
{
    m_reloadSource.cancel();
    m_listingStop.cancel();
    m_reloadSource = CancellationSource();
    m_relistTimer.stop();
    m_relistPending = false; // the new listing reads the folder anew
    m_pendingChanges.clear();
    m_tabCacheBehind = false;
    const CancellationToken token = m_reloadSource.token();
    m_loader.reload(token);
}

void FileListController::restartGitTracking()
{
    m_gitSource.cancel();
    m_gitSource = CancellationSource();
    if (!m_capabilities.testFlag(DriverCapability::LocalPaths)) {
        // Git runs on local folders only: a remote tab shows no repository (nor the one of the
        // local folder shown before it).
        m_gitCache->forget();
        return;
    }
    const QUrl url = folderURL();
    const CancellationToken token = m_gitSource.token();
    m_gitCache->track(url, token);
}

void FileListController::onFolderInvalidated(const QUrl &url)
{
    if (url == m_selfInvalidating || !m_loadedURL || *m_loadedURL != url)
        return;
    m_pendingChanges.clear(); // the listing again covers them
    if (m_loading)
        m_relistPending = true; // listed again once the running listing has ended
    else
        scheduleRelist();
}

// Named children of the shown folder changed: their rows are applied one by one (a listing of
// the whole folder happens only for a change no name describes, above).
void FileListController::onEntriesChanged(const QUrl &url, const FolderChange &change)
{
    if (!m_loadedURL || *m_loadedURL != url || folderURL() != url || m_relistPending)
        return;
    FolderChange shown = change.visible(m_showHidden);
    if (shown.isEmpty())
        return;
    m_pendingChanges.push_back(std::move(shown));
    // A listing that runs may have read the folder before the change: the change follows it.
    // The row being renamed stays under its field until the rename ends.
    if (m_loading || !renamingURL().isEmpty() || m_renamesRunning > 0 || m_changeTimer.isActive())
        return;
    const qint64 since = m_sinceChangesApplied.isValid() ? m_sinceChangesApplied.elapsed() : changePaceMs;
    if (since >= changePaceMs)
        applyPendingChanges();
    else
        m_changeTimer.start(int(changePaceMs - since));
}

void FileListController::applyPendingChanges()
{
    m_changeTimer.stop();
    if (m_pendingChanges.empty())
        return;
    m_sinceChangesApplied.start();
    for (const FolderChange &change : std::exchange(m_pendingChanges, {}))
        m_model->applyChanges(change);
    if (!m_tabCacheBehind && m_capabilities.testFlag(DriverCapability::Watch)) {
        if (TabState *tab = activeTab(); m_loadedURL && tab->url() == *m_loadedURL)
            m_loader.storeTabCache(tab, {});
        m_rowsFromTabCache = {};
        m_tabCacheBehind = true;
    }
}

// The tab gets the rows' entries when they took changes since it was given a listing.
void FileListController::keepTabCacheCurrent(TabState *tab)
{
    if (!std::exchange(m_tabCacheBehind, false) || !tab || !m_loadedURL || tab->url() != *m_loadedURL)
        return;
    m_loader.storeTabCache(tab, m_model->entries());
}

// The notices of a burst are gathered; the list then waits at least as long as a listing
// takes (twice), so a folder that keeps changing is read at most a third of the time.
void FileListController::scheduleRelist()
{
    if (m_relistTimer.isActive())
        return;
    m_relistTimer.setInterval(int(std::max<qint64>(relistDelayMs, m_loader.lastListingMs() * relistPaceFactor)));
    m_relistTimer.start();
}

void FileListController::setActionMessage(std::optional<QString> message, QUrl openWithOffer)
{
    if (!message)
        openWithOffer = QUrl();
    if (m_actionMessage == message && m_openWithOffer == openWithOffer)
        return;
    m_actionMessage = std::move(message);
    m_openWithOffer = std::move(openWithOffer);
    Q_EMIT actionMessageChanged();
}

void FileListController::dismissActionMessage()
{
    setActionMessage(std::nullopt);
}

// --- Display ---------------------------------------------------------------------------------

void FileListController::setSortOrder(const FileListSortOrder &order)
{
    FileListSortSettings::store(order); // the defaults' change signal re-sorts every list
    m_model->setSortOrder(order);
    requestReveal();
}

void FileListController::setFilterExpanded(bool expanded)
{
    if (m_filterExpanded == expanded)
        return;
    m_filterExpanded = expanded;
    if (!expanded)
        m_model->setFilterQuery(QString());
    Q_EMIT filterChanged();
    if (!expanded)
        requestReveal();
}

void FileListController::setFilterQuery(const QString &query)
{
    if (m_model->filterQuery() == query)
        return;
    m_model->setFilterQuery(query);
    Q_EMIT filterChanged();
    requestReveal();
}

void FileListController::requestReveal()
{
    m_revealPending = true;
    if (m_model->isSettled())
        QTimer::singleShot(0, this, &FileListController::onRowsSettled);
}

// The rows caught up with every change: a filter may have hidden selected items (they leave
// the selection, so no action reaches an item the user cannot see), and a row asked to be
// shown can now be found where it is.
void FileListController::onRowsSettled()
{
    if (!m_model->isSettled())
        return;
    if (m_selecting.takePendingSelection())
        m_revealPending = true;
    if (!FileListOrdering::normalizedFilter(m_model->filterQuery()).isEmpty()) {
        QSet<QUrl> shown;
        for (const QUrl &url : std::as_const(selection())) {
            if (m_model->rowOf(url) >= 0)
                shown.insert(url);
        }
        setSelection(shown);
    }
    if (std::exchange(m_revealPending, false))
        Q_EMIT revealRequested();
}

void FileListController::setHoveredURL(const QUrl &url)
{
    m_hoveredURL = url;
}

} // namespace Pelk
