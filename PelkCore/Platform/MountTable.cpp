/*
 * Parses mountinfo text into a list of mounts and answers from it which mount holds a path and
 * whether a mount shows a tree that an earlier one already shows. The list keeps the order of the
 * lines, and both answers depend on it. A separate check sorts file-system types into network or
 * FUSE and others.
 */
#include "MountTable.h"

#include "FileNameCodec.h"

#include <QFile>

namespace Pelk {

namespace {

// mountinfo escapes blanks, tabs, newlines and backslashes as three octal digits.
QString unescape(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // The bound makes sure three characters follow the backslash: "/a\040b" becomes "/a b". A
        // sequence that is not octal or exceeds one byte, such as "\777", is kept as written.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code < 256) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    // Decoding waits until the bytes are complete, since one character may span several escapes.
    return FileNameCodec::decode(out);
}

bool lies(const QString &path, const QString &mountPoint)
{
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The slash test keeps "/mnt2" from lying under "/mnt". The root is handled above because its
    // own slash is already the last character of the prefix.
    return path == mountPoint || (path.startsWith(mountPoint) && path.at(mountPoint.size()) == QLatin1Char('/'));
}

} // namespace

MountTable MountTable::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

// "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue": the
// root and mount point are fields 4 and 5; after the "-" come the type and the source.
MountTable MountTable::parse(const QByteArray &mountinfo)
{
    MountTable table;
    for (const QByteArray &line : mountinfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The number of optional fields before the "-" varies, so the type is located from it: in
        // the example it is field index 7, with the type at 8 and the source at 9.
        const qsizetype dash = fields.indexOf(QByteArray("-"));
        if (fields.size() < 5 || dash < 5 || dash + 1 >= fields.size())
            continue;
        Mount mount;
        mount.device = QString::fromLatin1(fields.at(2));
        mount.root = unescape(fields.at(3));
        mount.mountPoint = unescape(fields.at(4));
        mount.fsType = unescape(fields.at(dash + 1));
        mount.source = dash + 2 < fields.size() ? unescape(fields.at(dash + 2)) : QString();
        table.m_mounts.push_back(mount);
    }
    return table;
}

std::optional<MountTable::Mount> MountTable::mountFor(const QString &path) const
{
    const Mount *best = nullptr;
    for (const Mount &mount : m_mounts) {
        if (!lies(path, mount.mountPoint))
            continue;
        // The longest mount point wins, so "/home" beats "/" for "/home/a". On equal length the
        // later line wins, as a later mount covers the one beneath it.
        if (!best || mount.mountPoint.size() >= best->mountPoint.size())
            best = &mount;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

bool MountTable::isBindMount(const Mount &mount) const
{
    for (const Mount &earlier : m_mounts) {
        if (earlier.mountPoint == mount.mountPoint && earlier.root == mount.root)
            return false; // reached the mount itself: nothing earlier shows it
        // With a device's "/" mounted first, a later mount of its "/data" counts as a bind mount.
        // Sibling roots such as "/@" and "/@home" do not contain each other and do not count.
        if (earlier.device == mount.device && lies(mount.root, earlier.root))
            return true;
    }
    return false;
}

bool MountTable::isNetworkOrFuse(const QString &fsType)
{
    static const QStringList network{
        QStringLiteral("nfs"),    QStringLiteral("nfs4"),     QStringLiteral("cifs"),   QStringLiteral("smb3"),
        QStringLiteral("smbfs"),  QStringLiteral("ncpfs"),    QStringLiteral("afs"),    QStringLiteral("coda"),
        QStringLiteral("ceph"),   QStringLiteral("glusterfs"), QStringLiteral("lustre"), QStringLiteral("9p"),
        QStringLiteral("davfs"),  QStringLiteral("ocfs2"),    QStringLiteral("gfs2"),   QStringLiteral("gpfs"),
        QStringLiteral("beegfs"), QStringLiteral("orangefs"), QStringLiteral("pvfs2"),  QStringLiteral("shfs"),
    };
    const QString type = fsType.toLower();
    // The dot matters: "fuse.sshfs" is a FUSE file system, while "fusectl" is not matched.
    if (type == QLatin1String("fuse") || type == QLatin1String("fuseblk") || type.startsWith(QLatin1String("fuse.")))
        return true;
    return network.contains(type);
}

} // namespace Pelk
