#include "CrashChild.h"
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Models/Queue/QueueTexts.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Transfers/TransferQueue.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

QByteArray enc(const QString &path)
{
    return QFile::encodeName(path);
}

// Sets or clears the immutable flag (chattr +i) of a file; false where the file system or the
// process's rights don't allow it.
bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(enc(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// The folder made read-only by a read-only bind mount of itself; false without the right.
bool bindReadOnly(const QString &folder)
{
    const QByteArray path = enc(folder);
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0)
        return true;
    ::umount2(path.constData(), MNT_DETACH);
    return false;
}

// a/f, b/f and c/f: only a path below the folder tells them apart.
void makeThreeFs(TempTree &tree, const QString &folder)
{
    tree.makeFile(folder + QStringLiteral("/a/f"), patternBytes(1000, 1));
    tree.makeFile(folder + QStringLiteral("/b/f"), patternBytes(1000, 2));
    tree.makeFile(folder + QStringLiteral("/c/f"), patternBytes(1000, 3));
}

} // namespace

// What a move that cannot do all it set out to do says, and what it leaves: never a copy said
// to stand where none does, every item it keeps named by its path below the item moved.
class TransferMoveOutcomeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The record of what the copy read can't be written (here a file stands where its folder
    // goes, as a full data folder refuses it): the move ends before its copy takes its name,
    // removes the copy it built and says so.
    void aMoveWhoseRecordCannotBeKeptSaysNoCopyStands()
    {
        TempTree tree;
        QTemporaryDir shm(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        const QString source = tree.makeFile(QStringLiteral("src/notes.txt"), patternBytes(5000, 4));
        tree.makeFile(QStringLiteral("Pelk/transfer_moves"), "not a folder");
        const QString target = shm.path() + QStringLiteral("/notes.txt");
        TransferQueue queue(tree.path(QStringLiteral("Pelk/transfer_queue.json")));
        const auto job = TransferJob::make(TransferKind::move, QUrl::fromLocalFile(source), QUrl::fromLocalFile(target),
                                           ConflictPolicy::skip);
        const TransferJob done = runJob(queue, job);

        QCOMPARE(done.status.kind(), TransferStatus::Kind::failed);
        QCOMPARE(QueueTexts::failureReason(done), QStringLiteral("“notes.txt” wasn’t moved because Pelk couldn’t note its progress in "
                                                                 "its list of transfers; nothing was copied and the original stays "
                                                                 "where it was."));
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(hiddenPartials(shm.path()), QStringList());
        QCOMPARE(readFile(source), patternBytes(5000, 4));
    }

    // An item of the source that can't be removed (immutable, or on a read-only mount) stays; the
    // removal goes on past it, and the move ends as one that kept changed items does, naming it
    // by its path below the item moved, with why.
    void theRemovalGoesOnPastAnItemItCannotRemove_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("why");
        QTest::newRow("immutable file") << QStringLiteral("immutable") << QStringLiteral("permission denied");
        QTest::newRow("read-only bind mount") << QStringLiteral("read-only") << QStringLiteral("the volume is read only");
    }
    void theRemovalGoesOnPastAnItemItCannotRemove()
    {
        QFETCH(QString, how);
        QFETCH(QString, why);
        TempTree tree;
        QTemporaryDir shm(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        makeThreeFs(tree, QStringLiteral("t"));
        const QString stuck = tree.path(QStringLiteral("t/c/f"));
        const QByteArray copied = fingerprint(tree.path(QStringLiteral("t")));
        if (how == QLatin1String("immutable") && !setImmutable(stuck, true))
            QSKIP("the immutable flag needs root and a file system that keeps it");
        if (how == QLatin1String("read-only") && !bindReadOnly(tree.path(QStringLiteral("t/c"))))
            QSKIP("a bind mount needs root");
        const auto release = qScopeGuard([&] {
            if (how == QLatin1String("immutable"))
                setImmutable(stuck, false);
            else
                ::umount2(enc(tree.path(QStringLiteral("t/c"))).constData(), MNT_DETACH);
        });
        const QString target = shm.path() + QStringLiteral("/t");
        TransferQueue queue;
        const auto job = TransferJob::make(TransferKind::move, tree.url(QStringLiteral("t")), QUrl::fromLocalFile(target),
                                           ConflictPolicy::skip);
        const TransferJob done = runJob(queue, job);

        QCOMPARE(done.status.description(), QStringLiteral("failed(changedAfterCopy)"));
        QCOMPARE(done.status.error()->keptItems(), QStringList{QStringLiteral("c/f")});
        QCOMPARE(QueueTexts::failureReason(done),
                 QStringLiteral("“t” was moved except for 1 item that couldn’t be removed: “c/f” (%1).").arg(why));
        QVERIFY(!tree.exists(QStringLiteral("t/a")));
        QVERIFY(!tree.exists(QStringLiteral("t/b")));
        QCOMPARE(readFile(stuck), patternBytes(1000, 3));
        QCOMPARE(fingerprint(target), copied);
    }

    // A queued copy of t {a/f, b/f, c/f} onto a volume with no room for c/f: the row names c/f,
    // not an "f" that might be any of the three.
    void aQueuedFailureNamesThePathBelowTheItem()
    {
        TempTree tree;
        // Empty, a/f and b/f take no room: only c/f can meet the full volume.
        tree.makeFile(QStringLiteral("t/a/f"));
        tree.makeFile(QStringLiteral("t/b/f"));
        tree.makeFile(QStringLiteral("t/c/f"), patternBytes(4 << 20, 3));
        const QString volume = tree.makeDir(QStringLiteral("small"));
        if (::mount("pelk-test", enc(volume).constData(), "tmpfs", 0, "size=2m") != 0)
            QSKIP("mounting a small tmpfs needs root");
        const auto unmount = qScopeGuard([&] { ::umount2(enc(volume).constData(), MNT_DETACH); });
        TransferQueue queue;
        const auto job = TransferJob::make(TransferKind::copy, tree.url(QStringLiteral("t")),
                                           QUrl::fromLocalFile(volume + QStringLiteral("/t")), ConflictPolicy::skip);
        const TransferJob done = runJob(queue, job);

        QCOMPARE(QueueTexts::failureReason(done), QStringLiteral("The file “c/f” couldn’t be saved because there isn’t enough space."));
        QCOMPARE(QDir(volume).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // The same for the copies outside the queue (Duplicate, a paste through the URL scheme).
    void aCopysFailureNamesThePathBelowTheItem()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("t/a/f"), "a");
        tree.makeFile(QStringLiteral("t/b/f"), "b");
        tree.makeDir(QStringLiteral("t/c"));
        QCOMPARE(::mkfifo(enc(tree.path(QStringLiteral("t/c/f"))).constData(), 0644), 0);
        try {
            FileOps::copyNoReplace(tree.path(QStringLiteral("t")), tree.path(QStringLiteral("t copy")));
            QFAIL("a pipe was copied");
        } catch (const FileSystemError &error) {
            QCOMPARE(error.message(), QStringLiteral("“c/f” couldn’t be copied because items of this kind can’t be copied."));
        }
        QVERIFY(!tree.exists(QStringLiteral("t copy")));
    }
};

PELK_TEST_CLASS(TransferMoveOutcomeTest)
#include "TransferMoveOutcomeTest.moc"
