#pragma once

#include <cstddef>
#include <functional>

namespace Pelk {

// Runs work(i) for every i below count on up to `threads` threads made for the call, each with a
// descriptor table of its own, and returns once all are done.
//
// Opening and closing many small files from several threads of one process contends on the
// kernel's lock of the process's one descriptor table; threads with tables of their own do not.
// Such a thread holds no descriptor of the process but the standard streams (none opened before
// it started, none opened elsewhere since), and its own are seen by no other thread: work must
// use only the descriptors it opens itself, and close them (any left open are closed when the
// thread ends), and must not throw. Where the table cannot be made private, the threads share
// the process's, as any other.
void forEachOnOwnTableThreads(size_t count, int threads, const std::function<void(size_t)> &work);

} // namespace Pelk
