#include "CrashChild.h"
#include "SameTickWrites.h"
#include "ScratchVolume.h"
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Transfers/TransferQueue.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

constexpr int attempts = 8;
constexpr qint64 bigSize = 20'000'000;

// Whether the copy of name in the folder being built stands complete: it gets its source's mode
// once whole and checked.
bool copyStands(const QString &folder, const QString &name, mode_t mode)
{
    const QStringList partials = hiddenPartials(folder);
    return partials.size() == 1 && (statOf(folder + u'/' + partials.first() + u'/' + name).st_mode & 07777) == mode;
}

} // namespace

// A file written again in the tick of its last write (on a file system of whole seconds, in the
// same second), its size kept, has the same size and times as the version read: only its
// bytes tell. A copy of a file so rewritten while it is read fails as any changed copy does,
// and a move never removes a file so rewritten after its copy was made: the move keeps it, as
// it keeps any item changed after its copy. Each case is tried again (a few times) when the
// rewrite happened to fall in the next second, where the times alone already tell.
class TransferRacyChangeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A folder {s.txt 1 KiB, z.bin 20 MB} moved at 10 MB/s from a volume of whole seconds to the
    // disk; s.txt saved again in place once its copy stands, while z.bin still copies.
    void aMoveKeepsAFileRewrittenInTheSecondItWasRead()
    {
        const ScratchVolume volume(ScratchVolume::Kind::wholeSecondTimes);
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.skipReason()));
        TempTree tree;
        const QByteArray before = patternBytes(1024, 1);
        const QByteArray after = patternBytes(1024, 2);
        for (int attempt = 0; attempt < attempts; ++attempt) {
            const QString source = volume.path() + QStringLiteral("/t%1").arg(attempt);
            const QString target = tree.path(QStringLiteral("dst%1/t").arg(attempt));
            QVERIFY(QDir().mkpath(source) && QDir().mkpath(QFileInfo(target).path()));
            // Made first, so listed first: its copy is made before z.bin's.
            const QString small = source + QStringLiteral("/s.txt");
            QVERIFY(writeInPlace(small, QByteArray()));
            QVERIFY(::chmod(QFile::encodeName(small).constData(), 0640) == 0);
            QVERIFY(writeInPlace(source + QStringLiteral("/z.bin"), patternBytes(bigSize, 3)));
            QVERIFY(waitForFreshSecond());
            QVERIFY(writeInPlace(small, before));
            const struct stat written = statOf(small);

            TransferQueue queue;
            blockingWait(queue.setBandwidthLimit(10'000'000));
            const auto job = TransferJob::make(TransferKind::move, QUrl::fromLocalFile(source), QUrl::fromLocalFile(target),
                                               ConflictPolicy::skip);
            blockingWait(queue.enqueue(job));
            waitForJobs(queue, [&](const auto &jobs) {
                return copyStands(QFileInfo(target).path(), QStringLiteral("s.txt"), 0640) || findJob(jobs, job.id)->status.isFinal();
            });
            QVERIFY(writeInPlace(small, after));
            const bool sameSecond = sameTimes(written, statOf(small));
            const TransferJob done = waitForFinal(queue, job.id);
            if (!sameSecond)
                continue;

            QCOMPARE(done.status.description(), QStringLiteral("failed(changedAfterCopy)"));
            QCOMPARE(done.status.error()->keptItems(), QStringList{QStringLiteral("s.txt")});
            QCOMPARE(readFile(small), after);
            QCOMPARE(readFile(target + QStringLiteral("/s.txt")), before);
            QVERIFY(!QFileInfo::exists(source + QStringLiteral("/z.bin")));
            QCOMPARE(readFile(target + QStringLiteral("/z.bin")), patternBytes(bigSize, 3));
            return;
        }
        QSKIP("no rewrite fell in the second of the write it followed");
    }

    // A file of 20 MB written all 'A' and rewritten all 'B' in place after the first step of its
    // copy (the engine's copies outside the queue step every 8 MiB): the copy, or the move's,
    // would hold parts of both versions. It fails, and nothing of it stays.
    void aCopyOfAFileRewrittenInItsSecondFails_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("copy") << false;
        QTest::newRow("move to another volume") << true;
    }
    void aCopyOfAFileRewrittenInItsSecondFails()
    {
        QFETCH(bool, move);
        const ScratchVolume volume(ScratchVolume::Kind::wholeSecondTimes);
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.skipReason()));
        TempTree tree;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            const QString source = volume.path() + QStringLiteral("/big%1.bin").arg(attempt);
            const QString target = (move ? tree.root() : volume.path()) + QStringLiteral("/copy%1.bin").arg(attempt);
            QVERIFY(waitForFreshSecond());
            QVERIFY(writeInPlace(source, QByteArray(bigSize, 'A')));
            const struct stat written = statOf(source);
            bool rewritten = false;
            struct stat after{};
            const FileOps::CopyProgress progress = [&](qint64) {
                if (!std::exchange(rewritten, true)) {
                    writeInPlace(source, QByteArray(bigSize, 'B'));
                    after = statOf(source);
                }
                return true;
            };
            QString failure;
            try {
                if (move)
                    FileOps::moveNoReplace(source, target, {}, progress);
                else
                    FileOps::copyNoReplace(source, target, {}, progress);
            } catch (const SourceChangedError &error) {
                failure = error.message();
            }
            QVERIFY(rewritten);
            if (!sameTimes(written, after)) {
                QFile::remove(source); // the volume holds a few such files, not eight
                QFile::remove(target);
                continue;
            }

            QCOMPARE(failure, move ? QStringLiteral("“big%1.bin” couldn’t be moved because it changed during the move.").arg(attempt)
                                   : QStringLiteral("“big%1.bin” couldn’t be copied because it changed during the copy.").arg(attempt));
            QVERIFY(!QFileInfo::exists(target));
            QCOMPARE(hiddenPartials(QFileInfo(target).path()), QStringList());
            QCOMPARE(readFile(source), QByteArray(bigSize, 'B'));
            return;
        }
        QSKIP("no rewrite fell in the second of the write it followed");
    }
};

PELK_TEST_CLASS(TransferRacyChangeTest)
#include "TransferRacyChangeTest.moc"
