#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace Pelk {

class SizesNode;

// The memory a size tree is made in: blocks handed out in order and never freed one by one;
// the tree keeps them all once it is made (SizesTree::adopt). A walk of 100,000 items
// allocated a name and a list entry per node from malloc, more instructions than its statx
// calls and three times the memory; here a folder's children and their names take two
// pieces of a block that usually exists already.
//
// Threads that build one tree together each take a Cursor, so they never share a lock while
// they fill their blocks. A cursor hands every block it starts to the arena at once (under the
// arena's lock, a few dozen times a walk), so whatever a thread has made belongs to the
// arena the moment it is made, whichever thread finishes the tree.
class SizesArena
{
public:
    struct Block
    {
        std::unique_ptr<std::byte[]> bytes;
        size_t size = 0;
    };
    using Blocks = std::vector<Block>;

    class Cursor
    {
    public:
        explicit Cursor(SizesArena &arena) : m_arena(arena) {}
        Cursor(const Cursor &) = delete;
        Cursor &operator=(const Cursor &) = delete;

        // Room for count nodes, not yet made (construct each one in place).
        SizesNode *nodes(size_t count);
        // count bytes, uninitialised.
        char *bytes(size_t count);
        // A copy of name followed by a NUL (a name made here opens its file, too).
        QByteArrayView copy(QByteArrayView name);

    private:
        std::byte *take(size_t size, size_t alignment);

        SizesArena &m_arena;
        std::byte *m_next = nullptr;
        std::byte *m_end = nullptr;
        size_t m_nextBlockSize = firstBlockSize;
    };

    SizesArena() = default;
    SizesArena(const SizesArena &) = delete;
    SizesArena &operator=(const SizesArena &) = delete;

    // Every block made so far; the arena is empty afterwards.
    Blocks takeBlocks();

    // A cursor's first block is small (a folder row's size is often a walk of a few items);
    // each next one doubles, up to the largest, so a big tree takes a few dozen blocks.
    static constexpr size_t firstBlockSize = 16 * 1024;
    static constexpr size_t largestBlockSize = 1024 * 1024;

private:
    std::byte *newBlock(size_t size);

    std::mutex m_mutex;
    Blocks m_blocks;
};

} // namespace Pelk
