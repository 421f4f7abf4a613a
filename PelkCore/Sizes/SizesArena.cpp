#include "SizesArena.h"

#include "SizesNode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace Pelk {

SizesNode *SizesArena::Cursor::nodes(size_t count)
{
    return reinterpret_cast<SizesNode *>(take(count * sizeof(SizesNode), alignof(SizesNode)));
}

char *SizesArena::Cursor::bytes(size_t count)
{
    return reinterpret_cast<char *>(take(count, 1));
}

QByteArrayView SizesArena::Cursor::copy(QByteArrayView name)
{
    const size_t length = size_t(name.size());
    char *place = bytes(length + 1);
    if (length > 0)
        std::memcpy(place, name.data(), length);
    place[length] = 0;
    return {place, name.size()};
}

std::byte *SizesArena::Cursor::take(size_t size, size_t alignment)
{
    const auto aligned = [alignment](std::byte *at) {
        const auto address = reinterpret_cast<std::uintptr_t>(at);
        return at + ((alignment - address % alignment) % alignment);
    };
    if (m_next) {
        // Aligning may pass the end of the block: that start has no room at all.
        std::byte *start = aligned(m_next);
        if (start <= m_end && size <= size_t(m_end - start)) {
            m_next = start + size;
            return start;
        }
    }
    // The rest of the current block stays unused: blocks are filled in order only.
    const size_t blockSize = std::max(m_nextBlockSize, size + alignment);
    m_nextBlockSize = std::min(m_nextBlockSize * 2, largestBlockSize);
    std::byte *block = m_arena.newBlock(blockSize);
    m_end = block + blockSize;
    std::byte *start = aligned(block);
    m_next = start + size;
    return start;
}

std::byte *SizesArena::newBlock(size_t size)
{
    // Left uninitialised: only the pages a walk fills are ever touched.
    Block block{std::make_unique_for_overwrite<std::byte[]>(size), size};
    std::byte *start = block.bytes.get();
    const std::lock_guard lock(m_mutex);
    m_blocks.push_back(std::move(block));
    return start;
}

SizesArena::Blocks SizesArena::takeBlocks()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_blocks, {});
}

} // namespace Pelk
