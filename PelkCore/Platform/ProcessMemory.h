#pragma once

namespace Pelk::ProcessMemory {

// The allocator policy of every Pelk process, applied first thing in main(): glibc with a few
// arenas and a fixed threshold for mapped blocks.
//
// Listings, size walks and sorts build their results on several pool threads at once. With one
// arena for the process those threads waited on its lock for every name they allocated (a
// third of a listing's CPU, and most of a size walk's system time went to futex calls). With
// an arena per thread, each arena kept the large transient blocks of whichever listing had
// used it (glibc raises its mapping threshold after each large free, so later large blocks
// stayed in the arenas): a 100,000-entry folder listed again 20 times grew by 80%.
//
// So: at most arenaLimit arenas (threads share them, rarely at the same moment), and blocks of
// mapThreshold bytes or more are always mapped on their own and returned to the system when
// freed, whatever thread frees them. A listing's arrays, index tables and key buffers are such
// blocks; what stays in the arenas are the small, long-lived names and items.
inline constexpr int arenaLimit = 4;
inline constexpr int mapThreshold = 128 * 1024;

void applyPolicy();

} // namespace Pelk::ProcessMemory
