#pragma once

#include "RemoteListing.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace Pelk {

// One entry of a remote directory as a tool-driven driver (SFTP, FTP, SMB) lists it, before
// its adapter makes a RemoteListing of it.
struct RemoteEntry
{
    QString path; // the entry's remote path as the driver built it
    QString name; // without any directory part
    qint64 size = 0;
    bool isDirectory = false;
    bool isSymlink = false;
    std::optional<QDateTime> modifiedDate;

    // What a browser shows of it: its path with a leading "/", its link flag dropped.
    RemoteListing listing() const;
    static QList<RemoteListing> listings(const QList<RemoteEntry> &entries);
    // Keeps the first entry of each name of the listing of `folder`: one that names an entry
    // twice (a server's fault) would show two rows of one file. What went is logged.
    static void dropRepeatedNames(QList<RemoteEntry> &entries, const QString &folder);

    friend bool operator==(const RemoteEntry &a, const RemoteEntry &b)
    {
        return a.path == b.path && a.name == b.name && a.size == b.size && a.isDirectory == b.isDirectory
            && a.isSymlink == b.isSymlink && a.modifiedDate == b.modifiedDate;
    }
    friend bool operator!=(const RemoteEntry &a, const RemoteEntry &b) { return !(a == b); }
};

inline size_t qHash(const RemoteEntry &entry, size_t seed = 0)
{
    // An absent date hashes apart from every present one.
    const qint64 when = entry.modifiedDate ? entry.modifiedDate->toMSecsSinceEpoch() : 0;
    return qHashMulti(seed, entry.path, entry.name, entry.size, entry.isDirectory, entry.isSymlink,
                      entry.modifiedDate.has_value(), when);
}

} // namespace Pelk

Q_DECLARE_METATYPE(Pelk::RemoteEntry)
