#include "FilesystemCache.h"

#include "FilesystemWatcher.h"
#include "FolderReader.h"
#include "HiddenNames.h"
#include "ListingPatch.h"

#include "Platform/FileSystemError.h"
#include "Platform/InotifyHub.h"
#include "Platform/Logging.h"
#include "Platform/ProcessMemory.h"
#include "Platform/SerialQueue.h"
#include "Services/CoreServices.h"
#include "Platform/WorkPool.h"
#include "Platform/PostTo.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <deque>

namespace Pelk {

size_t qHash(const FilesystemCache::Key &key, size_t seed)
{
    return qHashMulti(seed, key.url, key.showHidden);
}

namespace {

// Named changes a listing that raced them can still be patched with; past this many, such a
// listing is dropped (the next one reads the folder again).
constexpr size_t kKeptChanges = 64;
// Changes gathered on a snapshot before they are folded into it even though nobody asked.
constexpr qsizetype kFoldAfter = 256;

} // namespace

// Everything the strand owns. Watcher callbacks hold it weakly, so a change reported after
// the cache has gone does nothing.
struct FilesystemCache::State
{
    struct Watched
    {
        std::shared_ptr<FilesystemWatcher> watcher;
        quint64 changes = 0; // changes reported so far
        // The last named changes, each with the count it brought changes to; a change that named
        // nothing empties it.
        std::deque<std::pair<quint64, FolderChange>> recent;
    };

    // A snapshot and the named changes not yet folded into it (folded when it is asked for, or
    // when many have gathered): a folder that keeps changing while nobody looks costs a lookup
    // per change, not a pass over its listing.
    struct Stored
    {
        Entry entry;
        ListingPatch::Changes pending;
        Totals totals;
        qint64 bytes = 0; // as byteCapacity counts them

        explicit Stored(Entry stored = {}) : entry(std::move(stored))
        {
            for (const FileEntry &item : std::as_const(entry.snapshot))
                count(item, 1);
        }

        void count(const FileEntry &item, int sign)
        {
            totals.items += sign;
            bytes += sign * entryBytes(item);
            if (!item.isDirectory())
                totals.bytes += sign * std::max<qint64>(item.size(), 0);
        }

        // A named change on top of those gathered: the totals follow it at once (what a name
        // held before is the last change's, or the listing's), the listing when it is folded.
        void take(const FolderChange &change, bool showHidden)
        {
            const auto was = [this](const FileEntry &named) -> std::optional<FileEntry> {
                if (const auto it = pending.constFind(named.leafName()); it != pending.constEnd())
                    return *it;
                return ListingPatch::find(entry.snapshot, named);
            };
            for (const QList<FileEntry> *named : {&change.present, &change.vanished}) {
                for (const FileEntry &item : *named) {
                    if (!showHidden && change.isHidden(item))
                        continue;
                    if (const std::optional<FileEntry> before = was(item))
                        count(*before, -1);
                    if (named == &change.present)
                        count(item, 1);
                }
            }
            ListingPatch::gather(pending, change, showHidden);
            if (pending.size() > kFoldAfter)
                fold();
        }

        void fold()
        {
            ListingPatch::apply(entry.snapshot, pending);
            pending.clear();
        }
    };

    struct Running
    {
        int listings = 0;
        QList<std::shared_ptr<QPromise<void>>> waiting;
    };

    // Cache work is short and never touches the disk beyond placing a watch, so it runs on the
    // CPU pool: listings on the I/O pool may wait for it without ever starving it.
    SerialQueue queue{QStringLiteral("pelk.fscache"), WorkPool::cpu()};
    QHash<Key, Stored> storage;
    QList<Key> lru; // least recently used first
    QHash<QUrl, Watched> watchers;
    QList<QUrl> watchOrder; // watched folders, least recently used first
    QHash<Key, Running> running;
    QPointer<FilesystemCacheNotifier> notifier;
    qint64 byteCapacity = defaultByteCapacity;

    ~State()
    {
        watchers.clear(); // stops them before the notifier goes
        for (Running &run : running) {
            for (const auto &promise : std::as_const(run.waiting))
                promise->finish();
        }
        if (notifier)
            notifier->deleteLater();
    }

    void touch(const Key &key)
    {
        lru.removeOne(key);
        lru.append(key);
    }

    bool hasKeyFor(const QUrl &url) const
    {
        for (bool hidden : {false, true}) {
            if (storage.contains(Key{url, hidden}))
                return true;
        }
        return false;
    }

    Watched &watch(const std::shared_ptr<State> &self, const QUrl &url)
    {
        watchOrder.removeOne(url);
        watchOrder.append(url);
        auto it = watchers.find(url);
        if (it != watchers.end()) {
            // A folder that could not be watched when it was first listed (not there yet, or
            // no watch left) is tried again by each listing: kept stopped, it would leave the
            // folder's snapshots unwatched for good once it is there.
            if (!it->watcher->isRunning())
                it->watcher->start();
            return *it;
        }
        std::weak_ptr<State> weak = self;
        // The listing shows the folder's children: their names, kinds, sizes and dates. What
        // happens further down changes none of that, so only the children are watched, and the
        // watch names the ones that changed.
        auto watcher = std::make_shared<FilesystemWatcher>(
            url, FilesystemWatcher::ChangeCallback([weak, url](const InotifyHub::Change &change) {
                State::changedLater(weak, url, change);
            }),
            FilesystemWatcher::Scope::children, InotifyHub::Share::listings);
        watcher->start(); // kept even when it could not start: the folder then has no live watch
        return *watchers.insert(url, Watched{std::move(watcher), 0, {}});
    }

    void store(const std::shared_ptr<State> &self, const Key &key, const Entry &entry)
    {
        Stored stored(entry);
        if (stored.bytes > byteCapacity) {
            // Not kept, and an earlier snapshot of it would be stale from now on. The folder
            // keeps its watch as a listed folder does (the view showing it hears its changes).
            drop(key);
            watch(self, key.url);
            evictIfNeeded();
            return;
        }
        if (auto it = storage.find(key); it != storage.end()) {
            std::swap(*it, stored);
            touch(key);
            ProcessMemory::released(stored.bytes);
        } else {
            storage.insert(key, std::move(stored));
            lru.append(key);
            watch(self, key.url);
        }
        evictIfNeeded();
    }

    // Removes a key's snapshot; its memory goes back once the views let go of it too.
    bool drop(const Key &key)
    {
        const auto it = storage.find(key);
        if (it == storage.end())
            return false;
        const qint64 bytes = it->bytes;
        storage.erase(it);
        lru.removeAll(key);
        ProcessMemory::released(bytes);
        return true;
    }

    qint64 heldBytes() const
    {
        qint64 held = 0;
        for (const Stored &stored : storage)
            held += stored.bytes;
        return held;
    }

    // A listing read while the folder changed: patched with the named changes it may have
    // missed (a change it saw already is put in again as it is now), or dropped.
    bool catchUp(const Key &key, Entry &entry, quint64 changesBefore) const
    {
        const auto it = watchers.constFind(key.url);
        if (it == watchers.constEnd() || it->changes == changesBefore)
            return true;
        const auto &recent = it->recent;
        if (recent.empty() || recent.front().first > changesBefore + 1 || recent.back().first != it->changes)
            return false; // a change without names came, or too many came
        ListingPatch::Changes missed;
        for (const auto &[count, change] : recent) {
            if (count > changesBefore)
                ListingPatch::gather(missed, change, key.showHidden);
        }
        ListingPatch::apply(entry.snapshot, missed);
        return true;
    }

    void evictIfNeeded()
    {
        // The most recent key always fits on its own (a larger listing is never stored).
        for (qint64 held = heldBytes(); lru.size() > capacity || (held > byteCapacity && lru.size() > 1);) {
            const Key oldest = lru.first();
            if (const auto it = storage.constFind(oldest); it != storage.constEnd())
                held -= it->bytes;
            drop(oldest);
            if (!hasKeyFor(oldest.url))
                unwatch(oldest.url);
        }
        // Folders listed but not (or no longer) cached keep their watch until too many have.
        for (qsizetype i = 0; watchers.size() > capacity && i < watchOrder.size();) {
            const QUrl url = watchOrder.at(i);
            if (hasKeyFor(url)) {
                ++i;
                continue;
            }
            unwatch(url);
        }
    }

    void unwatch(const QUrl &url)
    {
        watchers.remove(url);
        watchOrder.removeOne(url);
    }

    bool invalidate(const QUrl &url)
    {
        bool dropped = false;
        for (bool hidden : {false, true})
            dropped = drop(Key{url, hidden}) || dropped;
        return dropped;
    }

    void noteWholeChange(const QUrl &url)
    {
        if (auto it = watchers.find(url); it != watchers.end()) {
            ++it->changes; // a listing still reading it must not store what it read
            it->recent.clear();
        }
    }

    void applyNamed(const QUrl &url, const FolderChange &change)
    {
        if (auto it = watchers.find(url); it != watchers.end()) {
            it->recent.emplace_back(++it->changes, change);
            if (it->recent.size() > kKeptChanges)
                it->recent.pop_front();
        }
        for (bool hidden : {false, true}) {
            if (auto stored = storage.find(Key{url, hidden}); stored != storage.end())
                stored->take(change, hidden);
        }
    }

    // From a watcher's queue: the named children are stat'ed there (off the strand, which never
    // touches the disk), then the change hops onto the strand. Every change is announced, even
    // one that finds no snapshot to patch or drop: a view may be listing the folder right now.
    static void changedLater(const std::weak_ptr<State> &weak, const QUrl &url, const InotifyHub::Change &change)
    {
        // Watches outlive the views (they stay through changes), so a change may be reported
        // while the process ends; by then the strand's pool is being taken down.
        if (!QCoreApplication::instance() || QCoreApplication::closingDown())
            return;
        auto state = weak.lock();
        if (!state)
            return;
        std::optional<FolderChange> named;
        // A changed .hidden changes which names are hidden: that no name describes.
        const bool hiddenList = std::find(change.names.cbegin(), change.names.cend(), QByteArray(HiddenNames::fileName))
            != change.names.cend();
        if (!change.whole && !hiddenList) {
            try {
                FolderReader::Named read = FolderReader::readNamed(url, change.names);
                named = FolderChange{std::move(read.present), std::move(read.vanished), std::move(read.listedHidden)};
            } catch (const FileSystemError &error) {
                // A folder removed with its entries is no failure: the whole change says it.
                if (error.code() != ENOENT && error.code() != ENOTDIR)
                    qCInfo(lcFs, "changed entries of %s not read: %s", qUtf8Printable(url.toString()), qUtf8Printable(error.message()));
            } catch (const std::exception &error) {
                qCInfo(lcFs, "changed entries of %s not read: %s", qUtf8Printable(url.toString()), error.what());
            }
        }
        state->queue.post([weak, url, named] {
            auto alive = weak.lock();
            if (!alive)
                return;
            if (named) {
                alive->applyNamed(url, *named);
                alive->announceEntries(url, *named);
                return;
            }
            alive->noteWholeChange(url);
            alive->invalidate(url);
            alive->announce(url);
        });
    }

    void announce(const QUrl &url)
    {
        if (!notifier)
            return;
        FilesystemCacheNotifier *target = notifier.data();
        postTo(target, [target, url] { Q_EMIT target->invalidated(url); });
    }

    void announceEntries(const QUrl &url, const FolderChange &change)
    {
        if (!notifier)
            return;
        FilesystemCacheNotifier *target = notifier.data();
        postTo(target, [target, url, change] { Q_EMIT target->entriesChanged(url, change); });
    }

    void endListing(const Key &key)
    {
        auto it = running.find(key);
        if (it == running.end() || --it->listings > 0)
            return;
        const auto waiting = std::move(it->waiting);
        running.erase(it);
        for (const auto &promise : waiting)
            promise->finish();
    }
};

FilesystemCache::FilesystemCache(qint64 byteCapacity) : m_state(std::make_shared<State>())
{
    m_state->byteCapacity = byteCapacity;
    auto *notifier = new FilesystemCacheNotifier;
    if (QCoreApplication *app = QCoreApplication::instance())
        notifier->moveToThread(app->thread());
    m_state->notifier = notifier;
}

FilesystemCache::FilesystemCache(std::shared_ptr<State> state) : m_state(std::move(state)) {}

std::shared_ptr<FilesystemCache> FilesystemCache::sharedFace() const
{
    return std::shared_ptr<FilesystemCache>(new FilesystemCache(m_state));
}

FilesystemCache::~FilesystemCache()
{
    // The strand may still hold work; the state goes with the last of it. A cache whose strand
    // never ran anything holds nothing (no snapshot, no watch): it goes here, and no pool
    // thread is started only to drop it (a process that lists once, uncached, and ends).
    auto state = std::move(m_state);
    if (!state->queue.wasUsed())
        return;
    state->queue.post([state]() mutable { state.reset(); });
}

FilesystemCache &FilesystemCache::shared()
{
    return CoreServices::current().filesystemCache();
}

FilesystemCacheNotifier *FilesystemCache::notifier() const
{
    return m_state->notifier.data();
}

QFuture<std::optional<FilesystemCache::Entry>> FilesystemCache::get(const Key &key)
{
    auto state = m_state;
    return state->queue.run([state, key]() -> std::optional<Entry> {
        auto it = state->storage.find(key);
        if (it == state->storage.end())
            return std::nullopt;
        state->touch(key);
        if (!it->pending.isEmpty())
            it->fold();
        return it->entry;
    });
}

QFuture<std::optional<FilesystemCache::Totals>> FilesystemCache::totals(const Key &key)
{
    auto state = m_state;
    return state->queue.run([state, key]() -> std::optional<Totals> {
        const auto it = state->storage.constFind(key);
        return it == state->storage.constEnd() ? std::nullopt : std::optional<Totals>(it->totals);
    });
}

QFuture<void> FilesystemCache::set(const Key &key, const Entry &entry)
{
    auto state = m_state;
    return state->queue.run([state, key, entry] { state->store(state, key, entry); });
}

FilesystemCache::ListingTicket FilesystemCache::beginListingOf(const Key &key)
{
    ListingTicket ticket = beginListingLater(key);
    ticket.changesBefore();
    return ticket;
}

FilesystemCache::ListingTicket FilesystemCache::beginListingLater(const Key &key)
{
    auto state = m_state;
    state->queue.post([state, key] { ++state->running[key].listings; });
    ListingTicket ticket;
    ticket.m_state = state;
    ticket.m_key = key;
    return ticket;
}

void FilesystemCache::ListingTicket::watch()
{
    auto state = m_state.lock();
    if (m_changes.isValid() || !state)
        return;
    m_changes = state->queue.run([state, url = m_key.url] {
        const quint64 changes = state->watch(state, url).changes;
        state->evictIfNeeded();
        return changes;
    });
}

quint64 FilesystemCache::ListingTicket::changesBefore()
{
    watch();
    return m_changes.isValid() ? m_changes.result() : 0;
}

FilesystemCache::ListingTicket &FilesystemCache::ListingTicket::operator=(ListingTicket &&other) noexcept
{
    m_state = std::exchange(other.m_state, {});
    m_key = other.m_key;
    m_changes = other.m_changes;
    return *this;
}

FilesystemCache::ListingTicket::~ListingTicket()
{
    if (auto state = m_state.lock())
        state->queue.post([state, key = m_key] { state->endListing(key); });
}

QFuture<void> FilesystemCache::whenListed(const Key &key)
{
    auto state = m_state;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    state->queue.post([state, key, promise] {
        auto it = state->running.find(key);
        if (it == state->running.end())
            promise->finish();
        else
            it->waiting.push_back(promise);
    });
    return done;
}

QFuture<void> FilesystemCache::set(const Key &key, const Entry &entry, quint64 changesBefore)
{
    auto state = m_state;
    return state->queue.run([state, key, entry, changesBefore] {
        Entry current = entry;
        if (state->catchUp(key, current, changesBefore))
            state->store(state, key, current);
    });
}

QFuture<void> FilesystemCache::invalidate(const QUrl &url)
{
    auto state = m_state;
    return state->queue.run([state, url] {
        state->noteWholeChange(url);
        if (state->invalidate(url))
            state->announce(url);
    });
}

QFuture<void> FilesystemCache::invalidateAll()
{
    auto state = m_state;
    return state->queue.run([state] {
        ProcessMemory::released(state->heldBytes());
        state->storage.clear();
        state->lru.clear();
        state->watchers.clear();
        state->watchOrder.clear();
    });
}

QFuture<int> FilesystemCache::count()
{
    auto state = m_state;
    return state->queue.run([state] { return int(state->storage.size()); });
}

QFuture<qint64> FilesystemCache::heldBytes()
{
    auto state = m_state;
    return state->queue.run([state] { return state->heldBytes(); });
}

qint64 FilesystemCache::entryBytes(const FileEntry &entry)
{
    // The name's block: its header, its UTF-16 and NUL, and the allocator's own word or two.
    constexpr qint64 kNameBlock = 16 + 2 + 16;
    return qint64(sizeof(FileEntry)) + kNameBlock + 2 * entry.name().size();
}

QFuture<QList<QUrl>> FilesystemCache::watchedFolders()
{
    auto state = m_state;
    return state->queue.run([state] {
        QList<QUrl> running;
        for (auto it = state->watchers.constBegin(); it != state->watchers.constEnd(); ++it) {
            if (it.value().watcher->isRunning())
                running << it.key();
        }
        return running;
    });
}

} // namespace Pelk
