#include "FilesystemWatcher.h"

#include "Platform/FileNameCodec.h"
#include "Platform/InotifyHub.h"
#include "Platform/SerialQueue.h"

#include <QUuid>

#include <mutex>

namespace Pelk {

// Stands between the hub and the watcher: the hub's callback holds only the proxy, so it never
// keeps the watcher alive, and once the proxy is dead nothing is posted or called any more.
struct FilesystemWatcher::Proxy
{
    std::mutex lock;       // guards alive and the queue pointer
    std::mutex callMutex;  // held while onChange runs, so stop() can wait it out
    bool alive = true;
    SerialQueue *queue = nullptr;
    ChangeCallback onChange;

    void deliver(const InotifyHub::Change &change)
    {
        std::lock_guard call(callMutex);
        {
            std::lock_guard guard(lock);
            if (!alive)
                return;
        }
        onChange(change);
    }
};

FilesystemWatcher::FilesystemWatcher(QUrl url, std::function<void()> onChange, Scope scope, InotifyHub::Share share)
    : FilesystemWatcher(std::move(url), ChangeCallback([onChange = std::move(onChange)](const InotifyHub::Change &) { onChange(); }),
                        scope, share)
{
    m_names = false;
}

FilesystemWatcher::FilesystemWatcher(QUrl url, ChangeCallback onChange, Scope scope, InotifyHub::Share share)
    : m_url(std::move(url))
    , m_onChange(std::move(onChange))
    , m_names(scope == Scope::children)
    , m_scope(scope)
    , m_share(share)
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("pelk.fswatcher.")
                                            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()))
{
}

FilesystemWatcher::FilesystemWatcher(QList<QUrl> folders, std::function<void()> onChange, InotifyHub::Share share,
                                     InotifyHub::EntryFilter relevant)
    : FilesystemWatcher(folders.value(0), std::move(onChange), Scope::folders, share)
{
    m_folders = std::move(folders);
    m_relevant = std::move(relevant);
}

FilesystemWatcher::~FilesystemWatcher()
{
    stop();
}

QString FilesystemWatcher::queueLabel() const
{
    return m_queue->label();
}

bool FilesystemWatcher::isRunning() const
{
    return m_proxy != nullptr;
}

void FilesystemWatcher::start()
{
    if (m_proxy || !m_url.isLocalFile())
        return;
    auto proxy = std::make_shared<Proxy>();
    proxy->queue = m_queue.get();
    proxy->onChange = m_onChange;
    InotifyHub::SubscribeOptions options;
    options.recursive = m_scope == Scope::tree;
    options.share = m_share;
    options.names = m_names;
    options.relevant = m_relevant;
    options.skipFolder = m_skipFolder;
    auto post = ChangeCallback([proxy](const InotifyHub::Change &change) {
        std::lock_guard guard(proxy->lock);
        if (proxy->alive)
            proxy->queue->post([proxy, change] { proxy->deliver(change); });
    });
    InotifyHub &hub = InotifyHub::shared();
    InotifyHub::Subscription subscription;
    if (m_scope == Scope::folders) {
        QStringList paths;
        for (const QUrl &folder : std::as_const(m_folders)) {
            if (folder.isLocalFile())
                paths << FileNameCodec::localPath(folder);
        }
        subscription = hub.subscribeFolders(paths, [post] { post(InotifyHub::Change{}); }, options);
    } else {
        subscription = hub.subscribe(FileNameCodec::localPath(m_url), std::move(post), options);
    }
    if (!subscription.isValid())
        return;
    m_firstCoverage = subscription.coverage;
    m_hub = &hub;
    m_hubLife = hub.life();
    m_subscription = subscription.id;
    m_proxy = std::move(proxy);
}

InotifyHub::Coverage FilesystemWatcher::coverage() const
{
    if (!m_proxy || !m_firstCoverage.isFinished())
        return InotifyHub::Coverage::Unwatched;
    std::shared_lock life(m_hubLife->mutex);
    return m_hubLife->alive ? m_hub->coverage(m_subscription) : InotifyHub::Coverage::Unwatched;
}

QFuture<void> FilesystemWatcher::firstWalk() const
{
    if (!m_proxy)
        return QtFuture::makeReadyFuture();
    return QFuture<void>(m_firstCoverage);
}

void FilesystemWatcher::stop()
{
    if (!m_proxy)
        return;
    {
        // The last holder of a watcher may release it on a pool after the services ended.
        std::shared_lock life(m_hubLife->mutex);
        if (m_hubLife->alive)
            m_hub->unsubscribe(m_subscription);
    }
    m_hub = nullptr;
    m_hubLife.reset();
    m_subscription = 0;
    m_firstCoverage = {};
    {
        std::lock_guard guard(m_proxy->lock);
        m_proxy->alive = false;
        m_proxy->queue = nullptr;
    }
    // A delivery already running finishes before stop() returns, so no call is made after
    // it; from inside onChange itself there is nothing to wait for.
    if (!m_queue->isCurrent())
        std::lock_guard call(m_proxy->callMutex);
    m_proxy.reset();
}

} // namespace Pelk
