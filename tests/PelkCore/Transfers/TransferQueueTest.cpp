/*
 * Tests a transfer queue from outside: jobs are enqueued, then the job list, the observer streams
 * and the files on disk are checked. Most timing is pinned by making jobs meet an existing
 * destination, so that each run stays blocked at the gate until the test answers for its id. Where
 * a test needs a copy caught in progress instead, a bandwidth limit or a size above the chunk
 * threshold stretches it. The helpers turn the list into a row of states in list order and wait
 * for it with a time limit. In the gated tests the resolver has to be installed before any job is
 * enqueued.
 */
#include "ResolverGate.h"
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Transfers/TransferQueue.h"

#include <QTest>

using namespace Pelk;
using namespace PelkTest;
using Kind = TransferStatus::Kind;

namespace {

// Jobs that meet an existing destination with askEachTime, so each waits for the gate.
QList<TransferJob> gatedJobs(TempTree &tree, int count)
{
    QList<TransferJob> jobs;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i);
        // The two sides differ in content, so reading dst afterwards tells a replace ("new") from
        // a skip or a cancel ("old").
        tree.makeFile(QStringLiteral("src/") + name, "new");
        tree.makeFile(QStringLiteral("dst/") + name, "old");
        jobs << TransferJob::make(TransferKind::copy, tree.url(QStringLiteral("src/") + name), tree.url(QStringLiteral("dst/") + name),
                                  ConflictPolicy::askEachTime);
    }
    return jobs;
}

// Takes a fresh snapshot on each call. The result follows list order, so comparing it checks the
// position of each job as well as its state.
QList<Kind> kinds(TransferQueue &queue)
{
    QList<Kind> result;
    for (const auto &job : blockingWait(queue.jobs()))
        result << job.status.kind();
    return result;
}

bool waitForKinds(TransferQueue &queue, const QList<Kind> &expected)
{
    // The predicate ignores the list it is handed and reads the queue again. The state is read
    // once more after the wait, so the expected row must be one that holds, not one the queue
    // merely passes through.
    waitForJobs(queue, [&](const auto &) { return kinds(queue) == expected; }, 10000);
    return kinds(queue) == expected;
}

// The count is cumulative over the gate's life: after one answered question, the next job's
// question is number 2. Returns false when time runs out, and also when more jobs than expected
// have asked by then.
bool waitAsked(ResolverGate &gate, int count)
{
    QElapsedTimer timer;
    timer.start();
    while (gate.asked().size() < count && timer.elapsed() < 10000)
        QThread::msleep(2);
    return gate.asked().size() == count;
}

// Owned by the caller and filled through a reference by the coroutine below, so it must outlive
// that coroutine. blockingWait in the tests ensures this.
struct Recorded
{
    QList<QList<TransferJob>> lists;
};

QCoro::Task<> recordUntilFinal(AsyncStream<QList<TransferJob>> &stream, QUuid id, Recorded &recorded)
{
    while (auto list = co_await stream.next()) {
        // Stored before the final check, so the list that shows the job finished is the last one
        // recorded. Lists without the job are kept too, such as one from before its enqueue.
        recorded.lists << *list;
        const auto *job = findJob(*list, id);
        if (job && job->status.isFinal())
            co_return;
    }
}

QCoro::Task<QList<TransferJob>> firstList(AsyncStream<QList<TransferJob>> &stream)
{
    auto list = co_await stream.next();
    // A stream that ends without a value gives an empty list.
    co_return list.value_or(QList<TransferJob>{});
}

} // namespace

// QCOMPARE and QVERIFY return from the function they stand in, which is why the helpers above
// report a bool for the test to verify. In the gated tests the gate is declared before the queue,
// so the queue is destroyed first and its resolver's gate is still there.
class TransferQueueTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsQueuedJobsUpToTheConcurrencyInListOrder()
    {
        TempTree tree;
        ResolverGate gate;
        TransferQueue queue;
        blockingWait(queue.setConflictResolver(gate.resolver()));
        const auto jobs = gatedJobs(tree, 6);
        const auto ids = blockingWait(queue.enqueueAll(jobs));
        QCOMPARE(ids.size(), 6);
        QCOMPARE(ids.first(), jobs.first().id);
        // No concurrency has been set, so this relies on a default of four. All four wait at the
        // gate, which keeps the next comparison stable.
        QVERIFY(waitAsked(gate, 4));
        QCOMPARE(kinds(queue), (QList<Kind>{Kind::running, Kind::running, Kind::running, Kind::running, Kind::queued, Kind::queued}));
        QVERIFY(blockingWait(queue.isRunning()));
        // One slot frees, and f4, the first queued job in the list, takes it while f5 stays
        // queued.
        gate.answer(ids[2], ConflictPolicy::skip);
        QVERIFY(waitForKinds(queue, {Kind::running, Kind::running, Kind::skipped, Kind::running, Kind::running, Kind::queued}));

        // Lowering the concurrency stops nothing; no job starts until fewer run than allowed.
        blockingWait(queue.setConcurrency(2));
        gate.answer(ids[0], ConflictPolicy::replace);
        gate.answer(ids[1], ConflictPolicy::skip);
        QVERIFY(waitForKinds(queue, {Kind::completed, Kind::skipped, Kind::skipped, Kind::running, Kind::running, Kind::queued}));
        // After the two answers above, f3 and f4 still run, which equals the limit of 2, so f5 had
        // to wait. This answer leaves one running, and only now may f5 start.
        gate.answer(ids[3], ConflictPolicy::skip);
        QVERIFY(waitForKinds(queue, {Kind::completed, Kind::skipped, Kind::skipped, Kind::skipped, Kind::running, Kind::running}));
        QCOMPARE(tree.read(QStringLiteral("dst/f0.txt")), QByteArray("new"));
    }

    void settingsAreClamped_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("stored");
        QTest::newRow("zero") << 0 << 1;
        QTest::newRow("negative") << -3 << 1;
        QTest::newRow("no upper bound") << 100 << 100;
    }
    void settingsAreClamped()
    {
        QFETCH(int, requested);
        QFETCH(int, stored);
        TransferQueue queue;
        blockingWait(queue.setConcurrency(requested));
        QCOMPARE(blockingWait(queue.concurrency()), stored);
        blockingWait(queue.setBandwidthLimit(requested));
        // The same number goes to both settings but is treated differently: 0 and -3 become a
        // concurrency of 1, yet mean no limit at all for bandwidth. 100 is kept by both.
        QCOMPARE(blockingWait(queue.bandwidthLimitBps()), requested > 0 ? std::optional<qint64>(requested) : std::nullopt);
    }

    void pauseResumeAndCancelQueuedJobs()
    {
        TempTree tree;
        ResolverGate gate;
        TransferQueue queue;
        blockingWait(queue.setConflictResolver(gate.resolver()));
        blockingWait(queue.setConcurrency(1));
        auto jobs = gatedJobs(tree, 3);
        tree.makeFile(QStringLiteral("dst/unrelated"), "unrelated");
        // Gives the job to be cancelled a destination with content of its own, so the read at the
        // end shows that it was left alone.
        jobs[2].destination = tree.url(QStringLiteral("dst/unrelated"));
        blockingWait(queue.enqueueAll(jobs));
        QVERIFY(waitAsked(gate, 1));
        blockingWait(queue.pause(jobs[1].id));
        blockingWait(queue.cancel(jobs[2].id));
        QCOMPARE(kinds(queue), (QList<Kind>{Kind::running, Kind::paused, Kind::failed}));
        gate.answer(jobs[0].id, ConflictPolicy::skip);
        // The paused job is passed over; the cancelled one never runs.
        QVERIFY(waitForKinds(queue, {Kind::skipped, Kind::paused, Kind::failed}));
        blockingWait(queue.resume(jobs[1].id));
        // Two questions in total, the first job's and the resumed one's. A third would mean the
        // cancelled job had run.
        QVERIFY(waitAsked(gate, 2));
        QCOMPARE(kinds(queue), (QList<Kind>{Kind::skipped, Kind::running, Kind::failed}));
        gate.answer(jobs[1].id, ConflictPolicy::skip);
        QVERIFY(waitForKinds(queue, {Kind::skipped, Kind::skipped, Kind::failed}));
        const auto last = blockingWait(queue.jobs()).last();
        QCOMPARE(last.status.description(), QStringLiteral("failed(cancelled)"));
        // The error is optional. The description check before it returns from the test on a
        // mismatch, so a job that did not fail is not dereferenced here.
        QCOMPARE(*last.error, TransferError::cancelled());
        QCOMPARE(tree.read(QStringLiteral("dst/unrelated")), QByteArray("unrelated"));

        // Requests for unknown ids and finished jobs change no job.
        blockingWait(queue.pause(QUuid::createUuid()));
        blockingWait(queue.cancel(jobs[0].id));
        blockingWait(queue.resume(jobs[0].id));
        QCOMPARE(kinds(queue), (QList<Kind>{Kind::skipped, Kind::skipped, Kind::failed}));
    }

    void cancelWhileTheResolverIsAskedTouchesNothing()
    {
        TempTree tree;
        ResolverGate gate;
        TransferQueue queue;
        blockingWait(queue.setConflictResolver(gate.resolver()));
        const auto jobs = gatedJobs(tree, 1);
        blockingWait(queue.enqueue(jobs[0]));
        QVERIFY(waitAsked(gate, 1));
        blockingWait(queue.cancel(jobs[0].id));
        // The answer arrives after the cancel and says replace, the one choice that would change
        // the file if it were still obeyed.
        gate.answer(jobs[0].id, ConflictPolicy::replace);
        QCOMPARE(waitForFinal(queue, jobs[0].id).status.description(), QStringLiteral("failed(cancelled)"));
        // Leaves time for a late write to show up before the file is read.
        QThread::msleep(50);
        QCOMPARE(tree.read(QStringLiteral("dst/f0.txt")), QByteArray("old"));
    }

    void pausedCopyFreesItsSlotAndResumesTheSameRun()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("a.bin"), patternBytes(400000, 1));
        tree.makeFile(QStringLiteral("b.bin"), patternBytes(1000, 2));
        TransferQueue queue;
        blockingWait(queue.setConcurrency(1));
        // 400000 bytes at 2000000 a second take about 0.2 s, which leaves room to pause in the
        // middle of the copy.
        blockingWait(queue.setBandwidthLimit(2000000));
        const auto a = TransferJob::make(TransferKind::copy, tree.url(QStringLiteral("a.bin")), tree.url(QStringLiteral("out/a.bin")));
        const auto b = TransferJob::make(TransferKind::copy, tree.url(QStringLiteral("b.bin")), tree.url(QStringLiteral("out/b.bin")));
        blockingWait(queue.enqueue(a));
        waitForJobs(queue, [&](const auto &list) { return findJob(list, a.id)->bytesTransferred > 0; });
        blockingWait(queue.pause(a.id));
        QCOMPARE(statusOf(queue, a.id), Kind::paused);
        // The next scheduling pass may start another job in the paused one's slot.
        blockingWait(queue.enqueue(b));
        QCOMPARE(waitForFinal(queue, b.id).status.kind(), Kind::completed);
        const qint64 held = findJob(blockingWait(queue.jobs()), a.id)->bytesTransferred;
        // At the set rate 150 ms would carry about 300000 bytes, so a copy that was still going
        // would change the count.
        QThread::msleep(150);
        QCOMPARE(findJob(blockingWait(queue.jobs()), a.id)->bytesTransferred, held);
        QCOMPARE(statusOf(queue, a.id), Kind::paused);
        blockingWait(queue.resume(a.id));
        // b has finished, so the only slot is free and the resume takes effect at once.
        QCOMPARE(statusOf(queue, a.id), Kind::running);
        QCOMPARE(waitForFinal(queue, a.id).status.kind(), Kind::completed);
        QCOMPARE(tree.read(QStringLiteral("out/a.bin")), tree.read(QStringLiteral("a.bin")));
    }

    void reorderMovesOneQueuedJobNeverAcrossALiveRun()
    {
        TempTree tree;
        ResolverGate gate;
        TransferQueue queue;
        blockingWait(queue.setConflictResolver(gate.resolver()));
        blockingWait(queue.setConcurrency(1));
        const auto jobs = gatedJobs(tree, 4); // X runs; A, B, C wait
        blockingWait(queue.enqueueAll(jobs));
        QVERIFY(waitAsked(gate, 1));
        auto order = [&] {
            QList<QUuid> ids;
            for (const auto &job : blockingWait(queue.jobs()))
                ids << job.id;
            return ids;
        };
        // The second index is the job's place in the resulting list: X A B C becomes X B C A, and
        // moving 3 to 1 restores it.
        blockingWait(queue.reorder(1, 3));
        QCOMPARE(order(), (QList<QUuid>{jobs[0].id, jobs[2].id, jobs[3].id, jobs[1].id}));
        blockingWait(queue.reorder(3, 1));
        QCOMPARE(order(), (QList<QUuid>{jobs[0].id, jobs[1].id, jobs[2].id, jobs[3].id}));
        // Each pair must leave the order as it is: moving ahead of the running job, moving the
        // running job itself, moving to the same place, a target past the last index 3, and a
        // negative source.
        for (auto [from, to] : {std::pair{1, 0}, std::pair{0, 2}, std::pair{1, 1}, std::pair{1, 4}, std::pair{-1, 2}})
            blockingWait(queue.reorder(from, to));
        QCOMPARE(order(), (QList<QUuid>{jobs[0].id, jobs[1].id, jobs[2].id, jobs[3].id}));
    }

    void stickyChoiceNeverOverridesAJobsOwnPolicy()
    {
        TempTree tree;
        TransferQueue queue;
        blockingWait(queue.setConcurrency(1));
        // The three runs below share this queue and their order matters, because b depends on what
        // a's run left behind.
        blockingWait(queue.setLastResolvedChoice(ConflictPolicy::skip));
        tree.makeFile(QStringLiteral("src/a"), "new");
        tree.makeFile(QStringLiteral("dst/a"), "old");
        tree.makeFile(QStringLiteral("src/b"), "new");
        tree.makeFile(QStringLiteral("dst/b"), "old");
        tree.makeFile(QStringLiteral("src/c"), "new");
        tree.makeFile(QStringLiteral("dst/c"), "old");
        auto job = [&](const char *name, ConflictPolicy policy) {
            return TransferJob::make(TransferKind::copy, tree.url(QStringLiteral("src/") + QLatin1String(name)),
                                     tree.url(QStringLiteral("dst/") + QLatin1String(name)), policy);
        };
        // alwaysCurrentChoice makes the remembered skip sticky ...
        QCOMPARE(runJob(queue, job("a", ConflictPolicy::alwaysCurrentChoice)).status.kind(), Kind::skipped);
        // ... which a job asking each time follows, but a job with its own replace does not.
        QCOMPARE(runJob(queue, job("b", ConflictPolicy::askEachTime)).status.kind(), Kind::skipped);
        QCOMPARE(runJob(queue, job("c", ConflictPolicy::replace)).status.kind(), Kind::completed);
        QCOMPARE(tree.read(QStringLiteral("dst/c")), QByteArray("new"));
        QCOMPARE(tree.read(QStringLiteral("dst/b")), QByteArray("old"));
    }

    void observersGetTheCurrentListAtOnce()
    {
        TransferQueue queue;
        auto stream = queue.observe();
        QCOMPARE(blockingWait(firstList(stream)).size(), 0);
        TempTree tree;
        // Neither x nor y exists on disk. The job is enqueued paused, so it does not start and the
        // list stays predictable.
        blockingWait(queue.enqueuePaused(TransferJob::make(TransferKind::copy, tree.url(QStringLiteral("x")), tree.url(QStringLiteral("y")))));
        auto later = queue.observe();
        const auto list = blockingWait(firstList(later));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().status.kind(), Kind::paused);
    }

    void progressJumpsForWholeCopiesAndStepsAboveTheThreshold_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("intermediate");
        // The boundary belongs to the whole copy: a size equal to the threshold goes in one piece,
        // and a single byte more switches to steps.
        QTest::newRow("16 MiB: one whole copy") << TransferQueue::chunkThreshold << false;
        QTest::newRow("one byte more: steps") << TransferQueue::chunkThreshold + 1 << true;
    }
    void progressJumpsForWholeCopiesAndStepsAboveTheThreshold()
    {
        QFETCH(qint64, size);
        QFETCH(bool, intermediate);
        TempTree tree;
        tree.makeFile(QStringLiteral("src.bin"), patternBytes(size));
        tree.makeFile(QStringLiteral("dst.bin"), "old");
        ResolverGate gate;
        TransferQueue queue;
        blockingWait(queue.setConflictResolver(gate.resolver()));
        const auto job = TransferJob::make(TransferKind::copy, tree.url(QStringLiteral("src.bin")), tree.url(QStringLiteral("dst.bin")));
        // Opened before the enqueue so that the recording can cover the job from its start,
        // although it is read only after the answer.
        auto stream = queue.observe();
        blockingWait(queue.enqueue(job));
        QVERIFY(waitAsked(gate, 1));
        // Paused before its copy begins: a copy in steps stops after its first step, a whole
        // copy does not look at the pause at all.
        blockingWait(queue.pause(job.id));
        gate.answer(job.id, ConflictPolicy::replace);
        if (intermediate) {
            const auto list = waitForJobs(queue, [&](const auto &jobs) { return findJob(jobs, job.id)->bytesTransferred > 0; });
            const qint64 held = findJob(list, job.id)->bytesTransferred;
            // The first step has landed but the pause holds the rest, so an intermediate count is
            // sure to exist for the recording to find.
            QVERIFY(held > 0 && held < size);
            QCOMPARE(findJob(list, job.id)->status.kind(), Kind::paused);
            blockingWait(queue.resume(job.id));
        }
        Recorded recorded;
        // The whole copy is never resumed, so this returns only if it completes in spite of the
        // pause.
        blockingWait(recordUntilFinal(stream, job.id, recorded));
        QSet<qint64> seen;
        // A list without the job counts as 0 bytes. A whole copy should thus leave only 0 and size
        // in the set, and a stepped one at least one value between.
        for (const auto &list : recorded.lists)
            seen.insert(findJob(list, job.id) ? findJob(list, job.id)->bytesTransferred : 0);
        const bool sawIntermediate = std::any_of(seen.cbegin(), seen.cend(), [&](qint64 v) { return v > 0 && v < size; });
        QCOMPARE(sawIntermediate, intermediate);
        const auto final = findJob(recorded.lists.last(), job.id);
        QCOMPARE(final->status.kind(), Kind::completed);
        QCOMPARE(final->bytesTransferred, size);
        QCOMPARE(*final->bytesTotal, size);
    }

    void progressIsPublishedAtMostEveryTenthOfASecond()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("src.bin"), patternBytes(1500000));
        TransferQueue queue;
        // 1500000 bytes at 1000000 a second last about 1.5 s, long enough for several progress
        // publications.
        blockingWait(queue.setBandwidthLimit(1000000));
        const auto job = TransferJob::make(TransferKind::copy, tree.url(QStringLiteral("src.bin")), tree.url(QStringLiteral("dst.bin")));
        auto stream = queue.observe();
        QElapsedTimer timer;
        timer.start();
        blockingWait(queue.enqueue(job));
        Recorded recorded;
        blockingWait(recordUntilFinal(stream, job.id, recorded));
        const qint64 elapsedMs = timer.elapsed();
        // Publications that come with state changes: the first list, the enqueue, the start,
        // the total, the last count, the end. The rest carry progress, one per 0.1 s at most.
        const int stateChanges = 6;
        const qint64 tenthOfASecond = 100;
        int progress = 0;
        qint64 last = -1;
        for (const auto &list : recorded.lists) {
            const auto *seen = findJob(list, job.id);
            // Counts a list only when its byte count differs from the previous one, so a list
            // published for another reason is not taken for progress.
            if (seen && seen->status.kind() == Kind::running && seen->bytesTransferred > 0 && seen->bytesTransferred != last)
                ++progress;
            if (seen)
                last = seen->bytesTransferred;
        }
        // The division rounds down, and the extra 1 covers the started tenth: 1540 ms allow 6 + 15
        // + 1 = 22 lists.
        QVERIFY2(recorded.lists.size() <= stateChanges + elapsedMs / tenthOfASecond + 1,
                 qPrintable(QStringLiteral("%1 lists in %2 ms").arg(recorded.lists.size()).arg(elapsedMs)));
        // The lower bound is needed because a queue that published no progress at all would also
        // pass the check above.
        QVERIFY2(progress >= 5, qPrintable(QStringLiteral("%1 progress lists").arg(progress)));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included here,
// after the definition it refers to.
PELK_TEST_CLASS(TransferQueueTest)
#include "TransferQueueTest.moc"
