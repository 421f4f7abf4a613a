#include "OwnTableThreads.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace Pelk {

namespace {

// The new table starts as a copy of the process's: it would hold every descriptor open there
// at that moment for as long as the thread runs, so that a pipe the process closes meanwhile
// would stay open (a child reading it would never see its end, a reader never its EOF). The
// thread keeps only the standard streams.
void takeOwnTable()
{
    if (::unshare(CLONE_FILES) == 0)
        ::close_range(STDERR_FILENO + 1, ~0U, 0);
}

} // namespace

void forEachOnOwnTableThreads(size_t count, int threads, const std::function<void(size_t)> &work)
{
    std::atomic_size_t next{0};
    const auto drain = [&] {
        takeOwnTable();
        for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            work(i);
    };
    std::vector<std::thread> running;
    const size_t wanted = std::min(count, size_t(std::max(1, threads)));
    for (size_t t = 0; t < wanted; ++t)
        running.emplace_back(drain);
    for (std::thread &thread : running)
        thread.join();
}

} // namespace Pelk
