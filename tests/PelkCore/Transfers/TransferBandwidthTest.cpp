#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Transfers/TransferQueue.h"

#include <QTest>

using namespace Pelk;
using namespace PelkTest;

// The cap is a behaviour over time, so these cases measure elapsed time. The bounds are
// one-sided where a busy machine could disturb them: a loaded machine only makes copies
// slower, so the lower bound (never more than 5% above the cap) is exact, and the upper bound
// only checks that the cap does not throttle far below itself.
class TransferBandwidthTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void capHoldsForOneCopy()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("src.bin"), patternBytes(4000000));
        TransferQueue queue;
        blockingWait(queue.setBandwidthLimit(1000000));
        const auto job = TransferJob::make(TransferKind::copy, tree.url(QStringLiteral("src.bin")), tree.url(QStringLiteral("dst.bin")));
        QElapsedTimer timer;
        timer.start();
        const TransferJob done = runJob(queue, job);
        const double seconds = timer.nsecsElapsed() / 1e9;
        QCOMPARE(done.status.kind(), TransferStatus::Kind::completed);
        QVERIFY2(seconds >= 4.0 / 1.05, qPrintable(QString::number(seconds)));
        QVERIFY2(seconds < 12.0, qPrintable(QString::number(seconds)));
        QCOMPARE(tree.read(QStringLiteral("dst.bin")), tree.read(QStringLiteral("src.bin")));
    }

    void twoCopiesShareTheCap()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("a.bin"), patternBytes(2000000, 1));
        tree.makeFile(QStringLiteral("b.bin"), patternBytes(2000000, 2));
        TransferQueue queue;
        blockingWait(queue.setBandwidthLimit(1000000));
        const auto a = TransferJob::make(TransferKind::copy, tree.url(QStringLiteral("a.bin")), tree.url(QStringLiteral("out/a.bin")));
        const auto b = TransferJob::make(TransferKind::copy, tree.url(QStringLiteral("b.bin")), tree.url(QStringLiteral("out/b.bin")));
        QElapsedTimer timer;
        timer.start();
        blockingWait(queue.enqueueAll({a, b}));
        QList<TransferJob> midway;
        waitForJobs(queue, [&](const auto &) { return timer.elapsed() >= 2000; }, 2100);
        midway = blockingWait(queue.jobs());
        double firstDone = 0;
        waitForJobs(queue, [&](const auto &list) {
            const bool any = findJob(list, a.id)->status.isFinal() || findJob(list, b.id)->status.isFinal();
            if (any && firstDone == 0)
                firstDone = timer.nsecsElapsed() / 1e9;
            return findJob(list, a.id)->status.isFinal() && findJob(list, b.id)->status.isFinal();
        });
        const double seconds = timer.nsecsElapsed() / 1e9;
        QVERIFY2(seconds >= 4.0 / 1.05, qPrintable(QString::number(seconds)));
        QVERIFY2(seconds < 12.0, qPrintable(QString::number(seconds)));
        // Neither copy took the whole cap: the first to finish needed most of the pair's time.
        QVERIFY2(firstDone >= 3.3, qPrintable(QString::number(firstDone)));
        // Midway the pair has had at most the cap's worth (plus a step each), split evenly.
        const qint64 first = findJob(midway, a.id)->bytesTransferred;
        const qint64 second = findJob(midway, b.id)->bytesTransferred;
        QVERIFY2(first + second <= 2000000 * 1.05 + 2 * TransferQueue::chunkSize, qPrintable(QString::number(first + second)));
        QVERIFY2(first + second > 0 && std::abs(first - second) <= (first + second) * 0.3 + 2 * TransferQueue::chunkSize,
                 qPrintable(QStringLiteral("%1 and %2").arg(first).arg(second)));
        QCOMPARE(tree.read(QStringLiteral("out/a.bin")), tree.read(QStringLiteral("a.bin")));
        QCOMPARE(tree.read(QStringLiteral("out/b.bin")), tree.read(QStringLiteral("b.bin")));
    }
};

PELK_TEST_CLASS(TransferBandwidthTest)
#include "TransferBandwidthTest.moc"
