/*
 * Checks what InspectedItem reports about real file system entries: the metadata of files,
 * folders, links and missing paths, the recognition of volumes, and the entry count and byte total
 * of a folder. The tests build their entries in temporary trees, or use /dev/shm as a real mount,
 * and compare the answers with figures reached another way: from ls, from lstat or from the sizes
 * just written. Volume rules are passed in with each metadata call, so a test decides whether the
 * machine's own mounts play a part.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Inspection/InspectedItem.h"
#include "Platform/PelkError.h"

#include <QTest>

#include <sys/stat.h>

using namespace Pelk;
using PelkTest::runTool;

namespace {
// What `ls -A | wc -l` counts in the folder.
qint64 lsCount(const QString &folder)
{
    // ls writes one name per line when it is not writing to a terminal, so line feeds equal
    // entries as long as no name holds a line break. A failed run gives -1, which no real count
    // can match.
    QByteArray output;
    if (runTool(QStringLiteral("ls"), {QStringLiteral("-A"), folder}, &output) != 0)
        return -1;
    return output.count('\n');
}

VolumeRules noVolumes()
{
    // An empty mount table and no parents of removable disks: nothing mounted on the test machine
    // can turn a folder into a volume.
    return {MountTable::parse({}), {}};
}
} // namespace

// Q_OBJECT in a .cpp file needs the moc output included at the end of that file, or the
// meta-object code is never compiled in.
class InspectedItemTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filesFoldersLinksAndGoneItems()
    {
        PelkTest::TempTree tree;
        const QString report = tree.makeFile(QStringLiteral("report.pdf"), QByteArray(1234, 'x'));
        const QString folder = tree.makeDir(QStringLiteral("Folder"));
        tree.makeFile(QStringLiteral("Folder/a.txt"), "a");
        tree.makeFile(QStringLiteral("Folder/.hidden"), "h");
        tree.makeDir(QStringLiteral("Folder/sub"));
        const QString empty = tree.makeDir(QStringLiteral("Empty"));
        const QString link = tree.makeLink(QStringLiteral("to-folder"), folder);

        const InspectedMetadata file = InspectedItem::readMetadata(report, noVolumes());
        QVERIFY(!file.isDirectory);
        QCOMPARE(file.size, std::optional<qint64>(1234));
        QVERIFY(file.modified);
        QVERIFY(!file.folderItemCount);

        const InspectedMetadata listed = InspectedItem::readMetadata(folder, noVolumes());
        QVERIFY(listed.isDirectory);
        QVERIFY(!listed.size); // a folder has no size of its own
        QCOMPARE(listed.folderItemCount, std::optional<qint64>(lsCount(folder)));
        QCOMPARE(*listed.folderItemCount, 3); // the hidden entry counts
        // An empty folder has a count of zero, which is a different answer from having no count at
        // all.
        QCOMPARE(InspectedItem::readMetadata(empty, noVolumes()).folderItemCount, std::optional<qint64>(0));

        const InspectedMetadata throughLink = InspectedItem::readMetadata(link, noVolumes());
        QVERIFY(throughLink.isDirectory); // links are followed, as everywhere in the column
        QCOMPARE(throughLink.folderItemCount, std::optional<qint64>(3));
        QVERIFY(InspectedItem::isDirectory(link));

        // Nothing was created at this path. The call still returns normally, with every optional
        // left empty instead of zero.
        const InspectedMetadata gone = InspectedItem::readMetadata(tree.path(QStringLiteral("gone.txt")), noVolumes());
        QVERIFY(!gone.isDirectory && !gone.size && !gone.modified && !gone.created && !gone.folderItemCount);
    }

    void unlistableFolderHasNoCount()
    {
        PelkTest::TempTree tree;
        const QString locked = tree.makeDir(QStringLiteral("locked"));
        tree.makeFile(QStringLiteral("locked/a"), "a");
        QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0) == 0);
        // As root every folder can be listed: the refusal is checked as nobody.
        const int status = PelkTest::runAsUnprivileged([&locked] {
            const auto count = InspectedItem::countEntries(locked);
            const FolderFigures figures = InspectedItem::folderFigures(locked);
            // A refused folder gives no count from countEntries but plain zeros from
            // folderFigures, so only the former tells refused from empty.
            return !count && figures.itemCount == 0 && figures.totalBytes == 0 ? 0 : 1;
        });
        ::chmod(QFile::encodeName(locked).constData(), 0755);
        // Compared only after the mode is restored: a failing QCOMPARE returns at once and would
        // leave the locked folder behind.
        QCOMPARE(status, 0);
    }

    void volumes()
    {
        if (!QFileInfo(QStringLiteral("/dev/shm")).isDir())
            QSKIP("no /dev/shm here");
        const InspectedMetadata shm = InspectedItem::readMetadata(QStringLiteral("/dev/shm"), VolumeRules::system());
        QVERIFY(shm.isVolume);
        QVERIFY(shm.isDirectory);
        QVERIFY(shm.volumeTotalBytes && *shm.volumeTotalBytes > 0);
        // Only presence is checked, since a full volume may rightly have zero bytes available.
        QVERIFY(shm.volumeAvailableBytes);
        QVERIFY(shm.folderItemCount);

        // Inside a mount, a folder is just a folder.
        QTemporaryDir inside(QStringLiteral("/dev/shm/pelk-inspect-XXXXXX"));
        QVERIFY(inside.isValid());
        QVERIFY(!InspectedItem::readMetadata(inside.path(), VolumeRules::system()).isVolume);

        // Without the mount table: a folder directly inside a parent of removable disks is one
        // when it is a file system of its own, not when it shares its parent's.
        const VolumeRules underDev{MountTable::parse({}), {QStringLiteral("/dev")}};
        // /dev/shm lies directly inside /dev, the one listed parent, and is mounted separately
        // from it, so both conditions hold.
        QVERIFY(InspectedItem::readMetadata(QStringLiteral("/dev/shm"), underDev).isVolume);
        PelkTest::TempTree tree;
        const QString plain = tree.makeDir(QStringLiteral("disk"));
        const VolumeRules underTree{MountTable::parse({}), {tree.root()}};
        // The parent matches here as well. Only the file system shared with the tree's root keeps
        // the folder from being a volume.
        QVERIFY(!InspectedItem::readMetadata(plain, underTree).isVolume);
    }

    void folderFigures()
    {
        PelkTest::TempTree tree;
        const QString folder = tree.makeDir(QStringLiteral("f"));
        tree.makeFile(QStringLiteral("f/a"), QByteArray(100, 'a'));
        tree.makeFile(QStringLiteral("f/.b"), QByteArray(20, 'b'));
        tree.makeFile(QStringLiteral("f/sub/deep"), QByteArray(5000, 'c')); // below: not counted
        const QString link = tree.makeLink(QStringLiteral("f/link"), tree.path(QStringLiteral("f/a")));
        // lstat describes the link itself, where stat would follow it and give the 100 bytes of
        // f/a.
        struct stat own {};
        QVERIFY(::lstat(QFile::encodeName(link).constData(), &own) == 0);
        const FolderFigures figures = InspectedItem::folderFigures(folder);
        // The four are a, .b, sub and link. The bytes are 100 + 20 plus the link's own size: sub
        // counts as an item but adds no bytes, neither its own nor those of the file in it.
        QCOMPARE(figures.itemCount, 4);
        QCOMPARE(figures.totalBytes, 120 + qint64(own.st_size)); // the link's own size, never its target's

        const FolderFigures missing = InspectedItem::folderFigures(tree.path(QStringLiteral("nowhere")));
        QCOMPARE(missing.itemCount, 0);
        QCOMPARE(missing.totalBytes, 0);

        // A large folder's count stops once its token fires.
        const QString many = tree.makeDir(QStringLiteral("many"));
        for (int i = 0; i < 1100; ++i)
            tree.makeFile(QStringLiteral("many/%1").arg(i));
        // Cancelled before either call starts, so the outcome does not depend on timing. The
        // exception has to come out of readMetadata too, not be turned into a missing count.
        CancellationSource source;
        source.cancel();
        QVERIFY_THROWS_EXCEPTION(CancelledError, InspectedItem::folderFigures(many, source.token()));
        QVERIFY_THROWS_EXCEPTION(CancelledError, InspectedItem::readMetadata(many, noVolumes(), source.token()));
    }
};

PELK_TEST_CLASS(InspectedItemTest)

#include "InspectedItemTest.moc"
