#pragma once

#include "SizesArena.h"
#include "SizesNode.h"

#include <QList>

#include <memory>

namespace Pelk {

// A size tree: its root, and every node and name below it in the blocks of the arena it was
// made in. Copies share it; nothing changes it once made. The walks make it (SizesService,
// SizesParallelWalk); a tree made by hand (make) is for views shown without a walk.
class SizesTree
{
public:
    // A node as a value of its own, for a tree made by hand.
    struct Item
    {
        QByteArray name;
        qint64 totalBytes = 0;
        qint64 itemCount = 0;
        QList<Item> children;
    };

    // No tree: the root is an empty node with an empty name.
    SizesTree() = default;

    // The tree of root, whose name and children were made in arena's blocks; takes them all.
    static SizesTree adopt(SizesArena &arena, const SizesNode &root);
    // The tree of root as given, children in the order given.
    static SizesTree make(const Item &root);

    const SizesNode &root() const;

    friend bool operator==(const SizesTree &a, const SizesTree &b) { return a.root() == b.root(); }

private:
    struct Storage
    {
        SizesArena::Blocks blocks;
        SizesNode root;
    };
    std::shared_ptr<const Storage> m_storage;
};

size_t qHash(const SizesTree &tree, size_t seed = 0);

} // namespace Pelk
