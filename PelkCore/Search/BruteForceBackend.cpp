#include "BruteForceBackend.h"

#include "SearchCandidate.h"
#include "SearchMatcher.h"

#include "Platform/Collation.h"
#include "Platform/FileNameCodec.h"
#include "Platform/OpenFolder.h"
#include "Platform/Paths.h"
#include "Platform/WorkPool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstring>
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
constexpr int kTimeCheckEvery = 256;

struct Frame
{
    std::unique_ptr<OpenFolder> folder;
    qsizetype pathLength; // of the walk's path up to and including this folder's "/"
};

// Pre-order, depth first: a folder's entries in the order they are read, each subfolder
// walked as it is met. Hidden entries are skipped, links are never followed.
void walkRoot(const QString &rootPath, const SearchMatcher &matcher, const SearchExclusions &excluded,
              const BruteForceBackend::Emit &onHit, const BruteForceBackend::IsCancelled &isCancelled, bool &stopped)
{
    const QByteArray root = FileNameCodec::encode(rootPath);
    auto first = std::make_unique<OpenFolder>(AT_FDCWD, root.constData());
    if (!first->isOpen())
        return;
    QByteArray path = root.endsWith('/') ? root : root + '/';
    std::vector<Frame> stack;
    stack.push_back({std::move(first), path.size()});
    while (!stack.empty()) {
        Frame &frame = stack.back();
        const dirent *entry = frame.folder->next();
        if (!entry) {
            stack.pop_back();
            if (!stack.empty())
                path.truncate(stack.back().pathLength);
            continue;
        }
        if (isCancelled()) {
            stopped = true;
            return;
        }
        const char *name = entry->d_name;
        if (name[0] == '.')
            continue;
        if (!excluded.isEmpty()) {
            const QByteArrayView leaf(name, qsizetype(std::strlen(name)));
            const QByteArray full = excluded.hasPathPatterns() ? path.left(frame.pathLength) + leaf : QByteArray();
            if (excluded.excludes(leaf, full))
                continue;
        }
        unsigned char type = entry->d_type;
        const int fd = frame.folder->fd();
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            auto child = std::make_unique<OpenFolder>(fd, name);
            if (!child->isOpen())
                continue;
            path.truncate(frame.pathLength);
            path.append(name).append('/');
            stack.push_back({std::move(child), path.size()});
            continue;
        }
        if (type != DT_REG)
            continue;
        path.truncate(frame.pathLength);
        SearchCandidate candidate(fd, QByteArrayView(name, qsizetype(std::strlen(name))), path);
        if (std::optional<SearchResult> hit = matcher.evaluate(candidate))
            onHit(std::move(*hit));
    }
}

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
    bool stopped = false;
    for (const QUrl &root : scopeRoots(query.scope)) {
        // Only local folders are walked; anything else has nothing to give.
        if (!root.isLocalFile())
            continue;
        const QString path = QDir::cleanPath(FileNameCodec::localPath(root));
        if (!QDir::isAbsolutePath(path))
            continue;
        walkRoot(path, matcher, excluded, onHit, isCancelled, stopped);
        if (stopped)
            return;
    }
}

void BruteForceBackend::produce(const SearchQuery &query, SearchStream::Writer &out, const SearchExclusions &excluded)
{
    QList<SearchResult> batch;
    QElapsedTimer waiting;
    int sinceCheck = 0;
    const auto flush = [&] {
        if (!batch.isEmpty())
            out.yield(std::exchange(batch, {}));
    };
    const Emit onHit = [&](SearchResult hit) {
        if (batch.isEmpty())
            waiting.start();
        batch.push_back(std::move(hit));
        if (batch.size() >= kBatchSize || waiting.elapsed() >= kBatchMilliseconds)
            flush();
    };
    const IsCancelled isCancelled = [&] {
        if (++sinceCheck >= kTimeCheckEvery) {
            sinceCheck = 0;
            if (!batch.isEmpty() && waiting.elapsed() >= kBatchMilliseconds)
                flush();
        }
        return out.isCancelled();
    };
    walk(query, onHit, isCancelled, excluded);
    flush();
    out.finish();
}

SearchStream BruteForceBackend::run(const SearchQuery &query, const SearchExclusions &excluded) const
{
    auto [stream, writer] = SearchStream::create();
    auto shared = std::make_shared<SearchStream::Writer>(std::move(writer));
    WorkPool::run(WorkPool::io(), [shared, query, excluded] { produce(query, *shared, excluded); });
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
            const double value = by == SearchSort::size
                                     ? double(url.isLocalFile() ? candidate.size().value_or(0) : 0)
                                     : (url.isLocalFile() ? candidate.modified() : std::nullopt)
                                           .value_or(-std::numeric_limits<double>::infinity());
            numbers.push_back({-value, i});
            break;
        }
        }
    }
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
