#include "FilesystemCache.h"

#include "FilesystemWatcher.h"

#include "Platform/InotifyHub.h"
#include "Platform/SerialQueue.h"
#include "Services/CoreServices.h"
#include "Platform/WorkPool.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QThread>

namespace Pelk {

size_t qHash(const FilesystemCache::Key &key, size_t seed)
{
    return qHashMulti(seed, key.url, key.showHidden);
}

// Everything the strand owns. Watcher callbacks hold it weakly, so a change reported after
// the cache has gone does nothing.
struct FilesystemCache::State
{
    struct Watched
    {
        std::shared_ptr<FilesystemWatcher> watcher;
        quint64 changes = 0; // changes reported so far
    };

    // Cache work is short and never touches the disk beyond placing a watch, so it runs on the
    // CPU pool: listings on the I/O pool may wait for it without ever starving it.
    SerialQueue queue{QStringLiteral("pelk.fscache"), WorkPool::cpu()};
    QHash<Key, Entry> storage;
    QList<Key> lru; // least recently used first
    QHash<QUrl, Watched> watchers;
    QList<QUrl> watchOrder; // watched folders, least recently used first
    QPointer<FilesystemCacheNotifier> notifier;

    ~State()
    {
        watchers.clear(); // stops them before the notifier goes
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
        if (it != watchers.end())
            return *it;
        std::weak_ptr<State> weak = self;
        // The listing shows the folder's children: their names, kinds, sizes and dates. What
        // happens further down changes none of that, so only the children are watched.
        auto watcher = std::make_shared<FilesystemWatcher>(
            url, [weak, url] { State::changedLater(weak, url); }, FilesystemWatcher::Scope::children,
            InotifyHub::Share::listings);
        watcher->start(); // kept even when it could not start: the folder then has no live watch
        return *watchers.insert(url, Watched{std::move(watcher), 0});
    }

    void store(const std::shared_ptr<State> &self, const Key &key, const Entry &entry)
    {
        if (auto it = storage.find(key); it != storage.end()) {
            *it = entry;
            touch(key);
            return;
        }
        storage.insert(key, entry);
        lru.append(key);
        watch(self, key.url);
        evictIfNeeded();
    }

    void evictIfNeeded()
    {
        while (lru.size() > capacity) {
            const Key oldest = lru.takeFirst();
            storage.remove(oldest);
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
        for (bool hidden : {false, true}) {
            const Key key{url, hidden};
            if (storage.remove(key)) {
                lru.removeAll(key);
                dropped = true;
            }
        }
        return dropped;
    }

    // From a watcher's queue: the change hops onto the strand and runs after the callback has
    // returned. Every change is announced, even one that finds no snapshot left to drop: a
    // view may be listing the folder right now, and must list it once more.
    static void changedLater(const std::weak_ptr<State> &weak, const QUrl &url)
    {
        // Watches outlive the views (they stay through changes), so a change may be reported
        // while the process ends; by then the strand's pool is being taken down.
        if (!QCoreApplication::instance() || QCoreApplication::closingDown())
            return;
        if (auto state = weak.lock()) {
            state->queue.post([weak, url] {
                auto alive = weak.lock();
                if (!alive)
                    return;
                if (auto it = alive->watchers.find(url); it != alive->watchers.end())
                    ++it->changes;
                alive->invalidate(url);
                alive->announce(url);
            });
        }
    }

    void announce(const QUrl &url)
    {
        if (!notifier)
            return;
        FilesystemCacheNotifier *target = notifier.data();
        QMetaObject::invokeMethod(target, [target, url] { Q_EMIT target->invalidated(url); }, Qt::QueuedConnection);
    }
};

FilesystemCache::FilesystemCache() : m_state(std::make_shared<State>())
{
    auto *notifier = new FilesystemCacheNotifier;
    if (QCoreApplication *app = QCoreApplication::instance())
        notifier->moveToThread(app->thread());
    m_state->notifier = notifier;
}

FilesystemCache::~FilesystemCache()
{
    // The strand may still hold work; the state goes with the last of it.
    auto state = std::move(m_state);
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
        auto it = state->storage.constFind(key);
        if (it == state->storage.constEnd())
            return std::nullopt;
        state->touch(key);
        return *it;
    });
}

QFuture<void> FilesystemCache::set(const Key &key, const Entry &entry)
{
    auto state = m_state;
    return state->queue.run([state, key, entry] { state->store(state, key, entry); });
}

QFuture<quint64> FilesystemCache::beginListing(const QUrl &url)
{
    auto state = m_state;
    return state->queue.run([state, url] {
        const quint64 changes = state->watch(state, url).changes;
        state->evictIfNeeded();
        return changes;
    });
}

QFuture<void> FilesystemCache::set(const Key &key, const Entry &entry, quint64 changesBefore)
{
    auto state = m_state;
    return state->queue.run([state, key, entry, changesBefore] {
        const auto it = state->watchers.constFind(key.url);
        if (it != state->watchers.constEnd() && it->changes != changesBefore)
            return; // read while the folder changed: the next listing reads it again
        state->store(state, key, entry);
    });
}

QFuture<void> FilesystemCache::invalidate(const QUrl &url)
{
    auto state = m_state;
    return state->queue.run([state, url] {
        if (auto it = state->watchers.find(url); it != state->watchers.end())
            ++it->changes; // a listing still reading it must not store what it read
        if (state->invalidate(url))
            state->announce(url);
    });
}

QFuture<void> FilesystemCache::invalidateAll()
{
    auto state = m_state;
    return state->queue.run([state] {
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
