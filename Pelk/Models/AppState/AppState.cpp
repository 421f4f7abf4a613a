#include "AppState.h"

#include "Platform/LocationURL.h"

#include "LocalURL.h"
#include "PaneState.h"
#include "TabState.h"
#include "WindowDefaults.h"
#include "WindowItemActions.h"
#include "Models/Connections/ConnectionStore.h"
#include "Models/Remotes/RemoteSession.h"
#include "Models/TrashLog/TrashLog.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/UserDefaults.h"
#include "Platform/WorkPool.h"
#include "Filesystem/FilesystemDriver.h"
#include "Filesystem/FilesystemDrivers.h"
#include "Models/AppState/SheetState.h"

#include <QCoro/QCoroFuture>
#include <QJsonArray>

#include <sys/stat.h>

#include <algorithm>

namespace Pelk {

namespace {
int clampedCount(int count)
{
    return std::clamp(count, 1, 4);
}
} // namespace

AppState::AppState(WindowStores stores, QObject *parent) : AppState(stores, Start::restored, parent) {}

AppState::AppState(WindowStores stores, Start start, QObject *parent)
    : QObject(parent), m_trashLog(&stores.trashLog), m_connections(&stores.connections),
      m_items(std::make_unique<WindowItemActions>(*this, stores.trashLog))
{
    UserDefaults &defaults = UserDefaults::standard();
    const QUrl firstLaunch = WindowDefaults::firstLaunchDefaultURL();
    if (start == Start::restored) {
        m_restoredPinnedPaneIDs = WindowDefaults::restoredPinnedPaneIDs();
        m_restoredPaneIDs = WindowDefaults::restoredPaneIDs();
    }
    // A further window takes the stored size too; the shell sizes it after the one it came
    // from. Only the first window comes back maximised.
    m_windowSize = WindowDefaults::restoredWindowSize().value_or(QSize());
    m_windowMaximized = start == Start::restored && WindowDefaults::restoredWindowMaximized();

    const QUuid storedFirst = m_restoredPaneIDs.isEmpty() ? QUuid() : m_restoredPaneIDs.constFirst();
    const QUuid firstID = storedFirst.isNull() ? QUuid::createUuid() : storedFirst;
    const QUrl firstURL = WindowDefaults::restoredPaneURL(0).value_or(firstLaunch);
    PaneState *first = restoredPane(0, firstURL, firstID);
    m_panes = {first};
    m_activePaneID = first->id();

    // The stored count is taken as it is (clamped), neither stored back nor applied by the
    // assignment rule; applying it below makes the further panes.
    m_paneCount = clampedCount(defaults.intValue(WindowDefaults::paneCountKey(), 0));
    const QJsonValue inspector = defaults.value(WindowDefaults::inspectorVisibleKey());
    m_inspectorVisible = inspector.isBool() && inspector.toBool();
    applyPaneCount(m_paneCount);
}

AppState::~AppState() = default;

void AppState::setWritesDefaults(bool writes)
{
    if (m_writesDefaults == writes)
        return;
    m_writesDefaults = writes;
    if (!writes)
        return;
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setInt(WindowDefaults::paneCountKey(), m_paneCount);
    defaults.setBool(WindowDefaults::inspectorVisibleKey(), m_inspectorVisible);
    persistPanePaths();
    persistPinnedPaneIDs();
    persistWindowFrame();
}

void AppState::setWindowSize(const QSize &size)
{
    if (!size.isValid() || size == m_windowSize)
        return;
    m_windowSize = size;
    persistWindowFrame();
}

void AppState::setWindowMaximized(bool maximized)
{
    if (maximized == m_windowMaximized)
        return;
    m_windowMaximized = maximized;
    persistWindowFrame();
}

void AppState::persistWindowFrame()
{
    if (!m_writesDefaults)
        return;
    UserDefaults &defaults = UserDefaults::standard();
    if (m_windowSize.isValid()) {
        defaults.setInt(WindowDefaults::windowWidthKey(), m_windowSize.width());
        defaults.setInt(WindowDefaults::windowHeightKey(), m_windowSize.height());
    }
    defaults.setBool(WindowDefaults::windowMaximizedKey(), m_windowMaximized);
}

void AppState::setActivePaneID(const QUuid &id)
{
    if (m_activePaneID == id)
        return;
    m_activePaneID = id;
    Q_EMIT activePaneIDChanged();
}

PaneState *AppState::activePane() const
{
    const int index = indexOfPane(m_activePaneID);
    return index >= 0 ? m_panes.at(index) : m_panes.constFirst();
}

PaneState *AppState::otherPane() const
{
    for (PaneState *pane : m_panes) {
        if (pane->id() != m_activePaneID)
            return pane;
    }
    return nullptr;
}

void AppState::setPaneCount(int count)
{
    const int clamped = clampedCount(count);
    if (m_paneCount != clamped) {
        m_paneCount = clamped;
        Q_EMIT paneCountChanged();
    }
    if (m_writesDefaults)
        UserDefaults::standard().setInt(WindowDefaults::paneCountKey(), clamped);
    applyPaneCount(clamped);
}

void AppState::addPane()
{
    if (m_paneCount < 4)
        setPaneCount(m_paneCount + 1);
}

void AppState::removePane()
{
    if (m_paneCount >= 2)
        setPaneCount(m_paneCount - 1);
}

void AppState::applyPaneCount(int count)
{
    const int target = clampedCount(count);
    bool changed = false;
    while (m_panes.size() < target) {
        const int index = int(m_panes.size());
        if (!m_stashedPanes.isEmpty())
            m_panes.append(m_stashedPanes.takeFirst());
        else
            m_panes.append(makePane(index));
        changed = true;
    }
    while (m_panes.size() > target) {
        int victim = -1;
        for (int i = int(m_panes.size()) - 1; i >= 0; --i) {
            if (!m_panes.at(i)->isPinned()) {
                victim = i;
                break;
            }
        }
        if (victim < 0)
            break; // pinned panes are never dropped
        m_stashedPanes.prepend(m_panes.takeAt(victim));
        changed = true;
    }
    if (changed)
        Q_EMIT panesChanged();
    if (indexOfPane(m_activePaneID) < 0)
        setActivePaneID(m_panes.constFirst()->id());
    persistPanePaths();
}

// A new pane at index: its stored folder or a default one, and the id the pane at that place
// had in the last run (so its pin and view style come back), unless another pane has it.
PaneState *AppState::makePane(int index)
{
    const QUrl url = WindowDefaults::restoredPaneURL(index).value_or(WindowDefaults::defaultURL(index, activeTabURLs()));
    QUuid id;
    if (index < m_restoredPaneIDs.size()) {
        const QUuid stored = m_restoredPaneIDs.at(index);
        const auto holds = [&stored](const PaneState *pane) { return pane->id() == stored; };
        if (!stored.isNull() && std::none_of(m_panes.begin(), m_panes.end(), holds)
            && std::none_of(m_stashedPanes.begin(), m_stashedPanes.end(), holds)) {
            id = stored;
        }
    }
    if (id.isNull())
        id = QUuid::createUuid();
    return restoredPane(index, url, id);
}

// A pane opening url; the pane that had this place and id in the last run also gets back the
// tabs it had. Its changes of tabs are stored from then on (not before: the stored folders of
// the panes still to be made are read after it).
PaneState *AppState::restoredPane(int index, const QUrl &url, const QUuid &id)
{
    const bool samePane = index < m_restoredPaneIDs.size() && m_restoredPaneIDs.at(index) == id;
    const std::optional<WindowDefaults::PaneTabs> tabs = samePane ? WindowDefaults::restoredPaneTabs(index, url) : std::nullopt;
    auto *pane = new PaneState(tabs ? tabs->folders.constFirst() : url, id, m_restoredPinnedPaneIDs.contains(id), this);
    if (tabs && tabs->folders.size() > 1) {
        for (qsizetype i = 1; i < tabs->folders.size(); ++i)
            pane->newTab(tabs->folders.at(i));
        pane->setActiveTabID(pane->tabs().at(tabs->activeIndex)->id());
    }
    connect(pane, &PaneState::tabsChanged, this, &AppState::persistPanePaths);
    connect(pane, &PaneState::activeTabIDChanged, this, &AppState::persistPanePaths);
    return pane;
}

void AppState::closePane(const QUuid &paneID)
{
    if (m_panes.size() <= 1)
        return;
    const int index = indexOfPane(paneID);
    if (index < 0 || m_panes.at(index)->isPinned())
        return;
    m_stashedPanes.prepend(m_panes.takeAt(index));
    Q_EMIT panesChanged();
    if (m_activePaneID == paneID)
        setActivePaneID(m_panes.constFirst()->id());
    const int count = clampedCount(int(m_panes.size()));
    if (m_paneCount != count)
        setPaneCount(count); // stores the pane folders itself
    else
        persistPanePaths();
}

void AppState::cycleActivePane(bool forward)
{
    const int n = int(m_panes.size());
    if (n <= 1)
        return;
    const int i = indexOfPane(m_activePaneID);
    if (i < 0)
        return;
    setActivePaneID(m_panes.at(forward ? (i + 1) % n : (i + n - 1) % n)->id());
}

void AppState::swapPanes(const QUuid &a, const QUuid &b)
{
    if (a == b)
        return;
    const int i = indexOfPane(a);
    const int j = indexOfPane(b);
    if (i < 0 || j < 0)
        return;
    m_panes.swapItemsAt(i, j);
    Q_EMIT panesChanged();
    persistPanePaths();
}

void AppState::togglePin(const QUuid &paneID)
{
    const int index = indexOfPane(paneID);
    if (index >= 0)
        m_panes.at(index)->setPinned(!m_panes.at(index)->isPinned());
    persistPinnedPaneIDs();
}

void AppState::persistPanePaths()
{
    if (!m_writesDefaults)
        return;
    QStringList pieces;
    QList<QUuid> ids;
    QJsonArray tabs;
    for (const PaneState *pane : std::as_const(m_panes)) {
        pieces << WindowDefaults::panePiece(pane->activeTab()->url());
        ids << pane->id();
        QStringList tabPieces;
        for (const TabState *tab : pane->tabs())
            tabPieces << WindowDefaults::panePiece(tab->url());
        tabs.append(WindowDefaults::paneTabsEntry(tabPieces, int(pane->tabs().indexOf(pane->activeTab()))));
    }
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setString(WindowDefaults::lastPanePathsKey(), WindowDefaults::encodePanePaths(pieces));
    defaults.setString(WindowDefaults::paneIDsKey(), WindowDefaults::joinIDs(ids));
    defaults.setValue(WindowDefaults::paneTabsKey(), tabs);
}

void AppState::persistPinnedPaneIDs()
{
    if (!m_writesDefaults)
        return;
    QList<QUuid> pinned;
    for (const PaneState *pane : std::as_const(m_panes)) {
        if (pane->isPinned())
            pinned << pane->id();
    }
    UserDefaults::standard().setString(WindowDefaults::pinnedPaneIDsKey(), WindowDefaults::joinIDs(pinned));
}

void AppState::setCommandPaletteVisible(bool visible)
{
    if (m_commandPaletteVisible == visible)
        return;
    m_commandPaletteVisible = visible;
    Q_EMIT commandPaletteVisibleChanged();
}

void AppState::setInspectorVisible(bool visible)
{
    const bool changed = m_inspectorVisible != visible;
    m_inspectorVisible = visible;
    if (m_writesDefaults)
        UserDefaults::standard().setBool(WindowDefaults::inspectorVisibleKey(), visible);
    if (changed)
        Q_EMIT inspectorVisibleChanged();
}

void AppState::setSelectedURLs(const QSet<QUrl> &urls)
{
    if (m_selectedURLs == urls)
        return;
    m_selectedURLs = urls;
    Q_EMIT selectedURLsChanged();
}

QList<QUrl> AppState::selectionOrActive() const
{
    if (m_selectedURLs.isEmpty())
        return {activePane()->activeTab()->url()};
    QList<QUrl> urls(m_selectedURLs.cbegin(), m_selectedURLs.cend());
    // QUrl's own order compares the parts it holds, with no text made per comparison: a
    // selection of a whole large folder sorts at once.
    std::sort(urls.begin(), urls.end());
    return urls;
}

int AppState::indexOfPane(const QUuid &paneID) const
{
    for (int i = 0; i < m_panes.size(); ++i) {
        if (m_panes.at(i)->id() == paneID)
            return i;
    }
    return -1;
}

QList<QUrl> AppState::activeTabURLs() const
{
    QList<QUrl> urls;
    for (const PaneState *pane : m_panes)
        urls << pane->activeTab()->url();
    return urls;
}

// --- Window actions: opening and moving through folders ----------------------------------------
// What the menus, commands, palette and file lists do with the selection and the active tab.
// Disk work runs on the I/O pool; results come back here.

QCoro::Task<bool> AppState::openSelection(QPointer<SheetState> sheets)
{
    if (m_selectedURLs.isEmpty())
        co_return false;
    const QUrl url = *m_selectedURLs.constBegin();
    const std::optional<QString> local = LocalURL::cleanPath(url);
    if (!local) {
        // A remote tab's folder row opens as a local one does: the tab moves into it (its list
        // lists it through the session). What it is, the connection says: a folder lists.
        QPointer<TabState> tab(activePane()->activeTab());
        const std::shared_ptr<FilesystemDriver> driver = FilesystemDrivers::shared().driverFor(url);
        if (!tab->remoteSession() || !tab->remoteSession()->path(url) || !driver)
            co_return false;
        ListingStream stream = driver->list(url, {});
        while (std::optional<ListingEvent> event = co_await stream.next()) {
            if (event->kind == ListingEvent::Kind::failed)
                co_return false;
            if (event->kind == ListingEvent::Kind::complete)
                break;
        }
        if (!tab)
            co_return false;
        tab->navigate(url);
        co_return true;
    }
    QPointer<AppState> self(this);
    const QString path = *local;
    // What is there now, looked at off the main thread: nothing, a folder or something else.
    QFuture<std::optional<bool>> looking = WorkPool::run(WorkPool::io(), [path]() -> std::optional<bool> {
        struct stat st {};
        if (::stat(FileNameCodec::encode(path).constData(), &st) != 0)
            return std::nullopt;
        return S_ISDIR(st.st_mode);
    });
    const std::optional<bool> isFolder = co_await WorkPool::joining(looking);
    if (!self || !isFolder)
        co_return false;
    if (*isFolder) {
        activePane()->activeTab()->navigate(LocalURL::fromPath(path));
        persistPanePaths();
    } else {
        if (sheets)
            sheets->setQuickLookURL(url);
    }
    co_return true;
}

void AppState::navigateToEnclosingFolder()
{
    TabState *tab = activePane()->activeTab();
    if (RemoteSession *session = tab->remoteSession()) {
        // A remote tab moves through its session, so that the session lists the new folder.
        const std::optional<QString> path = session->path(tab->url());
        if (!path)
            return;
        const QString here = LocationURL::cleanPath(*path);
        const QString parent = LocalURL::parent(QUrl::fromLocalFile(here)).toLocalFile();
        if (parent == here)
            return;
        const QUrl left = tab->url();
        navigateActiveToRemote(session->connection(), parent);
        persistPanePaths();
        Q_EMIT leftForEnclosingFolder(left);
        return;
    }
    const QUrl url = tab->url();
    const QUrl parent = LocalURL::parent(url);
    if (parent.path() == url.path())
        return;
    tab->navigate(parent);
    persistPanePaths();
    Q_EMIT leftForEnclosingFolder(url);
}

QString AppState::failureMessage(const QStringList &failures)
{
    if (failures.isEmpty())
        return {};
    if (failures.size() == 1)
        return failures.first();
    const qsizetype more = failures.size() - 1;
    return failures.first() + (more == 1 ? QStringLiteral(" 1 more item failed too.") : QStringLiteral(" %1 more items failed too.").arg(more));
}

QCoro::Task<> AppState::openRemote(Connection connection, ConnectionStore *store)
{
    QPointer<AppState> self(this);
    // The window shows at once that the connection is being made: a tab named after it, its list
    // loading until the session answers; then the folder the session opens at, or why not.
    const std::shared_ptr<RemoteSession> opening = RemoteSession::opening(connection);
    QPointer<TabState> tab(activePane()->newRemoteTab(opening));
    std::shared_ptr<RemoteSession> session;
    QString failure;
    try {
        QCoro::Task<std::shared_ptr<RemoteSession>> making =
            RemoteSession::make(connection, store ? store : m_connections.data());
        session = co_await std::move(making);
    } catch (const PelkError &error) {
        failure = error.message();
    }
    if (!self)
        co_return;
    if (!session) {
        opening->fail(failure);
        co_return;
    }
    std::shared_ptr<RemoteContext> &context = m_remoteContexts[connection.id];
    if (!context)
        context = std::make_shared<RemoteContext>(connection);
    context->setLastSession(session);
    if (!tab)
        co_return;
    // The tab closed while the session is asked where it starts gives the question up (and,
    // with the last use of the session, the connection being made for it).
    CancellationSource closed;
    QObject::connect(tab, &QObject::destroyed, self, [closed]() mutable { closed.cancel(); });
    QString start;
    try {
        QCoro::Task<QString> starting = session->startPath(closed.token());
        start = co_await std::move(starting);
    } catch (const PelkError &error) {
        failure = error.message();
    }
    // A tab closed meanwhile wants nothing more; the session made ends with this call.
    if (!self || !tab)
        co_return;
    if (!failure.isEmpty()) {
        opening->fail(failure);
        co_return;
    }
    tab->settle(session, session->url(start)); // the file list lists it
}

void AppState::navigateActiveToRemote(const Connection &connection, const QString &path)
{
    TabState *tab = activePane()->activeTab();
    RemoteSession *session = tab->remoteSession();
    if (!session || session->connection().id != connection.id)
        return;
    // The tab moves; its file list lists the new location through the session's driver.
    tab->navigate(session->url(path));
}

// --- Window actions on items (WindowItemActions) --------------------------------------------

QCoro::Task<> AppState::moveSelectionToTrash()
{
    return m_items->moveSelectionToTrash();
}

QCoro::Task<> AppState::moveToTrash(QList<QUrl> urls)
{
    return m_items->moveToTrash(std::move(urls));
}

QCoro::Task<> AppState::emptyTrash()
{
    return m_items->emptyTrash();
}

QCoro::Task<> AppState::confirmEmptyTrash()
{
    return m_items->confirmEmptyTrash();
}

void AppState::cancelEmptyTrash()
{
    m_items->cancelEmptyTrash();
}

bool AppState::isEmptyTrashPending() const
{
    return m_items->isEmptyTrashPending();
}

QCoro::Task<QList<QUrl>> AppState::duplicateSelectionInPlace()
{
    return m_items->duplicateSelectionInPlace();
}

QCoro::Task<QList<QUrl>> AppState::duplicateInPlace(QList<QUrl> urls)
{
    return m_items->duplicateInPlace(std::move(urls));
}

QCoro::Task<bool> AppState::transferToOtherPane(QList<QUrl> urls, TransferKind kind)
{
    return m_items->transferToOtherPane(std::move(urls), kind);
}

} // namespace Pelk
