#include "ProcessMemory.h"

#include <malloc.h>

namespace Pelk::ProcessMemory {

void applyPolicy()
{
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, arenaLimit);
    // Setting the threshold also turns off glibc's dynamic threshold (and trim threshold).
    mallopt(M_MMAP_THRESHOLD, mapThreshold);
    mallopt(M_TRIM_THRESHOLD, trimThreshold);
#endif
}

} // namespace Pelk::ProcessMemory
