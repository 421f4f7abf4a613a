/*
 * Copies a folder tree with several threads that share one queue of work. A piece of work without
 * entries means "list this folder": its subfolders are made and queued, and its other entries are
 * copied by the same thread, which passes part of them on when others are idle. The queue, the
 * busy count, the list of folders made and the first error are shared under one mutex, while each
 * thread opens its own descriptors. Folder metadata is applied only after all threads have
 * succeeded, deepest folders first.
 */
#include "CopyTree.h"

#include "FileNameCodec.h"
#include "FileSystemError.h"
#include "OpenFolder.h"
#include "OwnTableThreads.h"
#include "UniqueFd.h"

#include <algorithm>
#include <exception>
#include <vector>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Pelk {

namespace {

using Op = FileSystemError::Operation;

// The fewest entries handed to a thread with nothing to do: enough that handing them over costs
// little against copying them.
constexpr size_t leastShare = 64;

// O_NOFOLLOW makes the open fail when the root itself is a symbolic link.
constexpr int rootFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

[[noreturn]] void fail(const std::string &path, Op operation, int code = errno)
{
    throw FileSystemError(code, FileNameCodec::decode(path), operation);
}

// folder/name, where folder is a path below a root ("" for the root itself) or a root.
std::string joined(const std::string &folder, const std::string &name)
{
    if (folder.empty())
        return name;
    std::string path = folder;
    if (path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// The root is 0, "a" is 1 and "a/b" is 2.
int depthOf(const std::string &folder)
{
    return folder.empty() ? 0 : 1 + int(std::count(folder.begin(), folder.end(), '/'));
}

// The folder at relative (names from a listing, "" for the root itself) below the open
// root, never through a link on the way; -1 with errno set.
int openBelow(int root, const std::string &relative)
{
    // The caller owns and closes what it gets, so the root is duplicated and its own descriptor
    // stays open.
    if (relative.empty())
        return ::fcntl(root, F_DUPFD_CLOEXEC, 0);
    struct open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
    const long fd = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS)
        return int(fd);
    // Without openat2, one name at a time.
    UniqueFd held;
    int at = root;
    for (size_t start = 0;;) {
        const size_t slash = relative.find('/', start);
        const std::string name = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const int next = OpenFolder::openDescriptor(at, name.c_str());
        if (next < 0)
            return -1;
        // The parent is closed only here, once the next folder is open through it; the caller's
        // root is never put in held and so stays open.
        held.reset(next);
        at = next;
        if (slash == std::string::npos)
            return held.release();
        start = slash + 1;
    }
}

bool sameItem(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

void CopyTree::copy()
{
    UniqueFd src(::openat(AT_FDCWD, m_srcRoot.c_str(), rootFlags));
    if (!src.isValid())
        fail(m_srcRoot, Op::List);
    if (::fstat(src.get(), &m_srcStat) != 0)
        fail(m_srcRoot, Op::Stat);
    // An existing destination fails here with EEXIST, so nothing is merged into it. Mode 0700 lets
    // the copy write inside even where the source folder is read-only, and keeps others out
    // meanwhile.
    if (::mkdirat(AT_FDCWD, m_dstRoot.c_str(), 0700) != 0)
        fail(m_dstRoot, Op::Create);
    UniqueFd dst(::openat(AT_FDCWD, m_dstRoot.c_str(), rootFlags));
    if (!dst.isValid() || ::fstat(dst.get(), &m_dstStat) != 0)
        fail(m_dstRoot, Op::Open);

    m_copier.noteRead(m_srcRoot, ItemIdentity::of(m_srcStat, false));
    // list() records every folder but the root, so the root is recorded here.
    m_made.push_back(Made{std::string(), m_srcStat});
    // The first work must be queued before the threads start: with an empty queue and nobody busy,
    // take() would tell them that all is done.
    m_queue.push_back(Work{});
    forEachOnOwnTableThreads(size_t(m_copier.m_threads), m_copier.m_threads, [this](size_t) { runThread(); });
    // A failed copy leaves here, before any folder gets its metadata.
    if (m_error)
        std::rethrow_exception(m_error);
    finishFolders(src.get(), dst.get());
}

void CopyTree::runThread()
{
    Held held;
    try {
        openRoots(held);
    } catch (...) {
        // No work has been taken yet, so m_busy must not be lowered by finished().
        stop(std::current_exception());
        return;
    }
    while (std::optional<Work> work = take()) {
        try {
            if (work->entries.empty())
                list(held, work->folder);
            else
                copyEntries(held, work->folder, work->entries);
        } catch (...) {
            stop(std::current_exception());
        }
        // Also reached after a failure, so that each take() is matched by one finished() and the
        // busy count can return to zero.
        finished();
    }
}

std::optional<CopyTree::Work> CopyTree::take()
{
    std::unique_lock lock(m_mutex);
    m_idle.fetch_add(1, std::memory_order_relaxed);
    // An empty queue is not the end while a thread is busy, as it may still find subfolders or
    // share entries. Only an empty queue with nobody busy is final.
    m_changed.wait(lock, [this] { return m_stopped || !m_queue.empty() || m_busy == 0; });
    m_idle.fetch_sub(1, std::memory_order_relaxed);
    if (m_stopped || m_queue.empty())
        return std::nullopt;
    Work work = std::move(m_queue.front());
    m_queue.pop_front();
    // Raised under the same lock as the removal; otherwise another thread could see an empty queue
    // and no busy thread, and leave too early.
    ++m_busy;
    return work;
}

void CopyTree::give(Work work)
{
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
    }
    m_changed.notify_one();
}

void CopyTree::finished()
{
    bool allDone = false;
    {
        const std::lock_guard lock(m_mutex);
        allDone = --m_busy == 0 && m_queue.empty();
    }
    // No more work can come, so every waiting thread must wake to see the end; give() needs to
    // wake only one.
    if (allDone)
        m_changed.notify_all();
}

// The first failure is the copy's; the other threads stop at their next entry.
void CopyTree::stop(std::exception_ptr error)
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_error)
            m_error = std::move(error);
        // Set under the mutex because take() tests it before sleeping; a thread between the test
        // and the sleep would otherwise miss the wake-up.
        m_stopped = true;
    }
    m_stopping.store(true, std::memory_order_relaxed);
    m_changed.notify_all();
}

// Opened again on this thread's own table; a root that is no longer the folder the copy began
// with (the source swapped for another folder meanwhile) fails the copy.
void CopyTree::openRoots(Held &held) const
{
    struct stat st;
    held.srcRoot.reset(::openat(AT_FDCWD, m_srcRoot.c_str(), rootFlags));
    if (!held.srcRoot.isValid())
        fail(m_srcRoot, Op::List);
    if (::fstat(held.srcRoot.get(), &st) != 0)
        fail(m_srcRoot, Op::Stat);
    if (!sameItem(st, m_srcStat))
        throw SourceChangedError(FileNameCodec::decode(m_srcRoot));
    held.dstRoot.reset(::openat(AT_FDCWD, m_dstRoot.c_str(), rootFlags));
    if (!held.dstRoot.isValid() || ::fstat(held.dstRoot.get(), &st) != 0)
        fail(m_dstRoot, Op::Open);
    if (!sameItem(st, m_dstStat))
        fail(m_dstRoot, Op::Open, ESTALE);
}

void CopyTree::enter(Held &held, const std::string &folder) const
{
    if (held.folder == folder)
        return;
    // Forgotten first: if one of the opens below throws, held must not still name the old folder
    // while its descriptors belong to different ones.
    held.folder.reset();
    held.src.reset(openBelow(held.srcRoot.get(), folder));
    if (!held.src.isValid())
        fail(joined(m_srcRoot, folder), Op::List);
    held.dst.reset(openBelow(held.dstRoot.get(), folder));
    if (!held.dst.isValid())
        fail(joined(m_dstRoot, folder), Op::Open);
    held.folder = folder;
}

void CopyTree::list(Held &held, const std::string &folder)
{
    enter(held, folder);
    const std::string srcFolder = joined(m_srcRoot, folder);
    if (!folder.empty()) {
        Made made{folder, {}};
        // Read through the open descriptor, so the record describes the very folder that is
        // listed, even if its name now leads elsewhere.
        if (::fstat(held.src.get(), &made.st) != 0)
            fail(srcFolder, Op::Stat);
        m_copier.noteRead(srcFolder, ItemIdentity::of(made.st, false));
        const std::lock_guard lock(m_mutex);
        m_made.push_back(std::move(made));
    }
    // The listing gets a duplicate, because held.src is still needed to read types and copy the
    // entries.
    OpenFolder dir(::fcntl(held.src.get(), F_DUPFD_CLOEXEC, 0));
    if (!dir.isOpen())
        fail(srcFolder, Op::List, dir.error());
    std::vector<Entry> entries;
    for (;;) {
        if (stopping())
            return;
        const dirent *entry = dir.next();
        if (!entry) {
            // A null entry means the end only when errno is 0; otherwise the listing was cut short
            // and must not pass for complete.
            if (errno != 0)
                fail(srcFolder, Op::List);
            break;
        }
        unsigned char type = entry->d_type;
        // Some file systems do not report a type in the listing, so it is asked for without
        // following a link.
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(held.src.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                fail(joined(srcFolder, entry->d_name), Op::Stat);
            type = IFTODT(st.st_mode);
        }
        if (type == DT_DIR) {
            // Subfolders are queued while the listing goes on, so other threads can start on them
            // before this folder's files are copied.
            makeFolder(held, folder, entry->d_name);
            continue;
        }
        entries.push_back(Entry{entry->d_name, type});
    }
    copyEntries(held, folder, std::move(entries));
}

void CopyTree::makeFolder(Held &held, const std::string &folder, const char *name)
{
    m_copier.m_token.throwIfCancelled();
    if (::mkdirat(held.dst.get(), name, 0700) != 0)
        fail(joined(joined(m_dstRoot, folder), name), Op::Create);
    // Queued only after the folder exists, since whoever takes this work opens the destination at
    // once.
    give(Work{joined(folder, name), {}});
}

void CopyTree::copyEntries(Held &held, const std::string &folder, std::vector<Entry> entries)
{
    if (entries.empty())
        return;
    enter(held, folder);
    const std::string srcFolder = joined(m_srcRoot, folder);
    const std::string dstFolder = joined(m_dstRoot, folder);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (stopping())
            return;
        // Checked at the first entry and every 64 after it. The call may shorten entries, so the
        // loop reads the size anew and takes its reference only afterwards.
        if (i % leastShare == 0)
            shareWithIdle(folder, entries, i);
        const Entry &entry = entries[i];
        m_copier.copyEntry(held.src.get(), entry.name.c_str(), joined(srcFolder, entry.name), entry.type, held.dst.get(),
                           entry.name.c_str(), joined(dstFolder, entry.name), false);
    }
}

// Hands each idle thread an even share of the entries not yet copied (the last ones), while
// there are enough to share.
void CopyTree::shareWithIdle(const std::string &folder, std::vector<Entry> &entries, size_t copied)
{
    // The count may be out of date by now; a piece too many just waits in the queue for the next
    // free thread.
    const int idle = m_idle.load(std::memory_order_relaxed);
    if (idle == 0)
        return;
    // The +1 is this thread's own share: 1000 entries with 3 idle threads give 250 each. With 120
    // left and 1 idle, the share of 60 is below 64 and nothing is handed over.
    const size_t share = (entries.size() - copied) / size_t(idle + 1);
    if (share < leastShare)
        return;
    for (int i = 0; i < idle; ++i) {
        const auto from = entries.end() - std::ptrdiff_t(share);
        // Never empty, as share is at least leastShare; work without entries would be taken for a
        // folder to list.
        give(Work{folder, std::vector<Entry>(std::make_move_iterator(from), std::make_move_iterator(entries.end()))});
        entries.erase(from, entries.end());
    }
}

void CopyTree::finishFolders(int srcRoot, int dstRoot)
{
    // "a/b" comes before "a", and the root last: restrictions put back on a parent could keep
    // openBelow() from reaching the folders inside it.
    std::stable_sort(m_made.begin(), m_made.end(),
                     [](const Made &a, const Made &b) { return depthOf(a.folder) > depthOf(b.folder); });
    for (const Made &made : m_made) {
        const std::string dstPath = joined(m_dstRoot, made.folder);
        const UniqueFd out(openBelow(dstRoot, made.folder));
        if (!out.isValid())
            fail(dstPath, Op::Open);
        // Its extended attributes come with the rest (a default ACL set earlier would have
        // been handed to every entry made inside); a source folder gone meanwhile keeps none.
        const UniqueFd in(openBelow(srcRoot, made.folder));
        // made.st holds the values from when the folder was listed, not those it may have now.
        if (!m_copier.applyMetadata(in.get(), out.get(), made.st, dstPath, made.folder.empty()))
            m_copier.noteAttributesLost(joined(m_srcRoot, made.folder));
    }
}

} // namespace Pelk
