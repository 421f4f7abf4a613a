#include "SizesParallelWalk.h"

#include "SizesListing.h"
#include "SizesTree.h"

#include "Platform/FileNameCodec.h"
#include "Platform/OpenFolder.h"
#include "Platform/PartedWork.h"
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
#include <span>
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

    // A walk that keeps the tree: its node (among its parent's children, or the root), its
    // children in listing order until it is finished, and the totals of its files so far.
    SizesNode *slot = nullptr;
    std::span<SizesNode> children;
    qint64 bytes = 0;
    qint64 items = 0;
    std::vector<quint32> subfolderSlots;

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
        , m_spread([pool, maxHelpers](size_t parts, const std::function<void(size_t)> &part) {
            PartedWork::run(pool, maxHelpers, parts, part);
        })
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

    // Where the root's node goes; its name is made in the arena.
    SizesNode *rootSlot(QByteArrayView rootName)
    {
        SizesArena::Cursor cursor(m_arena);
        m_result = SizesNode(cursor.copy(rootName), 0, 0);
        return &m_result;
    }

    SizesTree takeResult()
    {
        rethrowError();
        return SizesTree::adopt(m_arena, m_result);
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

    // What one thread keeps for every folder it reads and finishes.
    struct Worker
    {
        explicit Worker(SizesArena &arena) : cursor(arena) {}
        SizesListing listing;
        SizesArena::Cursor cursor;
        SizesSorter sorter;
        std::vector<std::unique_ptr<Folder>> subfolders;
    };

    void work(bool helper);
    void process(Folder *folder, Worker &worker);
    void list(Folder *folder, Worker &worker);
    void addTreeChildren(Folder *folder, Worker &worker, const std::shared_ptr<const UniqueFd> &fd);
    void addFigures(Folder *folder, Worker &worker, const std::shared_ptr<const UniqueFd> &fd);
    void push(std::vector<std::unique_ptr<Folder>> &subfolders);
    void release(Folder *folder, Worker &worker);
    void complete(Folder *folder, Worker &worker);

    const bool m_keepTree;
    const CancellationToken m_token;
    QThreadPool *const m_pool;
    const int m_maxHelpers;
    // A large folder's stats shared with idle threads of the pool: a flat folder of a million
    // files is one folder, which a walk over folders alone reads on one thread.
    const SizesListing::Spread m_spread;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Taken last in, first out: the walk goes depth first, so only the folders along the
    // current branches stay open rather than a whole level of the tree.
    std::vector<Folder *> m_queue;
    int m_helpers = 0;
    bool m_done = false;
    std::exception_ptr m_error;
    std::atomic_bool m_stopped{false};
    SizesArena m_arena; // the tree's nodes and names, whichever thread made them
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
    // folder once instead of being made again for each. Its nodes go to blocks of its own.
    Worker worker(m_arena);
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
            release(folder, worker);
        else
            process(folder, worker);
        lock.lock();
    }
}

void WalkState::process(Folder *folder, Worker &worker)
{
    std::vector<std::unique_ptr<Folder>> &subfolders = worker.subfolders;
    subfolders.clear();
    try {
        list(folder, worker);
    } catch (...) {
        subfolders.clear();
        {
            const std::lock_guard lock(m_mutex);
            if (!m_error)
                m_error = std::current_exception();
        }
        m_stopped.store(true, std::memory_order_relaxed);
        release(folder, worker);
        return;
    }
    if (!subfolders.empty())
        push(subfolders);
    release(folder, worker);
}

void WalkState::list(Folder *folder, Worker &worker)
{
    m_token.throwIfCancelled();
    const int parentFd = folder->parentFd ? folder->parentFd->get() : AT_FDCWD;
    const auto fd = std::make_shared<const UniqueFd>(OpenFolder::openDescriptor(parentFd, folder->name.c_str()));
    folder->parentFd.reset();
    if (!fd->isValid())
        return; // unreadable: counts as empty
    // Links count for the deepest entry, never for sizes or items.
    worker.listing.read(fd->get(), m_token, !m_keepTree, m_spread);
    if (m_keepTree)
        addTreeChildren(folder, worker, fd);
    else
        addFigures(folder, worker, fd);
    folder->pending.store(int(worker.subfolders.size()) + 1, std::memory_order_relaxed);
}

void WalkState::addTreeChildren(Folder *folder, Worker &worker, const std::shared_ptr<const UniqueFd> &fd)
{
    const SizesListing &listing = worker.listing;
    folder->children = listing.makeChildren(worker.cursor);
    folder->items = qint64(listing.entries().size());
    for (size_t i = 0; i < listing.entries().size(); ++i) {
        const SizesListing::Entry &child = listing.entries()[i];
        if (!child.isFolder) {
            folder->bytes += child.size;
            continue;
        }
        auto subfolder = std::make_unique<Folder>();
        subfolder->parent = folder;
        subfolder->parentFd = fd;
        subfolder->name.assign(listing.name(child), child.nameLength);
        subfolder->slot = &folder->children[i];
        folder->subfolderSlots.push_back(quint32(i));
        worker.subfolders.push_back(std::move(subfolder));
    }
}

void WalkState::addFigures(Folder *folder, Worker &worker, const std::shared_ptr<const UniqueFd> &fd)
{
    const SizesListing &listing = worker.listing;
    std::vector<std::unique_ptr<Folder>> &subfolders = worker.subfolders;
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
void WalkState::release(Folder *folder, Worker &worker)
{
    while (folder->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Folder *parent = folder->parent;
        if (!m_stopped.load(std::memory_order_relaxed)) {
            complete(folder, worker);
            if (!m_keepTree)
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

// Puts a finished folder's figures in place; a folder of the tree adds its subfolders' totals,
// orders its children and takes its final node.
void WalkState::complete(Folder *folder, Worker &worker)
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
    for (quint32 slot : folder->subfolderSlots) {
        folder->bytes += folder->children[slot].totalBytes();
        folder->items += folder->children[slot].itemCount();
    }
    worker.sorter.sort(folder->children);
    *folder->slot = SizesNode(folder->slot->name(), folder->bytes, folder->items, folder->children);
}

} // namespace

SizesTree SizesParallelWalk::run(const QByteArray &openName, const QByteArray &rootName, const CancellationToken &token,
                                 QThreadPool *pool, int maxHelpers)
{
    const auto state = std::make_shared<WalkState>(true, token, pool, maxHelpers);
    auto root = std::make_unique<Folder>();
    root->name = openName.toStdString();
    root->slot = state->rootSlot(rootName);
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
