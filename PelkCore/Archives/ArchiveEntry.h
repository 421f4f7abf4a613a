#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <optional>

namespace Pelk {

// One member of an archive as listed: its stored path ("/"-separated, folders ending in "/"),
// uncompressed size (0 for folders), folder flag and modification time when recorded.
struct ArchiveEntry
{
    QString path;
    qint64 size = 0;
    bool isDirectory = false;
    std::optional<QDateTime> modifiedDate;

    friend bool operator==(const ArchiveEntry &a, const ArchiveEntry &b)
    {
        return a.path == b.path && a.size == b.size && a.isDirectory == b.isDirectory
            && a.modifiedDate == b.modifiedDate;
    }
    friend bool operator!=(const ArchiveEntry &a, const ArchiveEntry &b) { return !(a == b); }
};

inline size_t qHash(const ArchiveEntry &entry, size_t seed = 0)
{
    const qint64 msecs = entry.modifiedDate ? entry.modifiedDate->toMSecsSinceEpoch() : -1;
    return qHashMulti(seed, entry.path, entry.size, entry.isDirectory, entry.modifiedDate.has_value(), msecs);
}

} // namespace Pelk
