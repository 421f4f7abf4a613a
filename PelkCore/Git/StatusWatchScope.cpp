#include "StatusWatchScope.h"

#include "Platform/FileNameCodec.h"

#include <QFile>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <array>

namespace Pelk {

namespace {

// The folders of a git folder that the status never reads.
bool isUnreadName(QByteArrayView name)
{
    return name == "objects" || name == "hooks" || name == "lfs" || name == "worktrees";
}

bool holdsHead(const QByteArray &gitFolder)
{
    struct stat st {};
    const QByteArray head = gitFolder + "/HEAD";
    return ::lstat(head.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// File systems whose every change is made through this kernel, so inotify hears it.
bool isLocal(__fsword_t type)
{
    constexpr std::array<__fsword_t, 15> local = {
        EXT4_SUPER_MAGIC, BTRFS_SUPER_MAGIC, XFS_SUPER_MAGIC, TMPFS_MAGIC, F2FS_SUPER_MAGIC, RAMFS_MAGIC,
        OVERLAYFS_SUPER_MAGIC, MSDOS_SUPER_MAGIC, EXFAT_SUPER_MAGIC, REISERFS_SUPER_MAGIC, NILFS_SUPER_MAGIC,
        0x3153464a /* jfs */, 0x2fc12fc1 /* zfs */, static_cast<__fsword_t>(0xca451a4e) /* bcachefs */,
        0x7366746e /* ntfs3 */};
    for (const __fsword_t known : local) {
        if (type == known)
            return true;
    }
    return false;
}

// A mount point as /proc/self/mountinfo writes it: blanks, tabs, new lines and backslashes
// as three octal digits after a backslash.
QByteArray unescapedMountPoint(QByteArrayView written)
{
    QByteArray point;
    point.reserve(written.size());
    for (qsizetype i = 0; i < written.size(); ++i) {
        if (written[i] == '\\' && i + 3 < written.size()) {
            bool ok = false;
            const int code = written.sliced(i + 1, 3).toByteArray().toInt(&ok, 8);
            if (ok) {
                point += char(code);
                i += 3;
                continue;
            }
        }
        point += written[i];
    }
    return point;
}

bool hasMountBelow(const QByteArray &top)
{
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return true; // unknown: as if one were there
    const QByteArray below = top.endsWith('/') ? top : top + '/';
    for (const QByteArray &line : mounts.readAll().split('\n')) {
        // "id parent major:minor root mount-point options ..."
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && unescapedMountPoint(fields.at(4)).startsWith(below))
            return true;
    }
    return false;
}

} // namespace

bool StatusWatchScope::isUnread(const QByteArray &top, const QByteArray &folder)
{
    const QByteArray git = top + "/.git/";
    if (!folder.startsWith(git))
        return false;
    const QByteArrayView rest = QByteArrayView(folder).sliced(git.size());
    if (isUnreadName(rest) || rest.startsWith("logs/refs/"))
        return true;
    if (!rest.startsWith("modules/"))
        return false;
    // A submodule's git folder, .git/modules/NAME (the name may hold slashes): the one that
    // holds HEAD.
    const qsizetype slash = folder.lastIndexOf('/');
    if (isUnreadName(QByteArrayView(folder).sliced(slash + 1)) && holdsHead(folder.left(slash)))
        return true;
    const qsizetype logs = folder.indexOf("/logs/refs/", git.size());
    return logs > 0 && holdsHead(folder.left(logs));
}

bool StatusWatchScope::hearsEverything(const QString &top)
{
    const QByteArray path = FileNameCodec::encode(top);
    struct stat st {};
    const QByteArray gitFolder = path + "/.git";
    if (::lstat(gitFolder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return isOnLocalFileSystem(path) && !hasMountBelow(path);
}

bool StatusWatchScope::isOnLocalFileSystem(const QByteArray &path)
{
    struct statfs volume {};
    return ::statfs(path.constData(), &volume) == 0 && isLocal(volume.f_type);
}

} // namespace Pelk
