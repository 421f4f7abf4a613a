#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace Pelk {

// The status record of an item as Get Info reads it, links followed: one statx.
struct ItemStatus
{
    quint32 mode = 0;
    quint32 uid = 0;
    quint32 gid = 0;
    qint64 size = 0;
    std::optional<QDateTime> created; // where the file system keeps a birth time
    QDateTime modified;
    QDateTime accessed;
    // The file flags in the other platform's bits: 0x2 (locked) when the inode is immutable,
    // 0x8000 (hidden) when its folder's .hidden lists it.
    quint32 flags = 0;

    bool isDirectory() const;
    bool isRegularFile() const;
};

namespace StatHelper {
// Throws FileSystemError (Stat) with the errno of the failed call.
ItemStatus stat(const QString &path);
} // namespace StatHelper

} // namespace Pelk
