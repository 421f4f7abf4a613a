#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Transfers/BandwidthLimiter.h"
#include "Transfers/TransferQueue.h"

#include <QTest>

#include <mutex>

using namespace Pelk;
using namespace PelkTest;

namespace {

// Time that moves only when a copy waits: a wait jumps the clock to its end at once. The cap
// is then checked by how far the clock went, never by measuring. The throughput reached on a
// real clock is a pelk-bench figure (pelk-bench copy SRC DEST LIMIT).
class SteppingClock : public BandwidthLimiter::Clock
{
public:
    double now() override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void sleepUntil(double until, const CancellationToken &token) override
    {
        token.throwIfCancelled();
        std::lock_guard lock(m_mutex);
        m_waits.push_back(until);
        m_now = std::max(m_now, until);
    }
    void advance(double seconds)
    {
        std::lock_guard lock(m_mutex);
        m_now += seconds;
    }
    QList<double> waits()
    {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }

private:
    std::mutex m_mutex;
    double m_now = 0;
    QList<double> m_waits;
};

constexpr double stepSeconds = double(TransferQueue::chunkSize) / 1000000.0;

} // namespace

class TransferBandwidthTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every byte paid moves the earliest free moment on by bytes / limit, whoever pays, in
    // the order the payments come; idle time is not saved up for a burst; no cap, no wait.
    void limiterKeepsTheCapInOrder()
    {
        auto clock = std::make_shared<SteppingClock>();
        BandwidthLimiter limiter(clock);
        limiter.consume(500000, {});
        QVERIFY(clock->waits().isEmpty()); // no cap yet
        limiter.setLimit(1000000);
        limiter.consume(250000, {}); // one copy
        limiter.consume(250000, {}); // another
        limiter.consume(500000, {});
        QCOMPARE(clock->waits(), (QList<double>{0.25, 0.5, 1.0}));
        clock->advance(10);
        limiter.consume(100000, {});
        QCOMPARE(clock->waits().last(), 11.1);

        CancellationSource cancelled;
        cancelled.cancel();
        QVERIFY_THROWS_EXCEPTION(CancelledError, limiter.consume(100000, cancelled.token()));
    }

    void capHoldsForOneCopy()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("src.bin"), patternBytes(4000000));
        TransferQueue queue;
        auto clock = std::make_shared<SteppingClock>();
        blockingWait(queue.setBandwidthClock(clock));
        blockingWait(queue.setBandwidthLimit(1000000));
        const auto job = TransferJob::make(TransferKind::copy, tree.url(QStringLiteral("src.bin")), tree.url(QStringLiteral("dst.bin")));
        const TransferJob done = runJob(queue, job);
        QCOMPARE(done.status.kind(), TransferStatus::Kind::completed);
        QCOMPARE(tree.read(QStringLiteral("dst.bin")), tree.read(QStringLiteral("src.bin")));
        // 4 MB at 1 MB/s: four seconds of the cap's time, paid in steps of one chunk.
        QVERIFY2(std::abs(clock->now() - 4.0) <= stepSeconds, qPrintable(QString::number(clock->now())));
        QVERIFY(clock->waits().size() >= 4000000 / TransferQueue::chunkSize);
    }

    void twoCopiesShareTheCap()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("a.bin"), patternBytes(2000000, 1));
        tree.makeFile(QStringLiteral("b.bin"), patternBytes(2000000, 2));
        TransferQueue queue;
        auto clock = std::make_shared<SteppingClock>();
        blockingWait(queue.setBandwidthClock(clock));
        blockingWait(queue.setBandwidthLimit(1000000));
        const auto a = TransferJob::make(TransferKind::copy, tree.url(QStringLiteral("a.bin")), tree.url(QStringLiteral("out/a.bin")));
        const auto b = TransferJob::make(TransferKind::copy, tree.url(QStringLiteral("b.bin")), tree.url(QStringLiteral("out/b.bin")));
        blockingWait(queue.enqueueAll({a, b}));
        const QList<TransferJob> jobs = waitForJobs(queue, [&](const auto &list) {
            return findJob(list, a.id)->status.isFinal() && findJob(list, b.id)->status.isFinal();
        });
        QCOMPARE(findJob(jobs, a.id)->status.kind(), TransferStatus::Kind::completed);
        QCOMPARE(findJob(jobs, b.id)->status.kind(), TransferStatus::Kind::completed);
        // Together they never ran ahead of the one cap: 4 MB took four seconds of its time.
        QVERIFY2(std::abs(clock->now() - 4.0) <= 2 * stepSeconds, qPrintable(QString::number(clock->now())));
        QCOMPARE(tree.read(QStringLiteral("out/a.bin")), tree.read(QStringLiteral("a.bin")));
        QCOMPARE(tree.read(QStringLiteral("out/b.bin")), tree.read(QStringLiteral("b.bin")));
    }
};

PELK_TEST_CLASS(TransferBandwidthTest)
#include "TransferBandwidthTest.moc"
