#pragma once

#include "BruteForceBackend.h"
#include "MetadataIndexBackend.h"
#include "SearchStream.h"

#include <QFuture>
#include <QStringList>

namespace Pelk {

// The one entry point of search: answers each query from the file index when the index is
// there, can test every condition of the query and holds every folder of its scope (a local
// volume outside the temporary folders), and by walking the folders otherwise. An index that
// fails when asked also leaves the query to the walk: a search never waits on an index that
// cannot answer. Holds no state beyond its two backends; safe from any thread.
class SearchEngine
{
public:
    // The process-wide engine over the system's index.
    static SearchEngine &shared();

    // temporaryFolders: folders (and everything whose path begins with them) the index is not
    // asked about; absent: defaultTemporaryFolders(). mountTable: where the mounts are read.
    explicit SearchEngine(MetadataIndexBackend index = {}, BruteForceBackend walk = {},
                          std::optional<QStringList> temporaryFolders = std::nullopt,
                          QString mountTable = QStringLiteral("/proc/self/mountinfo"));

    // Returns at once; the choice of backend and the search itself run on the I/O pool.
    // Hits arrive as the backend gives them: not sorted, not de-duplicated, not limited. The
    // walk's stream ends with the walk; the index's after its one answer. Call on the
    // consumer's thread; dropping the stream stops the search. What `excluded` names is left
    // out of both answers: the walk never enters it, and index hits inside it are dropped.
    SearchStream run(const SearchQuery &query, const SearchExclusions &excluded = {}) const;

    // Every hit, sorted by the query's sort.
    QFuture<QList<SearchResult>> runOnce(const SearchQuery &query) const;
    QList<SearchResult> runOnceSync(const SearchQuery &query) const;

    // The choice, on the calling thread (reads the mount table and looks for the index).
    bool shouldUseIndex(const SearchQuery &query) const;
    // The folder lies on a local volume, outside the temporary folders, and the index holds it.
    bool isLocalIndexed(const QUrl &folder, const MountTable &mounts) const;

    // /tmp, /var/tmp, /dev/shm, /run/user/<uid> and $TMPDIR.
    static QStringList defaultTemporaryFolders();

private:
    static void produce(const SearchEngine &engine, const SearchQuery &query, SearchStream::Writer &out,
                        const SearchExclusions &excluded);

    MetadataIndexBackend m_index;
    BruteForceBackend m_walk;
    QStringList m_temporaryFolders;
    QString m_mountTable;
};

} // namespace Pelk
