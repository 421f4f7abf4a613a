#include "OwnTableThreads.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <sched.h>

namespace Pelk {

void forEachOnOwnTableThreads(size_t count, int threads, const std::function<void(size_t)> &work)
{
    std::atomic_size_t next{0};
    const auto drain = [&] {
        ::unshare(CLONE_FILES);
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
