#pragma once

#include "UniqueFd.h"

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace Pelk {

// Writes a file system's new data out to disk while a copy onto it still runs, a tenth of a
// second apart, for a copy that is synced as a whole once it ends (a move's, before its source
// goes). That sync then waits for what the last moments wrote rather than for the whole copy:
// the kernel starts writing on its own only after minutes or once much memory is dirty, so
// without this all of a large tree is written out while the move stands still. The writing
// is `syncfs` of the file system that holds `folder`, from a thread of its own, so the copy's
// threads never wait for the disk; it also writes out what others have written there, which
// they would have had written later. Nothing is promised: a folder that can't be opened writes
// nothing ahead, and the final sync is the one that counts.
class WriteAhead
{
public:
    static constexpr int intervalMs = 100;

    explicit WriteAhead(const QString &folder);
    // Stops at once, without waiting for the disk beyond a sync under way.
    ~WriteAhead();
    WriteAhead(const WriteAhead &) = delete;
    WriteAhead &operator=(const WriteAhead &) = delete;

    // How many times the data have been written out so far.
    int passes() const;

private:
    void run();

    UniqueFd m_folder;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    int m_passes = 0;
    std::thread m_thread;
};

} // namespace Pelk
