#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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

// One query by name and extended attribute over the items below some folders. Every query
// has a time limit: when it runs out, the query returns what it has gathered so far.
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
};

struct MetadataResult
{
    QList<MetadataItem> items;   // in the backend's order
    bool complete = true;        // false when the time limit or maxResults cut the query short
    MetadataBackend usedBackend = MetadataBackend::Walk;
    // The index was asked and could not answer; with walkWhenIndexFails off, items is empty.
    bool indexFailed = false;
};

} // namespace Pelk
