/*
 * Runs real copies and moves through a TransferQueue on temporary trees and checks what is left on
 * disk as well as the final status of the job. Most tests follow one path: build a tree, make a
 * job with copyJob or moveJob, let runJob bring it to its end, then compare contents, snapshots or
 * inode numbers. Tests that must act during a copy cap the bandwidth, enqueue the job themselves
 * and wait until its first bytes are counted. Moves between volumes use a folder in /dev/shm as
 * the other volume. Looking for leftover partial items is part of many tests, since a correct
 * result beside a stray hidden item is still a failure.
 */
#include "TestRegistry.h"
#include "TempTree.h"
#include "TransferTestSupport.h"

#include "Transfers/TransferQueue.h"

#include "Platform/FileSystemError.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

// The partial names start with a dot, so they are listed only with the Hidden flag; System adds
// pipes and links whose target is gone.
QStringList partialsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".pelk-partial-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// Sorted "relative path: contents" lines of a tree, links shown by their target.
QStringList treeSnapshot(const QString &root)
{
    QStringList lines;
    // A std::function rather than auto, because the lambda calls itself for each subfolder.
    std::function<void(const QString &, const QString &)> walk = [&](const QString &dir, const QString &prefix) {
        // Sorting by name within each folder makes two snapshots of equal trees equal as lists,
        // whatever order the file system returns.
        const auto infos = QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &info : infos) {
            const QString rel = prefix + info.fileName();
            // Links are tested first because isDir() follows them: a link to a folder would
            // otherwise be walked as a folder, and one that points upwards would not end.
            if (info.isSymLink()) {
                // readlink adds no terminator; the zeroed buffer and the one byte held back keep
                // the target a proper C string.
                char target[4096] = {};
                ::readlink(QFile::encodeName(info.filePath()).constData(), target, sizeof target - 1);
                lines << rel + QStringLiteral(" -> ") + QFile::decodeName(target);
            } else if (info.isDir()) {
                lines << rel + QLatin1Char('/');
                walk(info.filePath(), rel + QLatin1Char('/'));
            } else if (struct stat st; ::lstat(QFile::encodeName(info.filePath()).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
                // Pipes and other nodes are only named, not opened: opening a pipe for reading
                // waits until somebody writes to it.
                lines << rel + QStringLiteral(" (node)");
            } else {
                QFile file(info.filePath());
                file.open(QIODevice::ReadOnly);
                // 64 hex digits are the first 32 bytes, so "a" shows as 61 and a longer file is
                // represented by its beginning.
                lines << rel + QStringLiteral(": ") + QString::fromLatin1(file.readAll().toHex().left(64));
            }
        }
    };
    walk(root, {});
    return lines;
}

// Sets or clears the Linux immutable flag, which keeps a file from being removed even by its
// owner. Returns false when the file can't be opened, its file system has no such flags, or the
// process lacks the privilege, so callers can skip their test.
bool setImmutable(const QString &path, bool on)
{
    // O_NONBLOCK keeps the open from waiting should the path be a pipe.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Only this one bit changes; the other flags just read are written back as they were.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Without a policy the job skips when its destination is taken, as the first row of
// conflictPolicies shows, so tests that expect a replacement must pass one.
TransferJob copyJob(const QString &from, const QString &to, std::optional<ConflictPolicy> policy = std::nullopt)
{
    return TransferJob::make(TransferKind::copy, QUrl::fromLocalFile(from), QUrl::fromLocalFile(to), policy);
}

TransferJob moveJob(const QString &from, const QString &to, std::optional<ConflictPolicy> policy = std::nullopt)
{
    return TransferJob::make(TransferKind::move, QUrl::fromLocalFile(from), QUrl::fromLocalFile(to), policy);
}

} // namespace

class TransferExecutionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Copies one folder holding a file, a subfolder, an empty folder, a link, a pipe and a set-id
    // program, then the link as an item of its own.
    void copiesFilesFoldersAndLinksWithTheirAttributes()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("src/a.txt"), "alpha");
        tree.makeFile(QStringLiteral("src/sub/b.bin"), patternBytes(70000));
        tree.makeDir(QStringLiteral("src/empty"));
        tree.makeLink(QStringLiteral("src/sub/link"), QStringLiteral("../a.txt"));
        ::mkfifo(QFile::encodeName(tree.path(QStringLiteral("src/pipe"))).constData(), 0640);
        ::chmod(QFile::encodeName(tree.path(QStringLiteral("src/a.txt"))).constData(), 0604);
        ::chmod(QFile::encodeName(tree.makeFile(QStringLiteral("src/tool"), "#!")).constData(), 04755);
        // A moment long past, so a kept time can't be mistaken for the time of the copy.
        const QDateTime old = QDateTime::fromSecsSinceEpoch(1500000000, Qt::UTC);
        tree.setModified(QStringLiteral("src/a.txt"), old);

        TransferQueue queue;
        const TransferJob folder = runJob(queue, copyJob(tree.path(QStringLiteral("src")), tree.path(QStringLiteral("out/src"))));
        QCOMPARE(folder.status.kind(), TransferStatus::Kind::completed);
        // The snapshot covers names, links, the empty folder and the pipe; modes and times are not
        // in it and are checked one by one below.
        QCOMPARE(treeSnapshot(tree.path(QStringLiteral("out/src"))), treeSnapshot(tree.path(QStringLiteral("src"))));
        // "alpha" gives 5 bytes, "#!" gives 2 and the pattern file 70000; the pipe adds nothing
        // either.
        QCOMPARE(*folder.bytesTotal, qint64(5 + 2 + 70000)); // contents: the files; a link has no bytes
        QCOMPARE(folder.bytesTransferred, *folder.bytesTotal);
        const QFileInfo copied(tree.path(QStringLiteral("out/src/a.txt")));
        QCOMPARE(copied.lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
        // Qt's permission flags take one hex digit per class, so 0x0fff keeps user, group and
        // other and leaves out the separate owner digit.
        QCOMPARE(int(copied.permissions() & 0x0fff), int(QFileInfo(tree.path(QStringLiteral("src/a.txt"))).permissions() & 0x0fff));
        QVERIFY(QFileInfo(tree.path(QStringLiteral("out/src/pipe"))).isFile() == false);
        struct stat tool;
        QCOMPARE(::stat(QFile::encodeName(tree.path(QStringLiteral("out/src/tool"))).constData(), &tool), 0);
        // The mask 07777 includes the set-id and sticky bits, so the source's 04755 must have
        // become plain 0755 and not merely have equal access bits.
        QCOMPARE(int(tool.st_mode & 07777), 0755); // no set-id bits

        // The source is the link itself, not the file it leads to. Its relative target is kept
        // letter by letter, although ../a.txt seen from out/ leads to nothing.
        const TransferJob link = runJob(queue, copyJob(tree.path(QStringLiteral("src/sub/link")), tree.path(QStringLiteral("out/link"))));
        QCOMPARE(link.status.kind(), TransferStatus::Kind::completed);
        QVERIFY(QFileInfo(tree.path(QStringLiteral("out/link"))).isSymLink());
        // Two lines contain "link", out/link and the one in the copied folder; the first is meant,
        // as "link" sorts before "src".
        QCOMPARE(treeSnapshot(tree.path(QStringLiteral("out"))).filter(QStringLiteral("link")).first(), QStringLiteral("link -> ../a.txt"));
        QVERIFY(partialsIn(tree.path(QStringLiteral("out"))).isEmpty());
    }

    // Each row starts from the same taken destination and differs in the policy alone. The enum
    // values travel as int, which lets -1 stand for a job without a policy.
    void conflictPolicies_data()
    {
        QTest::addColumn<int>("policy"); // -1: none
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("atDestination");
        QTest::addColumn<QString>("extraName");
        QTest::newRow("no policy skips") << -1 << int(TransferStatus::Kind::skipped) << QByteArray("old") << QString();
        QTest::newRow("askEachTime without resolver skips") << int(ConflictPolicy::askEachTime) << int(TransferStatus::Kind::skipped) << QByteArray("old") << QString();
        QTest::newRow("skip") << int(ConflictPolicy::skip) << int(TransferStatus::Kind::skipped) << QByteArray("old") << QString();
        QTest::newRow("replace") << int(ConflictPolicy::replace) << int(TransferStatus::Kind::completed) << QByteArray("new!") << QString();
        // notes (1).txt is already there, so the new file must take number 2 and leave both
        // existing ones alone.
        QTest::newRow("keepBoth") << int(ConflictPolicy::keepBoth) << int(TransferStatus::Kind::completed) << QByteArray("old") << QStringLiteral("notes (2).txt");
    }
    void conflictPolicies()
    {
        QFETCH(int, policy);
        QFETCH(int, status);
        QFETCH(QByteArray, atDestination);
        QFETCH(QString, extraName);
        TempTree tree;
        tree.makeFile(QStringLiteral("src/notes.txt"), "new!");
        tree.makeFile(QStringLiteral("dst/notes.txt"), "old");
        tree.makeFile(QStringLiteral("dst/notes (1).txt"), "one");
        TransferQueue queue;
        // Only a negative number becomes an empty optional; the other rows are cast back to the
        // policy they came from.
        const auto chosen = policy < 0 ? std::nullopt : std::optional(ConflictPolicy(policy));
        const TransferJob done = runJob(queue, copyJob(tree.path(QStringLiteral("src/notes.txt")), tree.path(QStringLiteral("dst/notes.txt")), chosen));
        QCOMPARE(int(done.status.kind()), status);
        QCOMPARE(tree.read(QStringLiteral("dst/notes.txt")), atDestination);
        QCOMPARE(tree.read(QStringLiteral("dst/notes (1).txt")), QByteArray("one"));
        QCOMPARE(tree.read(QStringLiteral("src/notes.txt")), QByteArray("new!"));
        if (!extraName.isEmpty()) {
            QCOMPARE(tree.read(QStringLiteral("dst/") + extraName), QByteArray("new!"));
            // The finished job reports the name it really used, not the one asked for, so whoever
            // reads the job finds the new item.
            QCOMPARE(done.destination, tree.url(QStringLiteral("dst/") + extraName));
        }
        // Two items were there before, and only keepBoth adds a third. Hidden entries count, so a
        // leftover partial item would break the number.
        QCOMPARE(QDir(tree.path(QStringLiteral("dst"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 extraName.isEmpty() ? 2 : 3);
    }

    // Replacing swaps the whole item and does not merge: old.txt and deep/older.txt must be gone
    // afterwards, and a file may take the place of a folder with contents.
    void replaceSwapsWholeFoldersAndKindsOfItem()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("src/folder/new.txt"), "new");
        tree.makeFile(QStringLiteral("src/file"), "plain");
        tree.makeFile(QStringLiteral("dst/folder/old.txt"), "old");
        tree.makeFile(QStringLiteral("dst/folder/deep/older.txt"), "older");
        tree.makeFile(QStringLiteral("dst/file/inside.txt"), "a folder where a file goes");
        TransferQueue queue;
        QCOMPARE(runJob(queue, copyJob(tree.path(QStringLiteral("src/folder")), tree.path(QStringLiteral("dst/folder")), ConflictPolicy::replace)).status.kind(),
                 TransferStatus::Kind::completed);
        // Equal snapshots show both that new.txt arrived and that nothing of the old folder
        // survived beside it.
        QCOMPARE(treeSnapshot(tree.path(QStringLiteral("dst/folder"))), treeSnapshot(tree.path(QStringLiteral("src/folder"))));
        QCOMPARE(runJob(queue, moveJob(tree.path(QStringLiteral("src/file")), tree.path(QStringLiteral("dst/file")), ConflictPolicy::replace)).status.kind(),
                 TransferStatus::Kind::completed);
        QCOMPARE(tree.read(QStringLiteral("dst/file")), QByteArray("plain"));
        QVERIFY(!tree.exists(QStringLiteral("src/file")));
        QVERIFY(partialsIn(tree.path(QStringLiteral("dst"))).isEmpty());
    }

    void freeNames_data()
    {
        // A trailing slash in this list means a folder; the other entries are made as files.
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList() << QStringLiteral("notes.txt") << QStringLiteral("notes.txt");
        // The count goes up from 1 to the first number not in use, here 2.
        QTest::newRow("second number") << QStringList{QStringLiteral("notes.txt"), QStringLiteral("notes (1).txt")}
                                       << QStringLiteral("notes.txt") << QStringLiteral("notes (2).txt");
        // The number goes before the last dot only, so archive.tar.gz is split into archive.tar
        // and gz.
        QTest::newRow("last extension only") << QStringList{QStringLiteral("archive.tar.gz")} << QStringLiteral("archive.tar.gz")
                                             << QStringLiteral("archive.tar (1).gz");
        QTest::newRow("folder") << QStringList{QStringLiteral("Photos/")} << QStringLiteral("Photos") << QStringLiteral("Photos (1)");
        // The leading dot of a hidden name doesn't start an extension; otherwise the result would
        // be " (1).profile".
        QTest::newRow("hidden name has no extension") << QStringList{QStringLiteral(".profile")} << QStringLiteral(".profile")
                                                      << QStringLiteral(".profile (1)");
        // Nothing follows the last dot, so there is no extension to keep and the number goes at
        // the very end.
        QTest::newRow("trailing dot") << QStringList{QStringLiteral("draft.")} << QStringLiteral("draft.") << QStringLiteral("draft. (1)");
    }
    void freeNames()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, wanted);
        QFETCH(QString, expected);
        TempTree tree;
        for (const QString &name : existing) {
            if (name.endsWith(QLatin1Char('/')))
                tree.makeDir(name.chopped(1));
            else
                tree.makeFile(name, "x");
        }
        // Asks for the name alone, without a queue or a transfer; a wanted name that is free comes
        // back unchanged.
        QCOMPARE(TransferQueue::uniqueDestination(tree.url(wanted)), std::optional(tree.url(expected)));
    }

    // When all numbered names are taken, uniqueDestination returns no name and a keepBoth job
    // fails rather than overwrite something or search on.
    void keepBothGivesUpAfterTenThousandNames()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("src/x.txt"), "new");
        tree.makeFile(QStringLiteral("dst/x.txt"), "old");
        // Fills the numbers from 1 up to and including the limit. A failed open gives -1, and
        // closing that fails too, so the single check covers both calls.
        for (int n = 1; n <= TransferQueue::freeNameLimit; ++n)
            QVERIFY(::close(::open(QFile::encodeName(tree.path(QStringLiteral("dst/x (%1).txt").arg(n))).constData(), O_CREAT | O_WRONLY, 0644)) == 0);
        QCOMPARE(TransferQueue::uniqueDestination(tree.url(QStringLiteral("dst/x.txt"))), std::nullopt);
        TransferQueue queue;
        const TransferJob done = runJob(queue, copyJob(tree.path(QStringLiteral("src/x.txt")), tree.path(QStringLiteral("dst/x.txt")), ConflictPolicy::keepBoth));
        QCOMPARE(done.status.kind(), TransferStatus::Kind::failed);
        QCOMPARE(tree.read(QStringLiteral("dst/x.txt")), QByteArray("old"));
        // The numbered files plus x.txt itself, so the failed job has added nothing, hidden items
        // included.
        QCOMPARE(QDir(tree.path(QStringLiteral("dst"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 TransferQueue::freeNameLimit + 1);
    }

    void moveWithinVolumeKeepsIdentity()
    {
        TempTree tree;
        const QString source = tree.makeFile(QStringLiteral("a/file.bin"), patternBytes(1000));
        // A rename keeps the inode and a copy gets a new one, so the same number at the
        // destination proves that the file was moved and not copied.
        const ino_t inode = inodeOf(source);
        TransferQueue queue;
        const TransferJob done = runJob(queue, moveJob(source, tree.path(QStringLiteral("b/file.bin"))));
        QCOMPARE(done.status.kind(), TransferStatus::Kind::completed);
        // No contents are copied, yet the job still counts the full size, so its progress ends
        // complete.
        QCOMPARE(done.bytesTransferred, qint64(1000));
        QCOMPARE(inodeOf(tree.path(QStringLiteral("b/file.bin"))), inode);
        QVERIFY(!tree.exists(QStringLiteral("a/file.bin")));
    }

    // A rename can't cross volumes, so this move has to copy the folder and then remove the
    // source; the snapshot is taken beforehand because the source is gone by the end.
    void moveAcrossVolumes()
    {
        TempTree tree;
        QTemporaryDir other(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        QVERIFY(other.isValid());
        tree.makeFile(QStringLiteral("folder/one.bin"), patternBytes(300000, 1));
        tree.makeFile(QStringLiteral("folder/sub/two.txt"), "two");
        tree.makeFile(QStringLiteral("dst-old/keep"), "old item");
        const QStringList before = treeSnapshot(tree.path(QStringLiteral("folder")));
        TransferQueue queue;
        // Makes sure the two folders really lie on different volumes; on a machine where they
        // don't, the test would only exercise a rename. The destination doesn't exist yet at this
        // point.
        QVERIFY(!TransferQueue::sameVolume(tree.url(QStringLiteral("folder")), QUrl::fromLocalFile(other.path() + QStringLiteral("/folder"))));
        const TransferJob done = runJob(queue, moveJob(tree.path(QStringLiteral("folder")), other.path() + QStringLiteral("/folder")));
        QCOMPARE(done.status.kind(), TransferStatus::Kind::completed);
        QCOMPARE(treeSnapshot(other.path() + QStringLiteral("/folder")), before);
        QVERIFY(!tree.exists(QStringLiteral("folder")));
        QVERIFY(partialsIn(other.path()).isEmpty());
    }

    // A hidden item stays hidden where it moves to, and its old folder forgets it.
    void aMovedHiddenItemStaysHidden_data()
    {
        QTest::addColumn<bool>("acrossVolumes");
        QTest::newRow("within the volume") << false;
        QTest::newRow("across volumes") << true;
    }
    void aMovedHiddenItemStaysHidden()
    {
        QFETCH(bool, acrossVolumes);
        TempTree tree;
        QTemporaryDir other(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        QVERIFY(other.isValid());
        const QString source = tree.makeFile(QStringLiteral("a/secret.txt"), "s");
        // A .hidden file lists one name per line. The second name, other.txt, is there to show
        // that only the moved item's line is taken out.
        tree.makeFile(QStringLiteral("a/.hidden"), "other.txt\nsecret.txt\n");
        const QString folder = acrossVolumes ? other.path() : tree.makeDir(QStringLiteral("b"));
        TransferQueue queue;
        const TransferJob done = runJob(queue, moveJob(source, folder + QStringLiteral("/secret.txt")));
        QCOMPARE(done.status.kind(), TransferStatus::Kind::completed);
        QCOMPARE(tree.read(QStringLiteral("a/.hidden")), QByteArray("other.txt\n"));
        // The destination folder had no .hidden file, so the move has to create one, holding just
        // this name.
        QCOMPARE(PelkTest::readFile(folder + QStringLiteral("/.hidden")), QByteArray("secret.txt\n"));
    }

    // One file in the source can't be removed, so the move copies everything, fails during the
    // removal and must keep the finished copy.
    void crossVolumeMoveKeepsTheCopyWhenTheSourceCannotGo()
    {
        TempTree tree;
        QTemporaryDir other(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        tree.makeFile(QStringLiteral("folder/a.txt"), "a");
        const QString stuck = tree.makeFile(QStringLiteral("folder/stuck/b.txt"), "b");
        if (!setImmutable(stuck, true))
            QSKIP("this file system does not take the immutable flag, which stands in for a removal failure");
        TransferQueue queue;
        const QString target = other.path() + QStringLiteral("/folder");
        const TransferJob done = runJob(queue, moveJob(tree.path(QStringLiteral("folder")), target));
        // Cleared before the first check, because a failing check leaves the function at once and
        // the temporary tree could then not be deleted.
        setImmutable(stuck, false);
        QCOMPARE(done.status.kind(), TransferStatus::Kind::failed);
        // The removal goes on past the item it can't remove, which stays, and ends as a move
        // that kept changed items does, naming it.
        QCOMPARE(done.error->kind(), TransferError::Kind::changedAfterCopy);
        // Kept items are named relative to the moved folder, not by their full path.
        QCOMPARE(done.error->keptItems(), QStringList{QStringLiteral("stuck/b.txt")});
        // The complete copy stays: the source has already lost part of its contents.
        QCOMPARE(treeSnapshot(target), (QStringList{QStringLiteral("a.txt: 61"), QStringLiteral("stuck/"), QStringLiteral("stuck/b.txt: 62")}));
        // The stuck file is still at the source while a.txt is gone, so one failed removal neither
        // stops the others nor brings back what was removed.
        QCOMPARE(tree.read(QStringLiteral("folder/stuck/b.txt")), QByteArray("b"));
        QVERIFY(!tree.exists(QStringLiteral("folder/a.txt")));
    }

    // In each row one end of the transfer lies inside the other, so carrying it out would copy a
    // folder into itself or remove the source along with the replaced item.
    void refusesTransfersIntoThemselves_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("kind");
        QTest::newRow("folder into itself") << QStringLiteral("dir") << QStringLiteral("dir/sub/dir") << int(TransferKind::copy);
        // alias leads to dir, so the destination lies inside the source although the two paths
        // share no beginning; comparing them as text would miss it.
        QTest::newRow("folder into itself through a link") << QStringLiteral("dir") << QStringLiteral("alias/sub/dir") << int(TransferKind::move);
        QTest::newRow("file over the folder holding it") << QStringLiteral("dir/sub/deep.txt") << QStringLiteral("dir") << int(TransferKind::copy);
    }
    void refusesTransfersIntoThemselves()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(int, kind);
        TempTree tree;
        tree.makeFile(QStringLiteral("dir/file.txt"), "keep");
        tree.makeFile(QStringLiteral("dir/sub/deep.txt"), "deep");
        tree.makeLink(QStringLiteral("alias"), tree.path(QStringLiteral("dir")));
        const QStringList before = treeSnapshot(tree.root());
        TransferQueue queue;
        // With the replace policy an existing destination can't end the job as a conflict, so the
        // failure has to come from the refusal itself.
        const TransferJob done = runJob(queue, TransferJob::make(TransferKind(kind), tree.url(source), tree.url(destination), ConflictPolicy::replace));
        QCOMPARE(done.status.kind(), TransferStatus::Kind::failed);
        // Compares the whole tree, hidden entries included, so nothing may have been set aside,
        // created or removed before the refusal.
        QCOMPARE(treeSnapshot(tree.root()), before);
    }

    // A pipe given as the item itself fails, whereas one found inside a copied folder is made
    // again at the destination, as the first test shows.
    void specialFilesFailWithoutBlocking()
    {
        TempTree tree;
        const QString fifo = tree.path(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        tree.makeFile(QStringLiteral("after.txt"), "after");
        TransferQueue queue;
        const TransferJob first = copyJob(fifo, tree.path(QStringLiteral("out/pipe")));
        const TransferJob second = copyJob(tree.path(QStringLiteral("after.txt")), tree.path(QStringLiteral("out/after.txt")));
        // One job at a time: the second can start only once the first has ended, so a copy stuck
        // on opening the pipe would show up here.
        blockingWait(queue.setConcurrency(1));
        blockingWait(queue.enqueueAll({first, second}));
        QCOMPARE(waitForFinal(queue, first.id).status.kind(), TransferStatus::Kind::failed);
        QCOMPARE(waitForFinal(queue, second.id).status.kind(), TransferStatus::Kind::completed);
        QVERIFY(!tree.exists(QStringLiteral("out/pipe")));
    }

    // (A link whose target is gone is a source of its own: TransferLinksTest.)
    void missingSourceTouchesNothing()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("dst/x"), "unrelated");
        TransferQueue queue;
        // The replace policy allows dst/x to be removed, so the missing source has to be noticed
        // before the existing item is touched.
        const TransferJob done = runJob(queue, copyJob(tree.path(QStringLiteral("gone")), tree.path(QStringLiteral("dst/x")), ConflictPolicy::replace));
        QCOMPARE(done.status.kind(), TransferStatus::Kind::failed);
        QCOMPARE(*done.error, TransferError::sourceMissing());
        QCOMPARE(done.status.description(), QStringLiteral("failed(sourceMissing)"));
        QCOMPARE(tree.read(QStringLiteral("dst/x")), QByteArray("unrelated"));
    }

    void aFailedRunRemovesOnlyWhatItMade()
    {
        // An item appears at the destination while the copy runs: the job fails at the end,
        // and that item, which the run did not make, stays.
        TempTree tree;
        tree.makeFile(QStringLiteral("src.bin"), patternBytes(600000));
        TransferQueue queue;
        // Slows the copy of 600000 bytes to roughly half a second, which leaves time to create the
        // other item while it runs.
        blockingWait(queue.setBandwidthLimit(1000000));
        const TransferJob job = copyJob(tree.path(QStringLiteral("src.bin")), tree.path(QStringLiteral("dst/src.bin")));
        blockingWait(queue.enqueue(job));
        // Once bytes are counted, the check for an existing destination has passed. Made any
        // earlier, the item could be found at the start and the job, having no policy, would be
        // skipped instead of failing.
        waitForJobs(queue, [&](const auto &jobs) { return findJob(jobs, job.id)->bytesTransferred > 0; });
        tree.makeFile(QStringLiteral("dst/src.bin"), "the user's own");
        const TransferJob done = waitForFinal(queue, job.id);
        QCOMPARE(done.status.kind(), TransferStatus::Kind::failed);
        QCOMPARE(tree.read(QStringLiteral("dst/src.bin")), QByteArray("the user's own"));
        QVERIFY(partialsIn(tree.path(QStringLiteral("dst"))).isEmpty());
        // The failure names the item asked for, not the hidden name it was built under.
        QVERIFY(done.error);
        // EEXIST from a Move operation: the conflict is met when the finished copy is given its
        // final name, and the message must carry that name.
        QCOMPARE(done.error->message(),
                 FileSystemError(EEXIST, tree.path(QStringLiteral("dst/src.bin")), FileSystemError::Operation::Move).message());
    }

    // The old item has to stay until the new one is complete, so a replacement cancelled half-way
    // leaves the destination as it was.
    void cancelledReplaceKeepsTheOldItem()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("src.bin"), patternBytes(2000000));
        tree.makeFile(QStringLiteral("dst/src.bin"), "old contents");
        TransferQueue queue;
        blockingWait(queue.setBandwidthLimit(1000000));
        const TransferJob job = copyJob(tree.path(QStringLiteral("src.bin")), tree.path(QStringLiteral("dst/src.bin")), ConflictPolicy::replace);
        blockingWait(queue.enqueue(job));
        // Cancelling before the copy has begun would prove nothing about the partial output, so
        // the first bytes are awaited.
        waitForJobs(queue, [&](const auto &jobs) { return findJob(jobs, job.id)->bytesTransferred > 0; });
        blockingWait(queue.cancel(job.id));
        const TransferJob done = waitForFinal(queue, job.id);
        // The job counts as final as soon as it is cancelled, while its run may still be stopping;
        // the folder is therefore looked at only after the next wait.
        QCOMPARE(done.status.description(), QStringLiteral("failed(cancelled)"));
        // Wait for the run to wind down (its partial output goes as it stops).
        waitForJobs(queue, [&](const auto &) { return partialsIn(tree.path(QStringLiteral("dst"))).isEmpty(); }, 5000);
        QVERIFY(partialsIn(tree.path(QStringLiteral("dst"))).isEmpty());
        QCOMPARE(tree.read(QStringLiteral("dst/src.bin")), QByteArray("old contents"));
        QCOMPARE(tree.read(QStringLiteral("src.bin")).size(), 2000000);
    }

    void copiesInStepsKeepModeAndTimes()
    {
        TempTree tree;
        // One byte above the threshold, the smallest size past it, so that the file is copied in
        // steps.
        const QString source = tree.makeFile(QStringLiteral("big.bin"), patternBytes(TransferQueue::chunkThreshold + 1));
        ::chmod(QFile::encodeName(source).constData(), 0640);
        const QDateTime when = QDateTime::fromSecsSinceEpoch(1400000000, Qt::UTC);
        // Set after the contents are written, since writing would change the modification time
        // again.
        tree.setModified(QStringLiteral("big.bin"), when);
        TransferQueue queue;
        const TransferJob done = runJob(queue, copyJob(source, tree.path(QStringLiteral("copy.bin"))));
        QCOMPARE(done.status.kind(), TransferStatus::Kind::completed);
        QCOMPARE(done.bytesTransferred, TransferQueue::chunkThreshold + 1);
        const QFileInfo copied(tree.path(QStringLiteral("copy.bin")));
        QCOMPARE(copied.lastModified().toSecsSinceEpoch(), when.toSecsSinceEpoch());
        // The steps write the contents themselves, so mode and times have to be carried over
        // separately; here the owner digit is compared too.
        QCOMPARE(int(copied.permissions()), int(QFileInfo(source).permissions()));
        QCOMPARE(tree.read(QStringLiteral("copy.bin")), tree.read(QStringLiteral("big.bin")));
    }
};

PELK_TEST_CLASS(TransferExecutionTest)
#include "TransferExecutionTest.moc"
