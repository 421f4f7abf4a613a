#include "SearchWalk.h"

#include "SearchCandidate.h"
#include "SearchMatcher.h"

#include "Platform/FileNameCodec.h"
#include "Platform/OpenFolder.h"
#include "Platform/UniqueFd.h"
#include "Platform/WorkPool.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

#include <sys/stat.h>

namespace Pelk {

namespace {

// One folder of the walk: where it is opened from until it is read, then what it holds in
// walk order, its hits and its subfolders.
struct Folder
{
    enum class State { Waiting, Reading, Read };

    std::shared_ptr<const UniqueFd> parentFd; // until it is opened; none for the root
    QByteArray name;                          // relative to parentFd; the root's whole path
    QByteArray path;                          // with its trailing '/'
    std::vector<std::variant<SearchResult, std::unique_ptr<Folder>>> items;
    State state = State::Waiting;
};

// How long the calling thread waits for a folder another thread reads before it asks
// whether to stop.
constexpr auto kAskEvery = std::chrono::milliseconds(20);

class Walk : public std::enable_shared_from_this<Walk>
{
public:
    Walk(const SearchMatcher &matcher, const SearchExclusions &excluded, QThreadPool *pool, int maxHelpers)
        : m_matcher(matcher), m_excluded(excluded), m_pool(pool), m_maxHelpers(maxHelpers)
    {
    }

    bool consume(Folder &root, const SearchWalk::Emit &onHit, const SearchWalk::IsCancelled &isCancelled);

private:
    struct Place
    {
        Folder *folder;
        size_t next;
    };

    bool ensureRead(Folder &folder, const SearchWalk::IsCancelled &isCancelled);
    void read(Folder &folder);
    void readOneEntry(Folder &folder, const dirent &entry, const std::shared_ptr<const UniqueFd> &fd,
                      std::vector<Folder *> &found);
    void finish(Folder &folder, std::vector<Folder *> &found);
    void startHelpers();
    void help();
    void endHelpers();

    const SearchMatcher m_matcher; // copies: a helper may outlive the caller's
    const SearchExclusions m_excluded;
    QThreadPool *const m_pool;
    const int m_maxHelpers;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Folder *> m_waiting; // found, read by nobody yet; the last found last
    int m_helpers = 0;               // started and not yet left
    int m_reading = 0;               // helpers inside a folder
    std::exception_ptr m_error;
    std::atomic_bool m_stop{false};
};

bool Walk::consume(Folder &root, const SearchWalk::Emit &onHit, const SearchWalk::IsCancelled &isCancelled)
{
    // However the walk ends, no helper is inside a folder of it afterwards.
    struct Ending
    {
        Walk *walk;
        ~Ending() { walk->endHelpers(); }
    } ending{this};
    if (!ensureRead(root, isCancelled))
        return false;
    std::vector<Place> path{{&root, 0}};
    while (!path.empty()) {
        Place &place = path.back();
        if (place.next == place.folder->items.size()) {
            place.folder->items.clear(); // walked: its subfolders go with it
            path.pop_back();
            continue;
        }
        auto &item = place.folder->items[place.next++];
        if (isCancelled())
            return false;
        if (auto *hit = std::get_if<SearchResult>(&item)) {
            onHit(std::move(*hit));
            continue;
        }
        Folder &child = *std::get<std::unique_ptr<Folder>>(item);
        if (!ensureRead(child, isCancelled))
            return false;
        path.push_back({&child, 0});
    }
    // A helper that failed stopped the walk: what was found is not the whole answer.
    const std::lock_guard lock(m_mutex);
    if (m_error)
        std::rethrow_exception(m_error);
    return true;
}

// The folder read, by this thread when nobody reads it yet; false when isCancelled said to stop
// while another thread read it.
bool Walk::ensureRead(Folder &folder, const SearchWalk::IsCancelled &isCancelled)
{
    std::unique_lock lock(m_mutex);
    if (folder.state == Folder::State::Waiting) {
        folder.state = Folder::State::Reading;
        m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), &folder), m_waiting.end());
        lock.unlock();
        read(folder);
        return true;
    }
    while (folder.state != Folder::State::Read) {
        if (m_error)
            std::rethrow_exception(m_error);
        if (!m_changed.wait_for(lock, kAskEvery, [&folder] { return folder.state == Folder::State::Read; })) {
            lock.unlock();
            if (isCancelled())
                return false;
            lock.lock();
        }
    }
    return true;
}

void Walk::read(Folder &folder)
{
    std::vector<Folder *> found;
    const int parent = folder.parentFd ? folder.parentFd->get() : AT_FDCWD;
    const auto fd = std::make_shared<const UniqueFd>(OpenFolder::openDescriptor(parent, folder.name.constData()));
    folder.parentFd.reset();
    if (fd->isValid()) {
        OpenFolder entries(OpenFolder::Borrowed{fd->get()});
        while (const dirent *entry = entries.next()) {
            if (m_stop.load(std::memory_order_relaxed))
                break;
            readOneEntry(folder, *entry, fd, found);
        }
    }
    finish(folder, found);
}

void Walk::readOneEntry(Folder &folder, const dirent &entry, const std::shared_ptr<const UniqueFd> &fd,
                        std::vector<Folder *> &found)
{
    const char *name = entry.d_name;
    if (name[0] == '.')
        return;
    const QByteArrayView leaf(name, qsizetype(std::strlen(name)));
    if (!m_excluded.isEmpty()) {
        const QByteArray full = m_excluded.hasPathPatterns() ? QByteArray(folder.path + leaf) : QByteArray();
        if (m_excluded.excludes(leaf, full))
            return;
    }
    unsigned char type = entry.d_type;
    if (type == DT_UNKNOWN) {
        struct stat st;
        if (::fstatat(fd->get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
        auto child = std::make_unique<Folder>();
        child->parentFd = fd;
        child->name = leaf.toByteArray();
        child->path = folder.path + leaf + '/';
        found.push_back(child.get());
        folder.items.emplace_back(std::move(child));
        return;
    }
    if (type != DT_REG)
        return;
    SearchCandidate candidate(fd->get(), leaf, folder.path);
    if (std::optional<SearchResult> hit = m_matcher.evaluate(candidate))
        folder.items.emplace_back(std::move(*hit));
}

// The folder is read: its subfolders wait for a reader, the first of them on top.
void Walk::finish(Folder &folder, std::vector<Folder *> &found)
{
    {
        const std::lock_guard lock(m_mutex);
        folder.state = Folder::State::Read;
        if (!m_stop.load(std::memory_order_relaxed))
            m_waiting.insert(m_waiting.end(), found.rbegin(), found.rend());
    }
    m_changed.notify_all();
    if (!found.empty())
        startHelpers();
}

// A helper for each folder waiting, as long as the pool has a thread free at once.
void Walk::startHelpers()
{
    for (;;) {
        {
            const std::lock_guard lock(m_mutex);
            // Helpers started but not inside a folder are about to take one each.
            const int idle = m_helpers - m_reading;
            if (m_stop.load(std::memory_order_relaxed) || m_helpers >= m_maxHelpers || int(m_waiting.size()) <= idle)
                return;
            ++m_helpers;
        }
        if (!m_pool || !WorkPool::tryStart(m_pool, [self = shared_from_this()] { self->help(); })) {
            const std::lock_guard lock(m_mutex);
            --m_helpers;
            return;
        }
    }
}

void Walk::help()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop.load(std::memory_order_relaxed) && !m_waiting.empty()) {
        Folder *folder = m_waiting.back();
        m_waiting.pop_back();
        folder->state = Folder::State::Reading;
        ++m_reading;
        lock.unlock();
        try {
            read(*folder);
        } catch (...) {
            lock.lock();
            if (!m_error)
                m_error = std::current_exception();
            folder->state = Folder::State::Read;
            m_stop = true;
            lock.unlock();
            m_changed.notify_all();
        }
        lock.lock();
        --m_reading;
        if (m_reading == 0)
            m_changed.notify_all();
    }
    --m_helpers;
}

void Walk::endHelpers()
{
    std::unique_lock lock(m_mutex);
    m_stop = true;
    m_waiting.clear();
    m_changed.wait(lock, [this] { return m_reading == 0; });
}

} // namespace

bool SearchWalk::run(const QString &rootPath, const SearchMatcher &matcher, const SearchExclusions &excluded, const Emit &onHit,
                     const IsCancelled &isCancelled, QThreadPool *pool, int maxHelpers)
{
    Folder root;
    root.name = FileNameCodec::encode(rootPath);
    root.path = root.name.endsWith('/') ? root.name : root.name + '/';
    const auto walk = std::make_shared<Walk>(matcher, excluded, pool, maxHelpers);
    const bool whole = walk->consume(root, onHit, isCancelled);
    return whole;
}

int SearchWalk::defaultHelpers()
{
    return std::clamp(QThread::idealThreadCount() - 1, 1, 3);
}

} // namespace Pelk
