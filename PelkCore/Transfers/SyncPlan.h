#pragma once

#include "SyncItemIdentity.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QUrl>

namespace Pelk {

// Which way two folders are brought in step.
struct SyncDirection
{
    enum class Kind { oneWay, twoWay };

    Kind kind = Kind::oneWay;
    QUrl left;  // oneWay: the side mirrored; twoWay: a
    QUrl right; // oneWay: the mirror; twoWay: b

    static SyncDirection oneWay(QUrl left, QUrl right) { return {Kind::oneWay, std::move(left), std::move(right)}; }
    static SyncDirection twoWay(QUrl a, QUrl b) { return {Kind::twoWay, std::move(a), std::move(b)}; }
};

// Two versions of one file whose order can't be told: the absolute locations on both sides.
struct SyncConflict
{
    QUrl left;
    QUrl right;

    bool operator==(const SyncConflict &other) const { return left == other.left && right == other.right; }
};

// What a sync would do, as seen when it was planned. Entries of the four lists are paths
// relative to their root ("sub/report.txt"), each list sorted by code point; a name that is
// not UTF-8 is carried in FileNameCodec's form (show it through FileNameCodec::display).
// Conflicts are filled by both kinds of plan: a path that is a file on one side and a folder
// on the other, and (two ways) versions that can't be ordered.
struct SyncPlan
{
    QStringList toCopyLeftToRight;
    QStringList toCopyRightToLeft;
    QStringList toDeleteLeft;
    QStringList toDeleteRight;
    QList<SyncConflict> conflicts;
    QUrl leftRoot;
    QUrl rightRoot;
    // What planning saw of every item an entry acts on, by the entry's relative path, one map
    // for each root: the file a copy reads, what stood where it writes (nothing, for a new
    // file), the item a deletion removes. Apply skips an entry whose items changed since. An
    // entry without a record (a plan put together by hand) is carried out as it stands.
    QHash<QString, SyncItemIdentity> leftSeen;
    QHash<QString, SyncItemIdentity> rightSeen;

    bool isEmpty() const
    {
        return toCopyLeftToRight.isEmpty() && toCopyRightToLeft.isEmpty() && toDeleteLeft.isEmpty()
            && toDeleteRight.isEmpty() && conflicts.isEmpty();
    }
};

} // namespace Pelk
