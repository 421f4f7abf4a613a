#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Pelk {

// Where a metadata query looks its items up.
enum class MetadataBackend {
    Automatic,      // the locate database when one can be read, else a walk
    LocateDatabase, // plocate (or locate) over its database; results as of its last update
    Walk,           // a brute-force walk of the scopes
};

struct MetadataItem
{
    QString path;
    QByteArray attributeValue; // the required attribute's value, when the query asked for one
    bool isDirectory = false;

    friend bool operator==(const MetadataItem &, const MetadataItem &) = default;
};

// Where a query that ran out of time stopped, so that it can go on from there: for a walk,
// the folders it was inside (outermost first) with the entries it had read of each; for the
// locate database, the pattern it was on and the candidates it had gone through. A folder
// that changed meanwhile may have an entry passed over or seen twice.
struct MetadataResume
{
    struct Frame
    {
        QString path;
        qsizetype entriesRead = 0;
    };
    MetadataBackend backend = MetadataBackend::Walk;
    qsizetype scope = 0;      // walk: the index of the scope it was in
    QList<Frame> frames;      // walk
    qsizetype invocation = 0; // locate: the index of the pattern it was on
    qsizetype candidates = 0; // locate: candidates of that pattern already gone through
};

// One query by name and extended attribute over the items below some folders. Every query
// has a time limit: when it runs out, the query returns what it has gathered so far, and
// where it stopped. A walk that goes on from there gets past at least one entry, however
// short its limit.
struct MetadataQuery
{
    QStringList scopes;          // absolute folders; empty means the home folder
    QString nameGlob;            // shell wildcard on the item's name, any case; empty: any name
    QByteArray requiredAttribute; // extended attribute the item must carry ("user.…"); empty: none
    bool includeHidden = false;  // items below a scope whose path has a component starting with "."
    int timeLimitMs = 5000;
    int maxResults = 0;          // 0: no limit
    // Optional last say over each item that passed the tests above (runs on the query's thread).
    std::function<bool(const MetadataItem &)> accept;
    MetadataBackend backend = MetadataBackend::Automatic;
    QString locateDatabase;      // empty: the tool's own database
    // When the index cannot answer (no tool, no database, the tool failed), the query walks
    // the scopes instead; a caller with a walk of its own turns this off and is told.
    bool walkWhenIndexFails = true;
    // Goes on where an earlier run of the same query stopped (its result's resume); the items
    // that run gave are not given again.
    std::shared_ptr<const MetadataResume> resumeFrom;
};

struct MetadataResult
{
    QList<MetadataItem> items;   // in the backend's order
    bool complete = true;        // false when the time limit or maxResults cut the query short
    MetadataBackend usedBackend = MetadataBackend::Walk;
    // The index was asked and could not answer; with walkWhenIndexFails off, items is empty.
    bool indexFailed = false;
    // Where the query stopped when its time ran out; nothing when it finished or was
    // cancelled.
    std::shared_ptr<const MetadataResume> resume;
};

} // namespace Pelk
