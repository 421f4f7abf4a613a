#pragma once

#include <cstddef>
#include <functional>

class QThreadPool;

namespace Pelk {

// One piece of work cut in parts that the calling thread and helpers share: the caller takes
// parts until none is left, helpers start only on threads of pool that are free at once and
// take parts too. The caller then waits only for parts a helper has begun, never for a task
// still queued, so the work ends even when no helper can start, and a helper that starts late
// finds nothing and leaves. The first exception a part throws is rethrown on the caller once
// every begun part has ended; parts not yet begun are then skipped.
namespace PartedWork {

// work(part) for every part in [0, parts); at most maxHelpers helpers.
void run(QThreadPool *pool, int maxHelpers, size_t parts, const std::function<void(size_t part)> &work);

} // namespace PartedWork

} // namespace Pelk
