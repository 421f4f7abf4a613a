#pragma once

#include "SearchQuery.h"
#include "SearchStream.h"

#include "Metadata/LocateCoverage.h"
#include "Platform/CancellationToken.h"
#include "Platform/MountTable.h"

#include <QList>
#include <QString>

#include <optional>

namespace Pelk {

// Answers a query from the system's file index (the locate database) instead of walking.
// The index knows names and paths only, as of its last update, and gives one answer with no
// live updates. What the query asks is never spliced into a query text: every pattern goes
// to the tool as one argument of its own, and the name tests run here on each candidate.
// Hits are files and folders, not hidden ones, each with score 1.0 and no matched filter.
class MetadataIndexBackend
{
public:
    struct Options
    {
        QString database; // empty: the system's own
        // What the database holds; absent: the system's updatedb configuration, read when asked.
        std::optional<LocateCoverage> coverage;
        int timeLimitMs = 10000;
    };

    MetadataIndexBackend() = default;
    explicit MetadataIndexBackend(Options options) : m_options(std::move(options)) {}

    // Whether the index can be asked at all: its tool and its database are there. Touches
    // the disk; not for the main thread.
    bool isAvailable() const;
    // Whether the index holds the folder at path (absolute, clean) and all below it.
    bool covers(const QString &path, const MountTable &mounts) const;

    // Whether the index can test every condition of the query. It tests names alone: a text
    // (which also searches contents), a tag, a size or date bound, a kind (a content type)
    // or a type identifier cannot be tested, and such a query goes to the walk.
    static bool canTest(const SearchQuery &query);
    // Whether the query sets a condition the index tests; one without answers nothing.
    static bool hasCondition(const SearchQuery &query);

    // The index's answer on the calling thread, in its own order; absent when the index could
    // not answer (missing, failed, out of time, cancelled), so that the caller walks instead.
    std::optional<QList<SearchResult>> answer(const SearchQuery &query, const CancellationToken &token = {}) const;

    // The answer as a stream: one batch, then the end (also when there is no answer). Call on
    // the consumer's thread.
    SearchStream run(const SearchQuery &query) const;

    // The folders the index is asked about: the one folder, the list, or "/" for everywhere.
    static QStringList scopePaths(const SearchScope &scope);

private:
    Options m_options;
};

} // namespace Pelk
