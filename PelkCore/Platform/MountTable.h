#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace Pelk {

// The mounts of this process, as /proc/self/mountinfo lists them.
class MountTable
{
public:
    struct Mount
    {
        QString mountPoint;
        QString root;   // the part of the source file system mounted there ("/" unless a bind mount)
        QString fsType; // "ext4", "nfs4", "fuse.sshfs", ...
        QString source;
        QString device; // "major:minor"
    };

    // An unreadable table gives no mounts: every question about it answers as for a local disk.
    static MountTable read(const QString &path = QStringLiteral("/proc/self/mountinfo"));
    static MountTable parse(const QByteArray &mountinfo);

    const QList<Mount> &mounts() const { return m_mounts; }

    // The mount that holds path (absolute, clean): the longest mount point it lies in, the
    // later of two mounts on the same point (it covers the earlier one).
    std::optional<Mount> mountFor(const QString &path) const;

    // True when the mount shows again part of a file system that an earlier mount already
    // shows (same device, its root within this one's): a bind mount.
    bool isBindMount(const Mount &mount) const;

    // Network and FUSE file systems: their folders are served by another machine or by a
    // process, and may be slow, stale or gone.
    static bool isNetworkOrFuse(const QString &fsType);

private:
    QList<Mount> m_mounts;
};

} // namespace Pelk
