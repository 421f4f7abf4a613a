#include "LogCapture.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/AsyncStream.h"
#include "Platform/OwnTableThreads.h"
#include "Platform/PelkError.h"
#include "Platform/BlockingWait.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/SerialQueue.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace Pelk;

namespace {

QCoro::Task<int> sumStream(AsyncStream<int> &stream)
{
    int sum = 0;
    while (auto value = co_await stream.next())
        sum += *value;
    co_return sum;
}

QCoro::Task<int> awaitFuture(QFuture<int> future)
{
    co_return co_await WorkPool::joining(future);
}

// What a pool task leaves behind besides its future.
struct Written
{
    QString text;
};

// Reads what the task wrote once its future has ended; endedBefore waits for the end first, so
// the co_await does not suspend.
QCoro::Task<QString> readAfter(QFuture<void> task, std::shared_ptr<Written> written, bool endedBefore)
{
    while (endedBefore && !task.isFinished())
        QThread::msleep(1);
    try {
        co_await WorkPool::joining(task);
    } catch (const PelkError &error) {
        co_return error.message() + QLatin1Char(' ') + written->text;
    }
    co_return QString(written->text);
}

} // namespace

class ConcurrencyTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every index is worked once, whatever the threads; a descriptor a worker opens is its own
    // (not in the process's table) and one it leaves open does not outlive it.
    void ownTableThreadsWorkEachIndexOnce_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("threads");
        QTest::newRow("nothing") << 0 << 4;
        QTest::newRow("one") << 1 << 4;
        QTest::newRow("more threads than work") << 3 << 8;
        QTest::newRow("many") << 5000 << 4;
        QTest::newRow("one thread") << 100 << 1;
    }
    void ownTableThreadsWorkEachIndexOnce()
    {
        QFETCH(int, count);
        QFETCH(int, threads);
        const int before = PelkTest::openDescriptorCount();
        std::vector<std::atomic_int> worked(static_cast<size_t>(count));
        std::atomic_int seenByTheProcess{0};
        // A file nothing else opens: a number the process uses for something else tells nothing.
        PelkTest::TempTree tree;
        const QByteArray marker = QFile::encodeName(tree.makeFile(QStringLiteral("marker")));
        forEachOnOwnTableThreads(size_t(count), threads, [&](size_t i) {
            ++worked[i];
            if (i % 50 != 0)
                return;
            const int fd = ::open(marker.constData(), O_RDONLY | O_CLOEXEC); // left open on purpose
            // The process's own table, as another thread sees it, does not hold it.
            const QByteArray link = "/proc/" + QByteArray::number(::getpid()) + "/fd/" + QByteArray::number(fd);
            char target[4096] = {};
            if (fd >= 0 && ::readlink(link.constData(), target, sizeof target - 1) > 0 && marker == target)
                ++seenByTheProcess;
        });
        for (const std::atomic_int &times : worked)
            QCOMPARE(times.load(), 1);
        QCOMPARE(seenByTheProcess.load(), 0);
        QCOMPARE(PelkTest::openDescriptorCount(), before);
    }

    // A pipe the process closes while such threads run is closed: its reader sees the end at
    // once, as no thread's own table still holds a copy of the writing end.
    void ownTableThreadsHoldNoDescriptorOfTheProcess()
    {
        int fds[2];
        QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
        constexpr int threads = 3;
        std::atomic_int started{0};
        std::atomic_bool released{false};
        std::atomic_bool sawEnd{false};
        // Shares the process's table, as every thread not made by the call does.
        std::thread closer([&] {
            while (started.load() < threads)
                QThread::msleep(1);
            ::close(fds[1]);
            pollfd readable{fds[0], POLLIN, 0};
            char byte;
            sawEnd = ::poll(&readable, 1, 10000) == 1 && ::read(fds[0], &byte, 1) == 0;
            released = true;
        });
        forEachOnOwnTableThreads(size_t(threads), threads, [&](size_t) {
            ++started;
            while (!released.load())
                QThread::msleep(1);
        });
        closer.join();
        ::close(fds[0]);
        QVERIFY(sawEnd.load());
    }

    void serialQueueRunsOneAtATimeInOrder()
    {
        SerialQueue queue(QStringLiteral("pelk.test.serial"));
        std::atomic_int running{0};
        std::atomic_int overlaps{0};
        QList<int> order;
        QList<QFuture<void>> futures;
        for (int i = 0; i < 50; ++i) {
            futures << queue.run([&, i] {
                if (running.fetch_add(1) != 0)
                    ++overlaps;
                order << i;
                QThread::usleep(100);
                running.fetch_sub(1);
            });
        }
        for (auto &f : futures)
            WorkPool::waitFor(f); // the order the tasks wrote is read below
        QCOMPARE(overlaps.load(), 0);
        QList<int> expected;
        for (int i = 0; i < 50; ++i)
            expected << i;
        QCOMPARE(order, expected);
    }

    void serialQueuePassesResultsAndErrorsToTheAwaiter()
    {
        SerialQueue queue(QStringLiteral("pelk.test.results"));
        QCOMPARE(blockingWait(awaitFuture(queue.run([] { return 42; }))), 42);
        QVERIFY(queue.run([&queue] { return queue.isCurrent(); }).result());
        QVERIFY(!queue.isCurrent());

        auto failing = queue.run([]() -> int { throw PelkError(QStringLiteral("broken")); });
        bool caught = false;
        try {
            blockingWait(awaitFuture(failing));
        } catch (const PelkError &error) {
            caught = error.message() == QLatin1String("broken");
        }
        QVERIFY(caught);
    }

    // Posted work has nobody to tell of its failure: the log does, naming the queue and the
    // failure, and the queue runs on.
    void serialQueueLogsAPostedTasksFailure()
    {
        SerialQueue queue(QStringLiteral("pelk.test.posted"));
        const PelkTest::LogCapture log;
        queue.post([] { throw PelkError(QStringLiteral("The posted task broke.")); });
        QCOMPARE(blockingWait(awaitFuture(queue.run([] { return 7; }))), 7); // after the failing one
        const QStringList said = log.messages().filter(QStringLiteral("pelk.test.posted"));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(QStringLiteral("The posted task broke.")), qPrintable(said.first()));
    }

    // What a task wrote, and the error it threw, are the awaiter's to read whether the task
    // ended before the co_await or while it waited (the thread sanitizer checks the order).
    void anAwaitedTaskHandsOverWhatItWrote_data()
    {
        QTest::addColumn<bool>("endedBefore");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ended before, done") << true << false << QStringLiteral("written");
        QTest::newRow("ended before, failed") << true << true << QStringLiteral("refused written");
        QTest::newRow("ended later, done") << false << false << QStringLiteral("written");
        QTest::newRow("ended later, failed") << false << true << QStringLiteral("refused written");
    }
    void anAwaitedTaskHandsOverWhatItWrote()
    {
        QFETCH(bool, endedBefore);
        QFETCH(bool, fails);
        QFETCH(QString, expected);
        for (int round = 0; round < 20; ++round) {
            auto written = std::make_shared<Written>();
            const QFuture<void> task = WorkPool::run(WorkPool::io(), [written, fails, endedBefore] {
                if (!endedBefore)
                    QThread::msleep(5);
                written->text = QStringLiteral("written");
                if (fails)
                    throw PelkError(QStringLiteral("refused"));
            });
            QCOMPARE(blockingWait(readAfter(task, written, endedBefore)), expected);
        }
    }

    void streamDeliversEverythingAcrossThreadsThenEnds()
    {
        auto [stream, writer] = AsyncStream<int>::create();
        QThreadPool::globalInstance()->start([w = std::make_shared<AsyncStream<int>::Writer>(std::move(writer))] {
            for (int i = 1; i <= 1000; ++i)
                w->yield(i);
            w->finish();
        });
        QCOMPARE(blockingWait(sumStream(stream)), 500500);
    }

    void droppingTheConsumerCancelsTheProducer()
    {
        std::atomic_bool sawCancel{false};
        std::atomic_bool done{false};
        {
            auto [stream, writer] = AsyncStream<int>::create();
            QThreadPool::globalInstance()->start([w = std::make_shared<AsyncStream<int>::Writer>(std::move(writer)), &sawCancel, &done] {
                for (int i = 0; i < 100000; ++i) {
                    if (!w->yield(i)) {
                        sawCancel = w->isCancelled();
                        break;
                    }
                    QThread::usleep(10);
                }
                done = true;
            });
            QTest::qWait(20);
        }
        QTRY_VERIFY(done.load());
        QVERIFY(sawCancel.load());
    }
};

PELK_TEST_CLASS(ConcurrencyTest)
#include "ConcurrencyTest.moc"
