#pragma once

class QThreadPool;

namespace Pelk {

// Thread pools of the process. Blocking work (disk, processes, network waits) goes to io(),
// never to the global pool, whose few threads (one per core) stay free for CPU work such as
// sorting and hashing. A hung mount can then stall only the threads that touch it.
namespace WorkPool {
QThreadPool *io();
QThreadPool *cpu();
} // namespace WorkPool

} // namespace Pelk
