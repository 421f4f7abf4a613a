#pragma once

#include "FileEntry.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

namespace Pelk {

// Announces, on the main thread, that a folder's snapshots were dropped because the folder
// changed (or someone invalidated it), so a view showing it can list it again.
class FilesystemCacheNotifier : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void invalidated(const QUrl &url);
};

// The most recent listings of up to 64 folders (keys), least recently used evicted first. Each
// cached folder has one FilesystemWatcher of its own children (not the tree below them); a
// change drops both of the folder's keys and tells the notifier. The watcher stays through
// such an invalidation (no folder is walked or watched again for a change), and goes when the
// folder leaves the cache by eviction; folders watched without a key are kept to 64 as well.
// An actor: every operation runs on the cache's own strand and returns a future; the strand
// never waits on the disk.
class FilesystemCache
{
public:
    struct Key
    {
        QUrl url;
        bool showHidden = false;
        friend bool operator==(const Key &a, const Key &b) { return a.url == b.url && a.showHidden == b.showHidden; }
    };

    struct Entry
    {
        QList<FileEntry> snapshot; // sorted as the listing returned it
        QDateTime loadedAt;        // when the listing finished
    };

    static constexpr int capacity = 64;

    FilesystemCache();
    ~FilesystemCache();
    FilesystemCache(const FilesystemCache &) = delete;
    FilesystemCache &operator=(const FilesystemCache &) = delete;

    static FilesystemCache &shared();

    QFuture<std::optional<Entry>> get(const Key &key); // a hit makes the key the most recent
    QFuture<void> set(const Key &key, const Entry &entry);
    // Before a listing reads a folder: watches it (if not yet) and gives the number of changes
    // seen so far. set() with that number stores nothing when the folder changed meanwhile, so
    // a listing that raced a change never stands in the cache as current.
    QFuture<quint64> beginListing(const QUrl &url);
    QFuture<void> set(const Key &key, const Entry &entry, quint64 changesBefore);
    QFuture<void> invalidate(const QUrl &url);
    QFuture<void> invalidateAll();
    QFuture<int> count();
    QFuture<QList<QUrl>> watchedFolders(); // the folders whose watcher is running

    // Lives on the application's main thread; valid as long as the cache.
    FilesystemCacheNotifier *notifier() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

size_t qHash(const FilesystemCache::Key &key, size_t seed = 0);

} // namespace Pelk
