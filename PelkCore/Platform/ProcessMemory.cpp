#include "ProcessMemory.h"

#include <malloc.h>

namespace Pelk::ProcessMemory {

void applyPolicy()
{
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace Pelk::ProcessMemory
