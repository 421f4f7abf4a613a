/*
 * Makes size trees from nested items or from an arena already filled, and keeps the arena's blocks
 * and the root in one shared storage, so the nodes live as long as the last copy of the tree.
 */
#include "SizesTree.h"

#include <memory>

namespace Pelk {

namespace {

SizesNode makeNode(SizesArena::Cursor &cursor, const SizesTree::Item &item)
{
    const QByteArrayView name = cursor.copy(item.name);
    // Slots for all siblings are taken before the recursion, because a node refers to its children
    // as one contiguous run.
    SizesNode *children = cursor.nodes(size_t(item.children.size()));
    for (qsizetype i = 0; i < item.children.size(); ++i)
        std::construct_at(children + i, makeNode(cursor, item.children[i]));
    return SizesNode(name, item.totalBytes, item.itemCount, {children, size_t(item.children.size())});
}

} // namespace

SizesTree SizesTree::adopt(SizesArena &arena, const SizesNode &root)
{
    SizesTree tree;
    tree.m_storage = std::make_shared<const Storage>(Storage{arena.takeBlocks(), root});
    return tree;
}

SizesTree SizesTree::make(const Item &root)
{
    SizesArena arena;
    SizesArena::Cursor cursor(arena);
    const SizesNode node = makeNode(cursor, root);
    return adopt(arena, node);
}

const SizesNode &SizesTree::root() const
{
    // A default-made tree has no storage; the static node gives the returned reference something
    // lasting to point to.
    static const SizesNode none;
    return m_storage ? m_storage->root : none;
}

size_t qHash(const SizesTree &tree, size_t seed)
{
    return qHash(tree.root(), seed);
}

} // namespace Pelk
