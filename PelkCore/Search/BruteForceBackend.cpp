/*
 * Finds files by walking a query's root folders one after another with a single matcher, and
 * offers that walk either as a stream of batches or as one sorted list. run starts produce on the
 * I/O pool, and produce gives walk two callbacks that share a batch, a timer and a counter, then
 * finishes the stream. runOnce and runOnceSync gather the hits first and sort them; streamed hits
 * are not sorted.
 */
#include "BruteForceBackend.h"

#include "SearchCandidate.h"
#include "SearchMatcher.h"
#include "SearchWalk.h"

#include "Platform/Collation.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Paths.h"
#include "Platform/WorkPool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace Pelk {

namespace {

// A batch leaves the walk once it holds this many hits, or once its first hit has waited this
// long: results show at once without one hand-over per hit.
constexpr qsizetype kBatchSize = 128;
constexpr qint64 kBatchMilliseconds = 40;
// Number of cancellation checks between two looks at the clock, so that the timer is not read for
// each entry visited.
constexpr int kTimeCheckEvery = 256;

} // namespace

QList<QUrl> BruteForceBackend::scopeRoots(const SearchScope &scope)
{
    if (const auto *folder = std::get_if<SearchScope::CurrentFolder>(&scope.value()))
        return {folder->url};
    if (const auto *folders = std::get_if<SearchScope::Folders>(&scope.value()))
        return folders->urls;
    return {FileNameCodec::fileUrl(Paths::homeDir())};
}

void BruteForceBackend::walk(const SearchQuery &query, const Emit &onHit, const IsCancelled &isCancelled,
                             const SearchExclusions &excluded)
{
    const SearchMatcher matcher(query);
    for (const QUrl &root : scopeRoots(query.scope)) {
        // Only local folders are walked; anything else has nothing to give.
        if (!root.isLocalFile())
            continue;
        const QString path = QDir::cleanPath(FileNameCodec::localPath(root));
        if (!QDir::isAbsolutePath(path))
            continue;
        // A false result gives up the remaining roots as well, not just this one.
        if (!SearchWalk::run(path, matcher, excluded, onHit, isCancelled, WorkPool::io(), SearchWalk::defaultHelpers()))
            return;
    }
}

void BruteForceBackend::produce(const SearchQuery &query, SearchStream::Writer &out, const SearchExclusions &excluded)
{
    QList<SearchResult> batch;
    QElapsedTimer waiting;
    int sinceCheck = 0;
    // The exchange leaves an empty list behind, so the next hit starts a new batch. Empty batches
    // are not sent.
    const auto flush = [&] {
        if (!batch.isEmpty())
            out.yield(std::exchange(batch, {}));
    };
    const Emit onHit = [&](SearchResult hit) {
        // The timer runs from the first hit of a batch, so it measures the longest wait. If that
        // hit came at 0 ms and the next comes at 45 ms, both leave together.
        if (batch.isEmpty())
            waiting.start();
        batch.push_back(std::move(hit));
        if (batch.size() >= kBatchSize || waiting.elapsed() >= kBatchMilliseconds)
            flush();
    };
    // Doubles as a clock tick: onHit flushes only when a hit arrives, so without this a lone hit
    // followed by a long stretch of non-matching files would stay in the batch. The counter and
    // batch need no lock, as walk calls both callbacks on its own thread.
    const IsCancelled isCancelled = [&] {
        if (++sinceCheck >= kTimeCheckEvery) {
            sinceCheck = 0;
            if (!batch.isEmpty() && waiting.elapsed() >= kBatchMilliseconds)
                flush();
        }
        return out.isCancelled();
    };
    walk(query, onHit, isCancelled, excluded);
    // Sends the hits that reached neither limit; this has to come before the stream is finished.
    flush();
    out.finish();
}

SearchStream BruteForceBackend::run(const SearchQuery &query, const SearchExclusions &excluded) const
{
    auto [stream, writer] = SearchStream::create();
    auto shared = std::make_shared<SearchStream::Writer>(std::move(writer));
    // The query and exclusions are captured by value because the caller's references may be gone
    // when the task runs. The task's copy of the pointer keeps the writer alive after this method
    // returns.
    WorkPool::run(WorkPool::io(), [shared, query, excluded] { produce(query, *shared, excluded); });
    // A structured binding is not moved implicitly on return, so the move has to be spelled out.
    return std::move(stream);
}

QList<SearchResult> BruteForceBackend::runOnceSync(const SearchQuery &query)
{
    QList<SearchResult> all;
    walk(query, [&all](SearchResult hit) { all.push_back(std::move(hit)); }, [] { return false; });
    return sort(std::move(all), query.sort);
}

QFuture<QList<SearchResult>> BruteForceBackend::runOnce(const SearchQuery &query) const
{
    return WorkPool::run(WorkPool::io(), [query] { return runOnceSync(query); });
}

QList<SearchResult> BruteForceBackend::sort(QList<SearchResult> results, SearchSort by)
{
    // Each hit's key is read once: a file changing during the sort cannot make the order
    // contradict itself.
    std::vector<std::pair<double, qsizetype>> numbers;
    std::vector<std::pair<QByteArray, qsizetype>> names;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const QUrl &url = results.at(i).url;
        switch (by) {
        case SearchSort::relevance:
            numbers.push_back({-results.at(i).score, i});
            break;
        case SearchSort::name:
            names.push_back({Collation::sortKey(url.fileName()), i});
            break;
        case SearchSort::size:
        case SearchSort::modifiedDate: {
            SearchCandidate candidate(url.isLocalFile() ? FileNameCodec::localPath(url) : QString());
            // Keys are negated below so that an ascending sort puts the largest first: sizes 10
            // and 300 become -10 and -300, and 300 leads. A missing date becomes plus infinity and
            // lands last.
            const double value = by == SearchSort::size
                                     ? double(url.isLocalFile() ? candidate.size().value_or(0) : 0)
                                     : (url.isLocalFile() ? candidate.modified() : std::nullopt)
                                           .value_or(-std::numeric_limits<double>::infinity());
            numbers.push_back({-value, i});
            break;
        }
        }
    }
    // Compares keys only; hits with equal keys keep their input order through the stable sort.
    const auto byKey = [](const auto &a, const auto &b) { return a.first < b.first; };
    QList<SearchResult> sorted;
    sorted.reserve(results.size());
    if (by == SearchSort::name) {
        std::stable_sort(names.begin(), names.end(), byKey);
        for (const auto &[key, index] : names)
            sorted.push_back(std::move(results[index]));
    } else {
        std::stable_sort(numbers.begin(), numbers.end(), byKey);
        for (const auto &[key, index] : numbers)
            sorted.push_back(std::move(results[index]));
    }
    return sorted;
}

bool BruteForceBackend::fileHasTag(const QUrl &url, const QString &tag)
{
    return url.isLocalFile() && SearchMatcher::fileHasTag(FileNameCodec::localPath(url), tag);
}

} // namespace Pelk
