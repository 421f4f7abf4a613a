#include "FilesystemCache.h"

#include "FilesystemWatcher.h"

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
    // Cache work is short and never touches the disk beyond placing a watch, so it runs on the
    // CPU pool: listings on the I/O pool may wait for it without ever starving it.
    SerialQueue queue{QStringLiteral("pelk.fscache"), WorkPool::cpu()};
    QHash<Key, Entry> storage;
    QList<Key> lru; // least recently used first
    QHash<QUrl, std::shared_ptr<FilesystemWatcher>> watchers;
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
        for (auto it = storage.constBegin(); it != storage.constEnd(); ++it) {
            if (it.key().url == url)
                return true;
        }
        return false;
    }

    void evictIfNeeded()
    {
        while (lru.size() > capacity) {
            const Key oldest = lru.takeFirst();
            storage.remove(oldest);
            if (!hasKeyFor(oldest.url))
                watchers.remove(oldest.url);
        }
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
        if (!hasKeyFor(url))
            watchers.remove(url);
        return dropped;
    }

    // From a watcher's queue: the invalidation hops onto the strand and runs after the
    // callback has returned. Each call does its own; a later one of a burst finds nothing.
    static void invalidateLater(const std::weak_ptr<State> &weak, const QUrl &url)
    {
        if (auto state = weak.lock()) {
            state->queue.post([weak, url] {
                if (auto alive = weak.lock()) {
                    if (alive->invalidate(url))
                        alive->announce(url);
                }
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
    return state->queue.run([state, key, entry] {
        if (auto it = state->storage.find(key); it != state->storage.end()) {
            *it = entry;
            state->touch(key);
            return;
        }
        state->storage.insert(key, entry);
        state->lru.append(key);
        if (!state->watchers.contains(key.url)) {
            std::weak_ptr<State> weak = state;
            const QUrl url = key.url;
            auto watcher = std::make_shared<FilesystemWatcher>(url, [weak, url] {
                State::invalidateLater(weak, url);
            });
            watcher->start(); // kept even when it could not start: the folder then has no live watch
            state->watchers.insert(url, std::move(watcher));
        }
        state->evictIfNeeded();
    });
}

QFuture<void> FilesystemCache::invalidate(const QUrl &url)
{
    auto state = m_state;
    return state->queue.run([state, url] {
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
            if (it.value()->isRunning())
                running << it.key();
        }
        return running;
    });
}

} // namespace Pelk
