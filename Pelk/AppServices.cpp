#include "AppServices.h"

#include "Models/AI/AIPreferences.h"
#include "Models/ClipboardHistory/ClipboardHistory.h"
#include "Models/Connections/ConnectionStore.h"
#include "Models/Connections/Discovery/AWSProfileDiscovery.h"
#include "Models/Connections/Discovery/SSHConfigDiscovery.h"
#include "Models/Launcher/RecentPathsStore.h"
#include "Models/Sidebar/FavoritesStore.h"
#include "Models/Permissions/BookmarkStore.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Models/Queue/QueueViewModel.h"
#include "Models/Repositories/RepoDiscovery.h"
#include "Models/Shortcuts/ShortcutStore.h"
#include "Models/SnippetsStore/SnippetsStore.h"
#include "Models/Tags/TagWrites.h"
#include "Models/TrashLog/TrashLog.h"
#include "Models/Updates/UpdateManager.h"
#include "Models/Workspaces/WorkspaceStore.h"
#include "Platform/BundleInfo.h"
#include "Platform/DesktopEntryCatalog.h"
#include "Platform/FolderChooser.h"
#include "Platform/KeyringLocks.h"
#include "Views/FileViews/IconCache.h"
#include "Views/FileViews/ThumbnailCache.h"
#include "Models/Git/GitStatusSources.h"
#include "Models/AppState/SheetState.h"
#include "Models/AppState/WindowStores.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>
#include <QtGlobal>

namespace Pelk {

namespace {
AppServices *s_current = nullptr; // main thread only

// What a running status source reads of the repository at root (GitStatusSources::sharedRead).
QCoro::Task<std::optional<RepoInfo>> sharedRepoOf(GitStatusSources *sources, QUrl root)
{
    if (!sources)
        co_return std::nullopt;
    QCoro::Task<std::optional<GitStatusSources::SharedRead>> asking = sources->sharedRead(root);
    const std::optional<GitStatusSources::SharedRead> read = co_await std::move(asking);
    co_return read ? std::optional<RepoInfo>(read->repo) : std::nullopt;
}
} // namespace

AppServices::AppServices() : m_core(std::in_place), m_previous(s_current)
{
    s_current = this;
}

AppServices::~AppServices()
{
    endExchanges();
    // The stores' last changes reach the disk first, before anything else here could hold up
    // the ending (and so the exit watchdog) and while the pools their writers use still run.
    flushStores();
    m_desktopEntries.reset(); // its watch ends before the hub's
    m_tagWrites.reset();
    m_aiPreferences.reset();
    m_snippets.reset();
    m_clipboardHistory.reset();
    m_updates.reset();
    m_workspaces.reset();
    m_queueViewModel.reset();
    m_repoDiscovery.reset(); // its watches, timers and files end before the git sources' and the core's
    // Git sources stop their polls and watchers before the core's watchers and pools end.
    m_gitStatusSources.reset();
    m_thumbnails.reset();
    m_icons.reset();
    m_recentPaths.reset();
    m_favorites.reset();
    m_sheets.reset();
    m_connections.reset();
    m_sshHosts.reset();
    m_awsProfiles.reset();
    m_networkSession.reset(); // after the stores and sessions whose drivers send through it
    m_trashLog.reset();
    m_bookmarks.reset();
    m_shortcuts.reset();
    m_preferences.reset();
    s_current = m_previous;
    m_core.reset();
    // Ending the queues and pools finished their streams; the consumers' resumptions wait in the
    // main thread's queue, and each only sees its stream's end and returns.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// HTTP exchanges still under way (an AI answer, a bucket's listing, the update feed) end first,
// while every store their callers may touch still stands: each awaiting coroutine sees its reply
// aborted and finishes. The session's end would delete the replies without a word, and leave
// their coroutines waiting for good. An ended exchange may start another (a redirect): a few
// rounds take those too.
void AppServices::endExchanges()
{
    QNetworkAccessManager *session = m_networkSession.ifMade();
    if (!session)
        return;
    for (int round = 0; round < 4; ++round) {
        QList<QPointer<QNetworkReply>> running;
        for (QNetworkReply *reply : session->findChildren<QNetworkReply *>()) {
            if (!reply->isFinished())
                running.append(reply);
        }
        if (running.isEmpty())
            return;
        for (const QPointer<QNetworkReply> &reply : std::as_const(running)) {
            if (reply)
                reply->abort();
        }
    }
}

void AppServices::flushStores()
{
    if (ShortcutStore *shortcuts = m_shortcuts.ifMade())
        shortcuts->flush();
    if (TrashLog *trashLog = m_trashLog.ifMade())
        trashLog->flush();
    if (WorkspaceStore *workspaces = m_workspaces.ifMade())
        workspaces->flush();
    if (RepoDiscovery *discovery = m_repoDiscovery.ifMade())
        discovery->flush();
    if (SnippetsStore *snippets = m_snippets.ifMade())
        snippets->flush();
    if (FavoritesStore *favorites = m_favorites.ifMade())
        favorites->flush();
}

AppServices &AppServices::current()
{
    if (!s_current)
        qFatal("Pelk: an application store was used while no AppServices exist (create them in main)");
    return *s_current;
}

PreferencesStore &AppServices::preferences()
{
    return m_preferences.get([] { return std::make_unique<PreferencesStore>(); });
}

ShortcutStore &AppServices::shortcuts()
{
    return m_shortcuts.get([] { return std::make_unique<ShortcutStore>(); });
}

BookmarkStore &AppServices::bookmarks()
{
    return m_bookmarks.get([] { return std::make_unique<BookmarkStore>(&FolderChooser::chooseFolder); });
}

TrashLog &AppServices::trashLog()
{
    return m_trashLog.get([] { return std::make_unique<TrashLog>(); });
}

ConnectionStore &AppServices::connections()
{
    return m_connections.get([this] {
        return std::make_unique<ConnectionStore>(QString(), ConnectionStore::keychainServiceName(), &awsProfiles(), &sshHosts(),
                                                 RemoteAccess{&networkSession(), &KeyringLocks::lockedItemExists});
    });
}

SSHConfigDiscovery &AppServices::sshHosts()
{
    return m_sshHosts.get([this] {
        return std::make_unique<SSHConfigDiscovery>(Paths::homeDir() + QStringLiteral("/.ssh/config"), QStringLiteral("/usr/bin/ssh"),
                                                    &preferences());
    });
}

AWSProfileDiscovery &AppServices::awsProfiles()
{
    return m_awsProfiles.get([this] {
        const QString folder = Paths::homeDir() + QStringLiteral("/.aws/");
        return std::make_unique<AWSProfileDiscovery>(folder + QStringLiteral("credentials"), folder + QStringLiteral("config"),
                                                     &preferences());
    });
}

QNetworkAccessManager &AppServices::networkSession()
{
    return m_networkSession.get([] { return std::make_unique<QNetworkAccessManager>(); });
}

SheetState &AppServices::sheets()
{
    return m_sheets.get([] { return std::make_unique<SheetState>(); });
}

SheetState *AppServices::activeWindowSheets() const
{
    return static_cast<SheetState *>(m_activeWindowSheets.data());
}

void AppServices::setActiveWindowSheets(SheetState *sheets)
{
    m_activeWindowSheets = sheets;
}

FavoritesStore &AppServices::favorites()
{
    return m_favorites.get([] { return std::make_unique<FavoritesStore>(FavoritesStore::defaultPath()); });
}

RecentPathsStore &AppServices::recentPaths()
{
    return m_recentPaths.get([this] { return std::make_unique<RecentPathsStore>(UserDefaults::standard(), preferences()); });
}

IconCache &AppServices::icons()
{
    return m_icons.get([] { return std::make_unique<IconCache>(); });
}

ThumbnailCache &AppServices::thumbnails()
{
    return m_thumbnails.get([] { return std::make_unique<ThumbnailCache>(); });
}

GitStatusSources &AppServices::gitStatusSources()
{
    return m_gitStatusSources.get([this] { return std::make_unique<GitStatusSources>(m_core->git()); });
}

WorkspaceStore &AppServices::workspaces()
{
    return m_workspaces.get([] { return std::make_unique<WorkspaceStore>(); });
}

UpdateManager &AppServices::updates()
{
    return m_updates.get([this] {
        UpdateChecker::Options options;
        options.currentVersion = BundleInfo::current().shownVersion();
        return std::make_unique<UpdateManager>(std::make_unique<UpdateChecker>(preferences(), options));
    });
}

QueueViewModel &AppServices::queueViewModel()
{
    return m_queueViewModel.get([this] { return std::make_unique<QueueViewModel>(m_core->transferQueue()); });
}

RepoDiscovery &AppServices::repoDiscovery()
{
    return m_repoDiscovery.get([this] {
        auto discovery = std::make_unique<RepoDiscovery>(m_core->git(), preferences(), RepoDiscoveryFiles::standard(),
                                                         DiscoveryClock::system());
        // A shown repository's status source answers for it while its watches heard nothing.
        discovery->setLiveStatus([this](const QUrl &root) -> std::optional<RepoInfo> {
            const GitStatusSources *sources = m_gitStatusSources.ifMade();
            return sources ? sources->currentRepo(root) : std::nullopt;
        });
        discovery->setSharedStatus([this](QUrl root) { return sharedRepoOf(m_gitStatusSources.ifMade(), std::move(root)); });
        return discovery;
    });
}

ClipboardHistory &AppServices::clipboardHistory()
{
    return m_clipboardHistory.get([] { return std::make_unique<ClipboardHistory>(); });
}

SnippetsStore &AppServices::snippets()
{
    return m_snippets.get([this] { return std::make_unique<SnippetsStore>(clipboardHistory()); });
}

DesktopEntryCatalog &AppServices::desktopEntries()
{
    return m_desktopEntries.get([] { return std::make_unique<DesktopEntryCatalog>(); });
}

TagWrites &AppServices::tagWrites()
{
    return m_tagWrites.get([] { return std::make_unique<TagWrites>(); });
}

WindowStores AppServices::windowStores()
{
    return {trashLog(), connections()};
}

AIPreferences &AppServices::aiPreferences()
{
    return m_aiPreferences.get([this] { return std::make_unique<AIPreferences>(nullptr, nullptr, &networkSession()); });
}

// --- The application's stores as views and the shell reach them ---------------------------
// Each store declares its shared() for the views and the shell; it is defined here, beside the
// owner. A model is handed what it uses when it is made: the Models target links without these
// definitions (pelk-models-alone), so a model that names one does not build.

PreferencesStore &PreferencesStore::shared()
{
    return AppServices::current().preferences();
}

ShortcutStore &ShortcutStore::shared()
{
    return AppServices::current().shortcuts();
}

BookmarkStore &BookmarkStore::shared()
{
    return AppServices::current().bookmarks();
}

TrashLog &TrashLog::shared()
{
    return AppServices::current().trashLog();
}

ConnectionStore &ConnectionStore::shared()
{
    return AppServices::current().connections();
}

SSHConfigDiscovery &SSHConfigDiscovery::shared()
{
    return AppServices::current().sshHosts();
}

AWSProfileDiscovery &AWSProfileDiscovery::shared()
{
    return AppServices::current().awsProfiles();
}

RecentPathsStore &RecentPathsStore::shared()
{
    return AppServices::current().recentPaths();
}

GitStatusSources &GitStatusSources::shared()
{
    return AppServices::current().gitStatusSources();
}

WorkspaceStore &WorkspaceStore::shared()
{
    return AppServices::current().workspaces();
}

UpdateManager &UpdateManager::shared()
{
    return AppServices::current().updates();
}

QueueViewModel &QueueViewModel::shared()
{
    return AppServices::current().queueViewModel();
}

AIPreferences &AIPreferences::shared()
{
    return AppServices::current().aiPreferences();
}

RepoDiscovery &RepoDiscovery::shared()
{
    return AppServices::current().repoDiscovery();
}

ClipboardHistory &ClipboardHistory::shared()
{
    return AppServices::current().clipboardHistory();
}

SnippetsStore &SnippetsStore::shared()
{
    return AppServices::current().snippets();
}

DesktopEntryCatalog &DesktopEntryCatalog::shared()
{
    return AppServices::current().desktopEntries();
}

SheetState &SheetState::shared()
{
    AppServices &services = AppServices::current();
    if (SheetState *window = services.activeWindowSheets())
        return *window;
    return services.sheets();
}

TagWrites &TagWrites::shared()
{
    return AppServices::current().tagWrites();
}

} // namespace Pelk
