#pragma once

#include "SizesSummary.h"
#include "SizesTree.h"

#include "Platform/CancellationToken.h"

class QThreadPool;

namespace Pelk {

// The size walk without progress: subfolders are listed by several threads at once. The
// folder-sizes service and Get Info's statistics both walk through it. The
// calling thread walks too and helpers join from pool as work appears, so the walk finishes
// even when no helper can start; no thread ever waits on work still queued in the pool. The
// tree is the one the one-folder-at-a-time walk gives: each folder's children are put in
// listing order and sorted once all of its subfolders are done. Each thread makes its nodes
// in blocks of its own of the tree's arena, so no lock is shared per item.
class SizesParallelWalk
{
public:
    // The tree of the folder opened by openName (through links, as the user chose it by that
    // name); the root node is named rootName. Throws CancelledError once token fires (checked
    // before each folder and each item), and no tree then.
    static SizesTree run(const QByteArray &openName, const QByteArray &rootName, const CancellationToken &token,
                         QThreadPool *pool, int maxHelpers);

    // The same walk keeping only the summary's figures, in memory that grows with the folders
    // waiting to be read, never with the items: bytes and items as the tree counts them, and
    // the deepest entry (links included) that a walk in listing order meets first. path is
    // in bytes; with nothing below the folder, deepestPath is empty and deepestDepth 0.
    static SizesSummary summarize(const QByteArray &openName, const QByteArray &path, const CancellationToken &token,
                                  QThreadPool *pool, int maxHelpers);

    // The helpers one walk may use on this machine.
    static int defaultHelpers();
};

} // namespace Pelk
