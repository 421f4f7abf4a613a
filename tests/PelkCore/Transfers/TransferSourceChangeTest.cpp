#include "CrashChild.h"
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Transfers/TransferQueue.h"

#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

constexpr qint64 bigSize = 4 << 20;

// What changes in the source while its copy is under way.
void change(const QString &how, const QString &item)
{
    const QString big = QFileInfo(item).isDir() ? item + QStringLiteral("/inner/big.bin") : item;
    if (how == QLatin1String("shrinks")) {
        QVERIFY(::truncate(QFile::encodeName(big).constData(), bigSize / 4) == 0);
    } else if (how == QLatin1String("grows")) {
        QFile file(big);
        QVERIFY(file.open(QIODevice::Append));
        file.write(patternBytes(1 << 20, 99));
    } else if (how == QLatin1String("is rewritten, its time put back")) {
        QVERIFY(changeKeepingSize(big, QStringLiteral("rewritten, time put back")));
    } else if (how == QLatin1String("is saved anew")) {
        QVERIFY(changeKeepingSize(big, QStringLiteral("saved anew")));
    } else {
        QFile file(big);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write(patternBytes(4096, 98)); // its size stays
    }
}

// Last changed long ago, as most files are: any change made during the test shows in the
// modification time, however coarse the clock.
void makeOld(const QString &path)
{
    const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

void makeSource(const QString &item, bool tree)
{
    if (!tree) {
        QFile file(item);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(patternBytes(bigSize, 1));
        file.close();
        makeOld(item);
        return;
    }
    QDir().mkpath(item + QStringLiteral("/inner"));
    for (const char *name : {"/a.txt", "/inner/b.txt"}) {
        QFile small(item + QString::fromLatin1(name));
        QVERIFY(small.open(QIODevice::WriteOnly));
        small.write("small");
    }
    makeSource(item + QStringLiteral("/inner/big.bin"), false);
}

} // namespace

// A file that changes while it is copied (truncated, appended to or written, also with its time
// put back, or saved anew under its name), alone or in a folder, has a copy that matches
// neither what it was nor what it is: the copy fails with that reason and leaves nothing, on every path of the one copy engine (transfers, and the copies
// that Duplicate and the URL scheme's paste make), as a move already did for sizes.
class TransferSourceChangeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aSourceThatChangesMidCopyFailsTheTransfer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("tree");
        QTest::addColumn<QString>("how");
        for (const char *kind : {"copy", "move"}) {
            for (const char *how : {"shrinks", "grows", "is rewritten", "is rewritten, its time put back", "is saved anew"}) {
                QTest::addRow("%s, a file that %s", kind, how) << QString::fromLatin1(kind) << false << QString::fromLatin1(how);
                QTest::addRow("%s, a file in a folder that %s", kind, how) << QString::fromLatin1(kind) << true << QString::fromLatin1(how);
            }
        }
    }
    void aSourceThatChangesMidCopyFailsTheTransfer()
    {
        QFETCH(QString, kind);
        QFETCH(bool, tree);
        QFETCH(QString, how);
        TempTree temp;
        QTemporaryDir other(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        const QString source = temp.path(QStringLiteral("src/item"));
        QDir().mkpath(temp.path(QStringLiteral("src")));
        makeSource(source, tree);
        // A move to another volume copies; a copy stays on its volume.
        const QString target = (kind == QLatin1String("move") ? other.path() : temp.path(QStringLiteral("dst"))) + QStringLiteral("/item");
        TransferQueue queue;
        blockingWait(queue.setBandwidthLimit(bigSize / 4)); // about four seconds, paused long before
        const auto job = TransferJob::make(kind == QLatin1String("move") ? TransferKind::move : TransferKind::copy,
                                           QUrl::fromLocalFile(source), QUrl::fromLocalFile(target), ConflictPolicy::replace);
        blockingWait(queue.enqueue(job));
        // Inside the large file: the small ones hold ten bytes, its first step far more.
        waitForJobs(queue, [&](const auto &jobs) { return findJob(jobs, job.id)->bytesTransferred > 1000; });
        blockingWait(queue.pause(job.id));
        change(how, source);
        const QByteArray changed = fingerprint(source);
        blockingWait(queue.setBandwidthLimit(std::nullopt)); // the rest at full speed
        blockingWait(queue.resume(job.id));
        const TransferJob done = waitForFinal(queue, job.id);
        QCOMPARE(done.status.description(), QStringLiteral("failed(verificationFailed)"));
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(hiddenPartials(QFileInfo(target).path()), QStringList());
        QCOMPARE(fingerprint(source), changed);
    }

    // The copies made outside the queue (Duplicate, the URL scheme's paste, a template) are
    // made by the same engine: a source truncated after the first step fails the copy, and its
    // sentence says why.
    void aDuplicateOfASourceThatChangesFails()
    {
        TempTree temp;
        const QString source = temp.makeFile(QStringLiteral("big.bin"), patternBytes(24 << 20, 2));
        const QString copy = temp.path(QStringLiteral("big copy.bin"));
        bool truncated = false;
        const FileOps::CopyProgress progress = [&](qint64) {
            if (!std::exchange(truncated, true))
                ::truncate(QFile::encodeName(source).constData(), 5 << 20);
            return true;
        };
        try {
            FileOps::copyNoReplace(source, copy, {}, progress);
            QFAIL("the copy of a changing file was taken as complete");
        } catch (const SourceChangedError &error) {
            QCOMPARE(error.message(), QStringLiteral("“big.bin” couldn’t be copied because it changed during the copy."));
        }
        QVERIFY(truncated);
        QVERIFY(!QFileInfo::exists(copy));
        QCOMPARE(hiddenPartials(temp.root()), QStringList());
    }
};

PELK_TEST_CLASS(TransferSourceChangeTest)
#include "TransferSourceChangeTest.moc"
