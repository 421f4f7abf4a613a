#include "SizesParallelWalk.h"

#include "SizesListing.h"

#include "Platform/OpenFolder.h"
#include "Platform/UniqueFd.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <fcntl.h>

namespace Pelk {

namespace {

// One folder of the walk, from the moment its parent lists it until its node is in place.
struct Folder
{
    Folder *parent = nullptr;
    SizesNode *slot = nullptr; // its place among the parent's children
    // The parent's descriptor, held until this folder is opened through it; the root has none.
    std::shared_ptr<const UniqueFd> parentFd;
    std::string name; // relative to parentFd; the root's whole path
    QString path;
    SizesNode node; // files and placeholders in listing order; totals of the files so far
    std::vector<qsizetype> subfolderSlots;
    // Its own listing plus the subfolders not yet finished; whoever brings it to 0 finishes it.
    std::atomic<int> pending{1};
};

class WalkState : public std::enable_shared_from_this<WalkState>
{
public:
    WalkState(CancellationToken token, QThreadPool *pool, int maxHelpers)
        : m_token(std::move(token)), m_pool(pool), m_maxHelpers(maxHelpers)
    {
    }

    void walk(std::unique_ptr<Folder> root)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_queue.push_back(root.release());
        }
        work(false);
    }

    SizesNode takeResult()
    {
        const std::lock_guard lock(m_mutex);
        if (m_error)
            std::rethrow_exception(m_error);
        return std::move(m_result);
    }

private:
    void work(bool helper);
    void process(Folder *folder);
    void list(Folder *folder, std::vector<std::unique_ptr<Folder>> &subfolders);
    void push(std::vector<std::unique_ptr<Folder>> &subfolders);
    void release(Folder *folder);
    static void complete(Folder *folder);

    const CancellationToken m_token;
    QThreadPool *const m_pool;
    const int m_maxHelpers;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Taken last in, first out: the walk goes depth first, so only the folders along the
    // current branches stay open rather than a whole level of the tree.
    std::vector<Folder *> m_queue;
    int m_helpers = 0;
    bool m_done = false;
    std::exception_ptr m_error;
    std::atomic_bool m_stopped{false};
    SizesNode m_result;
};

// Runs folders: the calling thread until the root is finished, a helper while folders are
// queued. A helper leaves as soon as the queue is empty rather than idling on a pool thread
// (one folder on a hung mount then holds only the thread reading it); the next push starts
// another. Folders taken after a failure are only released.
void WalkState::work(bool helper)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (helper && (m_done || m_queue.empty())) {
            --m_helpers;
            return;
        }
        m_wake.wait(lock, [this] { return m_done || !m_queue.empty(); });
        if (m_done)
            return;
        Folder *folder = m_queue.back();
        m_queue.pop_back();
        lock.unlock();
        if (m_stopped.load(std::memory_order_relaxed))
            release(folder);
        else
            process(folder);
        lock.lock();
    }
}

void WalkState::process(Folder *folder)
{
    std::vector<std::unique_ptr<Folder>> subfolders;
    try {
        list(folder, subfolders);
    } catch (...) {
        subfolders.clear();
        {
            const std::lock_guard lock(m_mutex);
            if (!m_error)
                m_error = std::current_exception();
        }
        m_stopped.store(true, std::memory_order_relaxed);
        release(folder);
        return;
    }
    if (!subfolders.empty())
        push(subfolders);
    release(folder);
}

void WalkState::list(Folder *folder, std::vector<std::unique_ptr<Folder>> &subfolders)
{
    m_token.throwIfCancelled();
    const int parentFd = folder->parentFd ? folder->parentFd->get() : AT_FDCWD;
    const auto fd = std::make_shared<const UniqueFd>(OpenFolder::openDescriptor(parentFd, folder->name.c_str()));
    folder->parentFd.reset();
    if (!fd->isValid())
        return; // unreadable: counts as empty
    SizesListing listing;
    listing.read(fd->get(), m_token);
    SizesNode &node = folder->node;
    node.children.reserve(qsizetype(listing.entries().size()));
    const ChildLocations names(folder->path);
    for (const SizesListing::Entry &child : listing.entries()) {
        m_token.throwIfCancelled();
        const char *childName = listing.name(child);
        QString childPath = names.path(childName, child.nameLength);
        QUrl childUrl = names.url(childPath);
        node.itemCount += 1;
        if (!child.isFolder) {
            node.totalBytes += child.size;
            node.children.push_back(SizesNode{std::move(childUrl), child.size, 0, {}});
            continue;
        }
        auto subfolder = std::make_unique<Folder>();
        subfolder->parent = folder;
        subfolder->parentFd = fd;
        subfolder->name.assign(childName, child.nameLength);
        subfolder->path = std::move(childPath);
        subfolder->node.url = std::move(childUrl);
        folder->subfolderSlots.push_back(node.children.size());
        node.children.emplace_back();
        subfolders.push_back(std::move(subfolder));
    }
    SizesNode *children = node.children.data();
    for (size_t i = 0; i < subfolders.size(); ++i)
        subfolders[i]->slot = children + folder->subfolderSlots[i];
    folder->pending.store(int(subfolders.size()) + 1, std::memory_order_relaxed);
    folder->path = QString();
}

// Queues the subfolders and asks idle pool threads to help; a helper is only started when a
// thread is free now, so a busy pool never holds work of this walk. Only the calling thread
// ever waits, and only while helpers are reading.
void WalkState::push(std::vector<std::unique_ptr<Folder>> &subfolders)
{
    int wanted = 0;
    {
        const std::lock_guard lock(m_mutex);
        for (std::unique_ptr<Folder> &subfolder : subfolders)
            m_queue.push_back(subfolder.release());
        // Counted before they start, since a started helper may find nothing and leave at once.
        wanted = std::max(0, std::min(m_maxHelpers - m_helpers, int(m_queue.size()) - 1));
        m_helpers += wanted;
    }
    m_wake.notify_all();
    int started = 0;
    for (; started < wanted; ++started) {
        if (!m_pool->tryStart([self = shared_from_this()] { self->work(true); }))
            break;
    }
    if (started < wanted) {
        const std::lock_guard lock(m_mutex);
        m_helpers -= wanted - started;
    }
}

// Drops one hold on folder; the last one finishes it (unless the walk failed), puts its node in
// its parent's slot and goes on up while parents finish with it.
void WalkState::release(Folder *folder)
{
    while (folder->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Folder *parent = folder->parent;
        if (!m_stopped.load(std::memory_order_relaxed)) {
            complete(folder);
            if (parent)
                *folder->slot = std::move(folder->node);
            else
                m_result = std::move(folder->node);
        }
        delete folder;
        if (!parent) {
            {
                const std::lock_guard lock(m_mutex);
                m_done = true;
            }
            m_wake.notify_all();
            return;
        }
        folder = parent;
    }
}

void WalkState::complete(Folder *folder)
{
    SizesNode &node = folder->node;
    for (qsizetype slot : folder->subfolderSlots) {
        node.totalBytes += node.children[slot].totalBytes;
        node.itemCount += node.children[slot].itemCount;
    }
    sortLargestFirst(node.children);
}

} // namespace

SizesNode SizesParallelWalk::run(const QByteArray &openName, const QString &path, const QUrl &url,
                                 const CancellationToken &token, QThreadPool *pool, int maxHelpers)
{
    auto root = std::make_unique<Folder>();
    root->name = openName.toStdString();
    root->path = path;
    root->node.url = url;
    const auto state = std::make_shared<WalkState>(token, pool, maxHelpers);
    state->walk(std::move(root));
    return state->takeResult();
}

int SizesParallelWalk::defaultHelpers()
{
    return std::clamp(QThread::idealThreadCount() - 1, 1, 7);
}

} // namespace Pelk
