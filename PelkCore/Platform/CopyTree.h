#pragma once

// The copy of a folder by several threads at once (ItemCopier::setThreads), for the
// ItemCopier it is handed, whose steps it runs for each entry.
//
// Work goes by folder: a thread lists a folder, makes its subfolders (each listed later by
// whichever thread is free) and copies its other entries. Threads keep to folders of their own,
// as new entries of one folder are made one at a time (the kernel locks the folder for each);
// only a thread with nothing to do is handed a share of the entries another has still to copy,
// so that one folder of 100,000 files is shared as well as a tree of many folders. Each thread
// has a descriptor table of its own (creating and closing files is then no contest for the
// process's one table) and opens what it uses itself: the two roots by their paths, checked to
// be the very folders the copy began with, and every folder below them relative to those,
// never through a link. A folder's mode and times are set once everything in it is made (a
// read-only folder takes no new entries, and each new entry would change its times): by the
// calling thread, deepest folders first, once the others have ended.

#include "ItemCopier.h"
#include "UniqueFd.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Pelk {

class CopyTree
{
public:
    CopyTree(ItemCopier &copier, std::string srcRoot, std::string dstRoot)
        : m_copier(copier), m_srcRoot(std::move(srcRoot)), m_dstRoot(std::move(dstRoot))
    {
    }

    void copy();

private:
    struct Entry
    {
        std::string name;
        unsigned char type;
    };
    // A folder to list (no entries), or entries of a folder to copy; folder is its path below
    // the roots, "" for the roots themselves.
    struct Work
    {
        std::string folder;
        std::vector<Entry> entries;
    };
    // A folder made, whose mode and times are set at the end.
    struct Made
    {
        std::string folder;
        struct stat st;
    };
    // What one thread holds open: both roots, and the folders it last worked in.
    struct Held
    {
        UniqueFd srcRoot;
        UniqueFd dstRoot;
        std::optional<std::string> folder;
        UniqueFd src;
        UniqueFd dst;
    };

    void runThread();
    std::optional<Work> take();
    void give(Work work);
    void finished();
    void stop(std::exception_ptr error);
    bool stopping() const { return m_stopping.load(std::memory_order_relaxed); }

    void openRoots(Held &held) const;
    void enter(Held &held, const std::string &folder) const;
    void list(Held &held, const std::string &folder);
    void makeFolder(Held &held, const std::string &folder, const char *name);
    void copyEntries(Held &held, const std::string &folder, std::vector<Entry> entries);
    void shareWithIdle(const std::string &folder, std::vector<Entry> &entries, size_t copied);
    void finishFolders(int srcRoot, int dstRoot);

    ItemCopier &m_copier;
    const std::string m_srcRoot;
    const std::string m_dstRoot;
    struct stat m_srcStat{};
    struct stat m_dstStat{};

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Work> m_queue;
    std::vector<Made> m_made;
    int m_busy = 0;
    bool m_stopped = false;
    std::exception_ptr m_error;
    std::atomic_bool m_stopping{false};
    std::atomic_int m_idle{0}; // threads waiting for work
};

} // namespace Pelk
