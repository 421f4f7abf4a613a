#pragma once

#include "SearchExclusions.h"
#include "SearchQuery.h"
#include "SearchStream.h"

#include <QFuture>
#include <QList>
#include <QUrl>

#include <functional>

namespace Pelk {

// Searches by walking the scope's folder trees and testing every regular file: the text
// against the name (else the file's text), then every filter; each hit is scored. Hidden
// files and folders are never visited, links never followed, and what the exclusions name
// is neither walked into nor a hit. Folders are read by several threads at once (SearchWalk),
// the hits handed on in walk order. No state of its own.
class BruteForceBackend
{
public:
    using Emit = std::function<void(SearchResult)>;
    using IsCancelled = std::function<bool()>;

    // Starts the walk on the I/O pool and returns at once; hits arrive in walk order, in small
    // batches, and the stream ends when the walk does. Dropping the stream stops the walk
    // before its next entry. Call on the consumer's thread.
    SearchStream run(const SearchQuery &query, const SearchExclusions &excluded = {}) const;

    // The walk into a stream's writer on the calling thread, in batches; finishes the stream.
    static void produce(const SearchQuery &query, SearchStream::Writer &out, const SearchExclusions &excluded = {});

    // The whole walk, every hit, sorted by the query's sort; cannot be stopped.
    QFuture<QList<SearchResult>> runOnce(const SearchQuery &query) const;
    static QList<SearchResult> runOnceSync(const SearchQuery &query);

    // A stable sort: relevance highest first, name ascending in the user's order ignoring
    // case, size largest first, modification date newest first. Sizes and dates are read
    // once per hit (a failed read counts as 0 bytes, or as the distant past).
    static QList<SearchResult> sort(QList<SearchResult> results, SearchSort by);

    static bool fileHasTag(const QUrl &url, const QString &tag);

    // The folders a scope walks: the one folder, the list as given, or the home folder.
    static QList<QUrl> scopeRoots(const SearchScope &scope);

    // The walk, from the calling thread: onHit gets each hit on it, in walk order; isCancelled
    // is asked on it before each hit and each folder, and while it waits for a folder another
    // thread reads, and ends the walk at once (normally, with the hits so far) when it says yes.
    static void walk(const SearchQuery &query, const Emit &onHit, const IsCancelled &isCancelled,
                     const SearchExclusions &excluded = {});
};

} // namespace Pelk
