#pragma once

#include "FileEntry.h"
#include "FolderChange.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

namespace Pelk {

// Announces, on the main thread, what happened to a watched folder: its snapshots were dropped
// (a change no name describes, or someone invalidated it), so a view showing it lists it again;
// or named children changed, and the change is given as the entries they are now.
class FilesystemCacheNotifier : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void invalidated(const QUrl &url);
    // The cached listings of the folder hold the change already.
    void entriesChanged(const QUrl &url, const Pelk::FolderChange &change);
};

// The most recent listings of up to 64 folders (keys) holding at most byteCapacity bytes
// between them, least recently used evicted first; a listing larger than that on its own is not
// kept (a folder of a few million entries would otherwise stay in memory long after it was
// left, and listing it again costs no more than the first time). Each
// cached folder has one FilesystemWatcher of its own children (not the tree below them), which
// names the children that changed: those are stat'ed (one statx each, off the strand) and the
// folder's snapshots are patched by them, kept in the listing order, and the notifier is told.
// A change no name describes (a lost event queue, the folder itself) drops both of the
// folder's keys and is announced as an invalidation. The watcher stays through changes (no
// folder is walked or watched again for a change), and goes when the folder leaves the cache
// by eviction; folders watched without a key are kept to 64 as well. The watch follows the
// folder's path (InotifyHub): a folder removed, replaced or made again drops its snapshots, and
// the new one is watched. One that could not be placed is tried again at the next listing.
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
    // About a million entries of short names: a folder of two million is listed again when it
    // is entered again, rather than held for good.
    static constexpr qint64 defaultByteCapacity = qint64(128) << 20;

    explicit FilesystemCache(qint64 byteCapacity = defaultByteCapacity);
    ~FilesystemCache();
    FilesystemCache(const FilesystemCache &) = delete;
    FilesystemCache &operator=(const FilesystemCache &) = delete;

    static FilesystemCache &shared();

    QFuture<std::optional<Entry>> get(const Key &key); // a hit makes the key the most recent
    // What a snapshot holds, kept current with every change: its entries, and the bytes of
    // those that are not folders. Asking is no use of the key and no pass over the listing.
    struct Totals
    {
        qint64 items = 0;
        qint64 bytes = 0;
    };
    QFuture<std::optional<Totals>> totals(const Key &key);
    QFuture<void> set(const Key &key, const Entry &entry);
    // With the number of changes seen before the listing read its folder (its ticket's
    // changesBefore()): patches the listing with the named changes seen meanwhile, or stores
    // nothing when one of them named nothing (or too many came), so a listing that raced a
    // change never stands in the cache as current.
    QFuture<void> set(const Key &key, const Entry &entry, quint64 changesBefore);

private:
    struct State;

public:
    // A listing of a key that runs: while its ticket lives, whenListed(key) waits, so a second
    // reader of the folder takes the first one's result. The ticket may outlive the cache.
    class ListingTicket
    {
    public:
        ListingTicket() = default;
        ListingTicket(ListingTicket &&other) noexcept { *this = std::move(other); }
        ListingTicket &operator=(ListingTicket &&other) noexcept;
        ~ListingTicket();
        // Puts the folder's watch in place, once (on the cache's strand; it does not wait).
        void watch();
        // Before the listing reads its folder: puts the watch in place when nobody did, waits
        // until it stands and gives the number of changes seen so far, for set(). Call it on a
        // pool thread only.
        quint64 changesBefore();

    private:
        friend class FilesystemCache;
        std::weak_ptr<State> m_state;
        Key m_key;
        QFuture<quint64> m_changes;
    };
    // A running listing of key whose folder is watched at once (changesBefore() waits for the
    // strand): call it on a pool thread only.
    ListingTicket beginListingOf(const Key &key);
    // The listing counts as running from now on, but its folder is watched only once the
    // ticket's watch() or changesBefore() is called: placing the watch of a large folder (the
    // kernel marks every child it holds) holds up a read of its names, so a reader may read
    // first what a later check can vouch for.
    ListingTicket beginListingLater(const Key &key);
    // Finished once no listing of key is running (at once when none is).
    QFuture<void> whenListed(const Key &key);
    QFuture<void> invalidate(const QUrl &url);
    QFuture<void> invalidateAll();
    QFuture<int> count();
    QFuture<qint64> heldBytes(); // what the kept listings take, as byteCapacity counts it
    // The bytes an entry of a listing is counted for: the entry, its name and their blocks'
    // overhead (a name shared with a row is counted all the same).
    static qint64 entryBytes(const FileEntry &entry);
    QFuture<QList<QUrl>> watchedFolders(); // the folders whose watcher is running

    // Lives on the application's main thread; valid as long as the cache.
    FilesystemCacheNotifier *notifier() const;

    // Another face of this cache over the same snapshots and watches, for work that may run on
    // after this object has ended (a listing on the pool): the state lives while either does.
    std::shared_ptr<FilesystemCache> sharedFace() const;

private:
    explicit FilesystemCache(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

size_t qHash(const FilesystemCache::Key &key, size_t seed = 0);

} // namespace Pelk
