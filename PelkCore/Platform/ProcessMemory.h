#pragma once

namespace Pelk::ProcessMemory {

// The allocator policy of every Pelk process, applied first thing in main(): one glibc arena.
// Listings, thumbnails and sorts build their results on pool threads and hand them to the main
// thread; with an arena per thread, each thread kept what it had freed, and a folder listed
// again and again grew the process by its transient memory once per arena (100,000 entries
// listed 20 times: +80%). With one arena the memory is reused (+0.1%); small blocks still come
// from each thread's own cache, so the threads do not wait on one another.
void applyPolicy();

} // namespace Pelk::ProcessMemory
