#pragma once

namespace Pelk::ProcessMemory {

// The allocator policy of every Pelk process, applied first thing in main(): glibc with a few
// arenas, a fixed threshold for mapped blocks and a fixed threshold for trimming. It lives here
// alone: whatever else hands memory back to the system (a trim after large frees) belongs here
// too, beside the figures it works with.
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
//
// Fixing the mapping threshold also fixes glibc's trim threshold, at 128 KiB unless set: then
// every free that left that much at the top of an arena handed it back (madvise or brk) and the
// next allocations faulted it in again. Work that allocates and frees the same small state per
// item paid that per item (packing a ZIP of 9,740 files: a fifth of its CPU time, in page
// faults). Free memory at the top of an arena is kept up to trimThreshold; large blocks are
// not in the arenas, so this keeps at most a few small items' worth per arena.
inline constexpr int arenaLimit = 4;
inline constexpr int mapThreshold = 128 * 1024;
inline constexpr int trimThreshold = 4 * 1024 * 1024;

void applyPolicy();

// Memory handed back after a large free. A listing of two million entries leaves some 300 MB of
// small blocks (names, entries, rows) freed in the middle of the arenas once it is left: glibc
// hands back only what lies at an arena's top, so the window kept it all (two thirds of its
// peak) until the process ended. Whoever lets go of that much says so here; once
// giveBackAfter bytes have been let go of, the free pages of every arena are handed back
// (malloc_trim) on a pool thread, a moment later, when the last holders of what was freed have
// let go too. Small frees never add up to a trim between two large ones, so the hot paths pay
// nothing for it.
inline constexpr long long giveBackAfter = 64LL << 20;

void released(long long bytes);

} // namespace Pelk::ProcessMemory
