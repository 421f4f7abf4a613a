#pragma once

#include "Platform/CancellationToken.h"
#include "Platform/MountTable.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace Pelk {

// What the inspector column shows of one local item that the file system tells: read on a
// worker (a folder of 100,000 entries or a hung mount blocks that worker, never the window).
// Links are followed, as QFileInfo::isDir does, so a link to a folder is a folder everywhere.
struct InspectedMetadata
{
    // Absent when the item cannot be looked at (gone, a dangling link); a folder has no size.
    std::optional<qint64> size;
    std::optional<QDateTime> modified;
    std::optional<QDateTime> created; // where the file system keeps a birth time
    bool isDirectory = false;         // always for a volume
    bool isVolume = false;
    std::optional<qint64> volumeTotalBytes;     // a volume's only
    std::optional<qint64> volumeAvailableBytes; // a volume's only
    // Entries directly inside a folder, hidden ones included; absent for a file and for a
    // folder that cannot be listed.
    std::optional<qint64> folderItemCount;
};

// The entries directly inside a folder and the sum of their sizes. Sizes are the entries' own
// (a link counts its own size and is never followed, so no target elsewhere, or on a dead
// mount, is touched); folders add nothing.
struct FolderFigures
{
    qint64 itemCount = 0;
    qint64 totalBytes = 0;
};

// What makes a folder a volume here: it is a mount point of the mount table, or it lies
// directly inside one of the parents (where removable disks are mounted) on a file system of
// its own and reports a capacity.
struct VolumeRules
{
    MountTable mounts;
    QStringList parents;

    // The process's mount table; "/media/$USER", "/run/media/$USER" and "/mnt".
    static VolumeRules system();
};

namespace InspectedItem {

// Links followed; false when the item cannot be looked at.
bool isDirectory(const QString &path);

// Every figure of the metadata section. Throws CancelledError once the token fires (checked
// between entries of the folder count).
InspectedMetadata readMetadata(const QString &path, const VolumeRules &rules, const CancellationToken &token = {});

// The number of entries directly inside the folder; nothing when it cannot be listed.
std::optional<qint64> countEntries(const QString &path, const CancellationToken &token = {});

// One listing and one fstatat per entry. A folder that cannot be listed gives zero entries;
// an entry that cannot be examined adds nothing to the total. Throws CancelledError once the
// token fires.
FolderFigures folderFigures(const QString &path, const CancellationToken &token = {});

} // namespace InspectedItem

} // namespace Pelk
