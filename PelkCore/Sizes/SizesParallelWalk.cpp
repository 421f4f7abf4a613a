#include "SizesParallelWalk.h"

#include "SizesListing.h"

#include "Platform/FileNameCodec.h"
#include "Platform/OpenFolder.h"
#include "Platform/UniqueFd.h"
#include "Platform/WorkPool.h"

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

// What a walk that keeps no tree knows of one subtree.
struct Figures
{
    qint64 bytes = 0;
    qint64 items = 0;
    int deepestDepth = 0;    // below the walk's root; 0 when the subtree holds nothing
    std::string deepestPath; // bytes
};

// One folder of the walk, from the moment its parent lists it until its result is in place.
struct Folder
{
    Folder *parent = nullptr;
    // The parent's descriptor, held until this folder is opened through it; the root has none.
    std::shared_ptr<const UniqueFd> parentFd;
    std::string name; // relative to parentFd; the root's whole path
    int depth = 0;
    // Its own listing plus the subfolders not yet finished; whoever brings it to 0 finishes it.
    std::atomic<int> pending{1};

    // A walk that keeps the tree.
    SizesNode *slot = nullptr; // its place among the parent's children
    SizesNode node; // files and placeholders in listing order; totals of the files so far
    std::vector<qsizetype> subfolderSlots;

    // A walk that keeps figures only: its subfolders' figures wait in listing order, since
    // among entries of equal depth the one a walk in listing order meets first is the deepest.
    Figures *figuresSlot = nullptr;
    std::string bytesPath; // no trailing slash; empty for "/"
    Figures figures;
    std::vector<Figures> subfolderFigures;
};

class WalkState : public std::enable_shared_from_this<WalkState>
{
public:
    WalkState(bool keepTree, CancellationToken token, QThreadPool *pool, int maxHelpers)
        : m_keepTree(keepTree), m_token(std::move(token)), m_pool(pool), m_maxHelpers(maxHelpers)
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
        rethrowError();
        return std::move(m_result);
    }

    Figures takeFigures()
    {
        rethrowError();
        return std::move(m_figures);
    }

private:
    void rethrowError()
    {
        const std::lock_guard lock(m_mutex);
        if (m_error)
            std::rethrow_exception(m_error);
    }

    void work(bool helper);
    void process(Folder *folder, SizesListing &listing);
    void list(Folder *folder, SizesListing &listing, std::vector<std::unique_ptr<Folder>> &subfolders);
    void addTreeChildren(Folder *folder, const SizesListing &listing, const std::shared_ptr<const UniqueFd> &fd,
                         std::vector<std::unique_ptr<Folder>> &subfolders);
    void addFigures(Folder *folder, const SizesListing &listing, const std::shared_ptr<const UniqueFd> &fd,
                    std::vector<std::unique_ptr<Folder>> &subfolders);
    void push(std::vector<std::unique_ptr<Folder>> &subfolders);
    void release(Folder *folder);
    void complete(Folder *folder);

    const bool m_keepTree;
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
    Figures m_figures;
};

// Runs folders: the calling thread until the root is finished, a helper while folders are
// queued. A helper leaves as soon as the queue is empty rather than idling on a pool thread
// (one folder on a hung mount then holds only the thread reading it); the next push starts
// another. Folders taken after a failure are only released.
void WalkState::work(bool helper)
{
    // One listing's buffers serve every folder this thread reads: they grow to the largest
    // folder once instead of being made again for each.
    SizesListing listing;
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
            process(folder, listing);
        lock.lock();
    }
}

void WalkState::process(Folder *folder, SizesListing &listing)
{
    std::vector<std::unique_ptr<Folder>> subfolders;
    try {
        list(folder, listing, subfolders);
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

void WalkState::list(Folder *folder, SizesListing &listing, std::vector<std::unique_ptr<Folder>> &subfolders)
{
    m_token.throwIfCancelled();
    const int parentFd = folder->parentFd ? folder->parentFd->get() : AT_FDCWD;
    const auto fd = std::make_shared<const UniqueFd>(OpenFolder::openDescriptor(parentFd, folder->name.c_str()));
    folder->parentFd.reset();
    if (!fd->isValid())
        return; // unreadable: counts as empty
    // Links count for the deepest entry, never for sizes or items.
    listing.read(fd->get(), m_token, !m_keepTree);
    if (m_keepTree)
        addTreeChildren(folder, listing, fd, subfolders);
    else
        addFigures(folder, listing, fd, subfolders);
    folder->pending.store(int(subfolders.size()) + 1, std::memory_order_relaxed);
}

void WalkState::addTreeChildren(Folder *folder, const SizesListing &listing, const std::shared_ptr<const UniqueFd> &fd,
                                std::vector<std::unique_ptr<Folder>> &subfolders)
{
    SizesNode &node = folder->node;
    node.children.reserve(qsizetype(listing.entries().size()));
    for (const SizesListing::Entry &child : listing.entries()) {
        m_token.throwIfCancelled();
        const char *childName = listing.name(child);
        node.itemCount += 1;
        if (!child.isFolder) {
            node.totalBytes += child.size;
            node.children.push_back(SizesNode{QByteArray(childName, child.nameLength), child.size, 0, {}});
            continue;
        }
        auto subfolder = std::make_unique<Folder>();
        subfolder->parent = folder;
        subfolder->parentFd = fd;
        subfolder->name.assign(childName, child.nameLength);
        subfolder->node.name = QByteArray(childName, child.nameLength);
        folder->subfolderSlots.push_back(node.children.size());
        node.children.emplace_back();
        subfolders.push_back(std::move(subfolder));
    }
    SizesNode *children = node.children.data();
    for (size_t i = 0; i < subfolders.size(); ++i)
        subfolders[i]->slot = children + folder->subfolderSlots[i];
}

void WalkState::addFigures(Folder *folder, const SizesListing &listing, const std::shared_ptr<const UniqueFd> &fd,
                           std::vector<std::unique_ptr<Folder>> &subfolders)
{
    Figures &figures = folder->figures;
    const int childDepth = folder->depth + 1;
    for (const SizesListing::Entry &child : listing.entries()) {
        m_token.throwIfCancelled();
        const char *childName = listing.name(child);
        if (figures.deepestDepth < childDepth) {
            figures.deepestDepth = childDepth;
            figures.deepestPath = folder->bytesPath;
            figures.deepestPath.append(1, '/').append(childName, child.nameLength);
        }
        if (child.isLink)
            continue;
        figures.items += 1;
        if (!child.isFolder) {
            figures.bytes += child.size;
            continue;
        }
        auto subfolder = std::make_unique<Folder>();
        subfolder->parent = folder;
        subfolder->parentFd = fd;
        subfolder->name.assign(childName, child.nameLength);
        subfolder->depth = childDepth;
        subfolder->bytesPath = folder->bytesPath;
        subfolder->bytesPath.append(1, '/').append(childName, child.nameLength);
        subfolders.push_back(std::move(subfolder));
    }
    folder->subfolderFigures.resize(subfolders.size());
    for (size_t i = 0; i < subfolders.size(); ++i)
        subfolders[i]->figuresSlot = &folder->subfolderFigures[i];
    folder->bytesPath = std::string();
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
        if (!WorkPool::tryStart(m_pool, [self = shared_from_this()] { self->work(true); }))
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
            if (m_keepTree)
                (parent ? *folder->slot : m_result) = std::move(folder->node);
            else
                (parent ? *folder->figuresSlot : m_figures) = std::move(folder->figures);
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
    if (!m_keepTree) {
        Figures &figures = folder->figures;
        for (Figures &below : folder->subfolderFigures) {
            figures.bytes += below.bytes;
            figures.items += below.items;
            if (below.deepestDepth > figures.deepestDepth) {
                figures.deepestDepth = below.deepestDepth;
                figures.deepestPath = std::move(below.deepestPath);
            }
        }
        folder->subfolderFigures = {};
        return;
    }
    SizesNode &node = folder->node;
    for (qsizetype slot : folder->subfolderSlots) {
        node.totalBytes += node.children[slot].totalBytes;
        node.itemCount += node.children[slot].itemCount;
    }
    sortLargestFirst(node.children);
}

} // namespace

SizesNode SizesParallelWalk::run(const QByteArray &openName, const QByteArray &rootName, const CancellationToken &token,
                                 QThreadPool *pool, int maxHelpers)
{
    auto root = std::make_unique<Folder>();
    root->name = openName.toStdString();
    root->node.name = rootName;
    const auto state = std::make_shared<WalkState>(true, token, pool, maxHelpers);
    state->walk(std::move(root));
    return state->takeResult();
}

SizesSummary SizesParallelWalk::summarize(const QByteArray &openName, const QByteArray &path,
                                          const CancellationToken &token, QThreadPool *pool, int maxHelpers)
{
    auto root = std::make_unique<Folder>();
    root->name = openName.toStdString();
    root->bytesPath = path.toStdString();
    const auto state = std::make_shared<WalkState>(false, token, pool, maxHelpers);
    state->walk(std::move(root));
    const Figures figures = state->takeFigures();
    SizesSummary summary;
    summary.totalBytes = figures.bytes;
    summary.itemCount = figures.items;
    summary.deepestDepth = figures.deepestDepth;
    summary.deepestPath = figures.deepestDepth > 0
        ? FileNameCodec::decode(QByteArrayView(figures.deepestPath.data(), qsizetype(figures.deepestPath.size())))
        : QString();
    return summary;
}

int SizesParallelWalk::defaultHelpers()
{
    return std::clamp(QThread::idealThreadCount() - 1, 1, 7);
}

} // namespace Pelk
