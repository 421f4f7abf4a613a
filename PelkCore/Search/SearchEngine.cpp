#include "SearchEngine.h"

#include "Platform/FileNameCodec.h"
#include "Platform/WorkPool.h"

#include <QDir>

#include <memory>
#include <unistd.h>

namespace Pelk {

namespace {

// Index hits inside what the exclusions name: below the scope's folders (a search started
// inside an excluded folder still finds its files), anywhere for a search everywhere.
void dropExcluded(QList<SearchResult> &hits, const SearchScope &scope, const SearchExclusions &excluded)
{
    QStringList roots;
    if (std::holds_alternative<SearchScope::Everywhere>(scope.value())) {
        roots << QStringLiteral("/");
    } else {
        for (const QUrl &root : BruteForceBackend::scopeRoots(scope))
            roots << QDir::cleanPath(FileNameCodec::localPath(root));
    }
    hits.removeIf([&](const SearchResult &hit) {
        const QString path = FileNameCodec::localPath(hit.url);
        for (const QString &root : roots) {
            if (excluded.excludesBelow(root, path))
                return true;
        }
        return false;
    });
}

} // namespace

SearchEngine &SearchEngine::shared()
{
    static SearchEngine engine;
    return engine;
}

SearchEngine::SearchEngine(MetadataIndexBackend index, BruteForceBackend walk, std::optional<QStringList> temporaryFolders,
                           QString mountTable)
    : m_index(std::move(index))
    , m_walk(walk)
    , m_temporaryFolders(temporaryFolders ? *temporaryFolders : defaultTemporaryFolders())
    , m_mountTable(std::move(mountTable))
{
}

QStringList SearchEngine::defaultTemporaryFolders()
{
    QStringList folders{QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QStringLiteral("/dev/shm"),
                        QStringLiteral("/run/user/%1").arg(::getuid())};
    const QString tmpdir = qEnvironmentVariable("TMPDIR");
    if (!tmpdir.isEmpty() && QDir::isAbsolutePath(tmpdir)) {
        const QString clean = QDir::cleanPath(tmpdir);
        if (clean != QLatin1String("/") && !folders.contains(clean))
            folders.push_back(clean);
    }
    return folders;
}

bool SearchEngine::isLocalIndexed(const QUrl &folder, const MountTable &mounts) const
{
    if (!folder.isLocalFile())
        return false;
    const QString path = QDir::cleanPath(FileNameCodec::localPath(folder));
    if (!QDir::isAbsolutePath(path))
        return false;
    // A plain text prefix: a folder whose name merely begins like a temporary one is walked
    // too, which costs time, never hits.
    for (const QString &temporary : m_temporaryFolders) {
        if (path.startsWith(temporary))
            return false;
    }
    if (const std::optional<MountTable::Mount> mount = mounts.mountFor(path)) {
        if (MountTable::isNetworkOrFuse(mount->fsType))
            return false;
    }
    return m_index.covers(path, mounts);
}

bool SearchEngine::shouldUseIndex(const SearchQuery &query) const
{
    if (!MetadataIndexBackend::canTest(query) || !m_index.isAvailable())
        return false;
    const SearchScope::Value &scope = query.scope.value();
    if (std::holds_alternative<SearchScope::Everywhere>(scope))
        return true;
    const MountTable mounts = MountTable::read(m_mountTable);
    if (const auto *folder = std::get_if<SearchScope::CurrentFolder>(&scope))
        return isLocalIndexed(folder->url, mounts);
    const QList<QUrl> &folders = std::get<SearchScope::Folders>(scope).urls;
    return !folders.isEmpty()
           && std::all_of(folders.cbegin(), folders.cend(),
                          [this, &mounts](const QUrl &url) { return isLocalIndexed(url, mounts); });
}

void SearchEngine::produce(const SearchEngine &engine, const SearchQuery &query, SearchStream::Writer &out,
                           const SearchExclusions &excluded)
{
    if (engine.shouldUseIndex(query)) {
        if (std::optional<QList<SearchResult>> hits = engine.m_index.answer(query, out.token())) {
            if (!excluded.isEmpty())
                dropExcluded(*hits, query.scope, excluded);
            if (!hits->isEmpty())
                out.yield(std::move(*hits));
            out.finish();
            return;
        }
    }
    BruteForceBackend::produce(query, out, excluded);
}

SearchStream SearchEngine::run(const SearchQuery &query, const SearchExclusions &excluded) const
{
    auto [stream, writer] = SearchStream::create();
    auto shared = std::make_shared<SearchStream::Writer>(std::move(writer));
    WorkPool::run(WorkPool::io(),
                  [shared, query, excluded, engine = *this] { produce(engine, query, *shared, excluded); });
    return std::move(stream);
}

QList<SearchResult> SearchEngine::runOnceSync(const SearchQuery &query) const
{
    if (shouldUseIndex(query)) {
        if (std::optional<QList<SearchResult>> hits = m_index.answer(query))
            return BruteForceBackend::sort(std::move(*hits), query.sort);
    }
    return BruteForceBackend::runOnceSync(query);
}

QFuture<QList<SearchResult>> SearchEngine::runOnce(const SearchQuery &query) const
{
    return WorkPool::run(WorkPool::io(), [query, engine = *this] { return engine.runOnceSync(query); });
}

} // namespace Pelk
