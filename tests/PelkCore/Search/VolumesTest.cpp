/*
 * Checks how a mount table in the kernel's mountinfo format is parsed and how a path is judged to
 * be inside what locate indexes. MountTable finds the mount that holds a path, and LocateCoverage
 * weighs that mount together with the configured pruned names, paths and file system types. The
 * sample table kMountinfo feeds both, so a changed line can affect the tests of each.
 */
#include "TestRegistry.h"

#include "Metadata/LocateCoverage.h"
#include "Platform/MountTable.h"

#include <QTest>

using namespace Pelk;

namespace {

// The fourth field is the mounted root within the file system, the fifth the mount point.
// /mnt/data shows /srv/data of 254:0, the device also mounted at /, which makes it a bind mount.
// \040 is the octal escape for a space.
const QByteArray kMountinfo = "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                              "30 27 0:27 / /dev/shm rw - tmpfs tmpfs rw\n"
                              "40 27 0:45 / /home/ann/My\\040Share rw - cifs //srv/share rw\n"
                              "41 27 0:46 / /home/ann/remote rw - fuse.sshfs ann@host: rw\n"
                              "42 27 254:0 /srv/data /mnt/data rw - ext4 /dev/vda rw\n"
                              "43 27 0:50 /@home /home rw - btrfs /dev/vdb rw\n"
                              "44 43 0:51 / /home/ann/nfs rw - nfs4 srv:/export rw\n";

} // namespace

class VolumesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsTheMountTable()
    {
        const MountTable table = MountTable::parse(kMountinfo);
        QCOMPARE(table.mounts().size(), 7);
        QCOMPARE(table.mountFor(QStringLiteral("/home/ann/My Share/x"))->fsType, QStringLiteral("cifs"));
        QCOMPARE(table.mountFor(QStringLiteral("/home/ann/remote"))->fsType, QStringLiteral("fuse.sshfs"));
        // A mount covers whole path parts only: remoteX is not under remote, so /home, the next
        // mount above, answers.
        QCOMPARE(table.mountFor(QStringLiteral("/home/ann/remoteX"))->fsType, QStringLiteral("btrfs"));
        QCOMPARE(table.mountFor(QStringLiteral("/usr/bin"))->mountPoint, QStringLiteral("/"));
        QVERIFY(table.isBindMount(*table.mountFor(QStringLiteral("/mnt/data"))));
        QVERIFY(!table.isBindMount(*table.mountFor(QStringLiteral("/home")))); // a subvolume, not a bind
        QVERIFY(!table.isBindMount(*table.mountFor(QStringLiteral("/"))));
        QVERIFY(MountTable::parse("garbage\n\n").mounts().isEmpty());
    }

    void networkAndFuseAreNotLocal_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("remote");
        // The fuse types count as remote whatever lies behind them, so fuseblk, which serves a
        // local block device, does too.
        for (const char *type : {"nfs", "nfs4", "cifs", "smb3", "9p", "ceph", "fuse", "fuseblk", "fuse.sshfs", "fuse.gvfsd-fuse"})
            QTest::newRow(type) << QString::fromLatin1(type) << true;
        for (const char *type : {"ext4", "btrfs", "xfs", "tmpfs", "vfat", "overlay", "zfs"})
            QTest::newRow(type) << QString::fromLatin1(type) << false;
    }
    void networkAndFuseAreNotLocal()
    {
        QFETCH(QString, type);
        QFETCH(bool, remote);
        QCOMPARE(MountTable::isNetworkOrFuse(type), remote);
    }

    void locateCoverageFollowsUpdatedb_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("covered");
        QTest::newRow("home") << "/home/ann/Documents" << true;
        QTest::newRow("pruned path") << "/media/usb/photos" << false;
        QTest::newRow("pruned path itself") << "/var/spool" << false;
        QTest::newRow("only a prefix of a pruned path") << "/var/spooled" << true;
        QTest::newRow("pruned name anywhere above") << "/home/ann/project/.git/objects" << false;
        QTest::newRow("pruned file system") << "/dev/shm/x" << false;
        QTest::newRow("pruned network type, any case") << "/home/ann/nfs/a" << false;
        QTest::newRow("bind mount") << "/mnt/data/a" << false;
    }
    void locateCoverageFollowsUpdatedb()
    {
        QFETCH(QString, path);
        QFETCH(bool, covered);
        // NFS4 here must match the nfs4 mount, so type names are compared without regard to case.
        // Values may stand in either kind of quotes.
        const LocateCoverage coverage = LocateCoverage::parseConfig(
            "# a comment\nPRUNE_BIND_MOUNTS=\"yes\"\nPRUNENAMES='.git .hg'\n"
            "PRUNEPATHS=\"/tmp /var/spool /media\"\nPRUNEFS=\"NFS4 tmpfs fuse.sshfs\"\n");
        QCOMPARE(coverage.pruneNames, (QStringList{".git", ".hg"}));
        QCOMPARE(coverage.covers(path, MountTable::parse(kMountinfo)), covered);
    }

    void coverageBelowItsRootsOnly()
    {
        LocateCoverage coverage;
        coverage.roots = {QStringLiteral("/data")};
        QVERIFY(coverage.covers(QStringLiteral("/data/a"), {}));
        // /database begins with the letters of /data but is not below it.
        QVERIFY(!coverage.covers(QStringLiteral("/database"), {}));
        // With no settings and no mounts nothing is pruned, so the path is covered.
        QVERIFY(LocateCoverage::parseConfig("").covers(QStringLiteral("/anything"), {}));
    }
};

PELK_TEST_CLASS(VolumesTest)
#include "VolumesTest.moc"
