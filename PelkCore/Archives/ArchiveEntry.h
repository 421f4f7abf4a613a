#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <optional>

namespace Pelk {

// One member of an archive as listed: its stored path ("/"-separated, folders ending in "/"),
// uncompressed size (0 for folders and links), folder flag and modification time when
// recorded, and whether it is a symbolic link (which extraction never makes).
struct ArchiveEntry
{
    QString path; // for showing: a name that is not UTF-8 reads as ISO Latin-1
    qint64 size = 0;
    bool isDirectory = false;
    std::optional<QDateTime> modifiedDate;
    // The path as bytes, as extraction names it on disk; empty means path's UTF-8. Names that
    // are not UTF-8 are carried here, byte for byte, so choosing them for extraction works.
    QByteArray pathBytes;
    bool isSymbolicLink = false;

    QByteArray rawPath() const { return pathBytes.isEmpty() ? path.toUtf8() : pathBytes; }

    friend bool operator==(const ArchiveEntry &a, const ArchiveEntry &b)
    {
        return a.path == b.path && a.size == b.size && a.isDirectory == b.isDirectory
            && a.modifiedDate == b.modifiedDate && a.rawPath() == b.rawPath() && a.isSymbolicLink == b.isSymbolicLink;
    }
    friend bool operator!=(const ArchiveEntry &a, const ArchiveEntry &b) { return !(a == b); }
};

inline size_t qHash(const ArchiveEntry &entry, size_t seed = 0)
{
    const qint64 msecs = entry.modifiedDate ? entry.modifiedDate->toMSecsSinceEpoch() : -1;
    return qHashMulti(seed, entry.rawPath(), entry.size, entry.isDirectory, entry.modifiedDate.has_value(), msecs,
                      entry.isSymbolicLink);
}

} // namespace Pelk
