#pragma once

#include "SearchExclusions.h"
#include "SearchQuery.h"

#include <QString>

#include <functional>

class QThreadPool;

namespace Pelk {

class SearchMatcher;

// The walk of one folder tree for BruteForceBackend: pre-order, depth first, a folder's entries
// in the order they are read and each subfolder walked where it is met. Hidden entries are
// skipped, links never followed, excluded names neither walked into nor hits.
//
// Folders are read and their files tested by the calling thread and by helpers from pool, as
// many as are free at once (never waited for while queued): a helper takes the folder found
// last that nobody reads yet, as the size walk does, so only the folders along the branches
// being read stay open. The hits are handed on by the calling thread alone, in walk order,
// whichever thread found them: onHit and isCancelled are called on it only. isCancelled is
// asked before each hit and each folder is handed on, and while a folder another thread reads
// is waited for; once it says yes the walk ends (helpers leave their folder at its next entry).
class SearchWalk
{
public:
    using Emit = std::function<void(SearchResult)>;
    using IsCancelled = std::function<bool()>;

    // Walks the folder at rootPath (absolute, clean); false when isCancelled ended it.
    static bool run(const QString &rootPath, const SearchMatcher &matcher, const SearchExclusions &excluded, const Emit &onHit,
                    const IsCancelled &isCancelled, QThreadPool *pool, int maxHelpers);

    // The helpers a walk uses on this machine.
    static int defaultHelpers();
};

} // namespace Pelk
