#pragma once

#include "Platform/LazyService.h"
#include "Services/CoreServices.h"

#include <QPointer>

#include <memory>

#include <optional>

namespace Pelk {

class AIPreferences;
class AWSProfileDiscovery;
class BookmarkStore;
class ClipboardHistory;
class ConnectionStore;
class DesktopEntryCatalog;
class FavoritesStore;
class RecentPathsStore;
class RepoDiscovery;
class GitStatusSources;
class IconCache;
class PreferencesStore;
class QueueViewModel;
class SheetState;
class SnippetsStore;
class ShortcutStore;
class SSHConfigDiscovery;
class TagWrites;
class ThumbnailCache;
class TrashLog;
class UpdateManager;
class WorkspaceStore;
struct WindowStores;

} // namespace Pelk

class QNetworkAccessManager;

namespace Pelk {

// The application's composition root: owns its process-wide stores and caches on top of the
// core services (the one place models and views reach upward, through their shared()). main()
// makes one right after the QApplication and before any window, and it ends before the
// application object does; the test runner and pelk-bench make one the same way. Each store's
// shared() reaches the current owner's instance, made on first use (main thread). Ending: the
// stores' pending writes reach the disk, the application's stores go (newest first), then the
// core services (see CoreServices), then the continuations that the ending queued on the main
// thread run, so coroutines waiting on a stream see its end and free themselves before the
// application object goes.
class AppServices
{
public:
    AppServices();
    ~AppServices();
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    static AppServices &current();

    CoreServices &core() { return *m_core; }
    PreferencesStore &preferences();
    ShortcutStore &shortcuts();
    BookmarkStore &bookmarks();
    TrashLog &trashLog();
    ConnectionStore &connections();
    SSHConfigDiscovery &sshHosts();
    AWSProfileDiscovery &awsProfiles();
    // The process's one HTTP session on the main thread, shared by the HTTP drivers (S3,
    // WebDAV) of remote sessions and connection tests.
    QNetworkAccessManager &networkSession();
    // The process's own sheet state (see SheetState::shared()) and the most recently active
    // main window's, which writers outside a window use while it lives.
    SheetState &sheets();
    SheetState *activeWindowSheets() const;
    void setActiveWindowSheets(SheetState *sheets);
    FavoritesStore &favorites();
    RecentPathsStore &recentPaths();
    IconCache &icons();
    ThumbnailCache &thumbnails();
    GitStatusSources &gitStatusSources();
    WorkspaceStore &workspaces();
    UpdateManager &updates();
    QueueViewModel &queueViewModel(); // over the core's transfer queue
    AIPreferences &aiPreferences();
    RepoDiscovery &repoDiscovery();   // the one list of repositories every view shows
    ClipboardHistory &clipboardHistory();
    SnippetsStore &snippets(); // its {{clipboard}} reads clipboardHistory()
    DesktopEntryCatalog &desktopEntries(); // the installed applications, read off the main thread
    TagWrites &tagWrites(); // the one way items get and lose tags; the Tags sections follow it
    // What the shell hands each window's model: the trash log and the connection store.
    WindowStores windowStores();

private:
    void endExchanges();
    void flushStores();

    std::optional<CoreServices> m_core; // first made, last ended
    AppServices *m_previous = nullptr;
    LazyService<PreferencesStore> m_preferences;
    LazyService<ShortcutStore> m_shortcuts;
    LazyService<BookmarkStore> m_bookmarks;
    LazyService<TrashLog> m_trashLog;
    LazyService<ConnectionStore> m_connections;
    LazyService<SSHConfigDiscovery> m_sshHosts;
    LazyService<AWSProfileDiscovery> m_awsProfiles;
    LazyService<QNetworkAccessManager> m_networkSession;
    LazyService<SheetState> m_sheets;
    QPointer<QObject> m_activeWindowSheets; // a SheetState
    LazyService<FavoritesStore> m_favorites;
    LazyService<RecentPathsStore> m_recentPaths;
    LazyService<IconCache> m_icons;
    LazyService<ThumbnailCache> m_thumbnails;
    LazyService<GitStatusSources> m_gitStatusSources;
    LazyService<WorkspaceStore> m_workspaces;
    LazyService<UpdateManager> m_updates;
    LazyService<QueueViewModel> m_queueViewModel;
    LazyService<AIPreferences> m_aiPreferences;
    LazyService<RepoDiscovery> m_repoDiscovery;
    LazyService<ClipboardHistory> m_clipboardHistory;
    LazyService<SnippetsStore> m_snippets;
    LazyService<DesktopEntryCatalog> m_desktopEntries;
    LazyService<TagWrites> m_tagWrites;
};

} // namespace Pelk
