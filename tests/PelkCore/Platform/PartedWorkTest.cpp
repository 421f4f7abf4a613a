#include "TestRegistry.h"

#include "Platform/PartedWork.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Pelk;

class PartedWorkTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyPartRunsOnce_data()
    {
        QTest::addColumn<int>("helpers");
        QTest::addColumn<bool>("poolBusy");
        QTest::newRow("alone") << 0 << false;
        QTest::newRow("three helpers") << 3 << false;
        QTest::newRow("more helpers than parts") << 50 << false;
        QTest::newRow("no pool thread free") << 3 << true;
    }

    // Whoever runs them, each part runs once, and the call returns only when all have ended;
    // with no pool thread free the caller does them all.
    void everyPartRunsOnce()
    {
        QFETCH(int, helpers);
        QFETCH(bool, poolBusy);
        QThreadPool pool;
        pool.setMaxThreadCount(poolBusy ? 1 : 4);
        QSemaphore release;
        const auto freePool = qScopeGuard([&] {
            release.release();
            pool.waitForDone();
        });
        if (poolBusy)
            pool.start([&release] { release.acquire(); });
        constexpr size_t kParts = 40;
        std::vector<std::atomic<int>> runs(kParts);
        PartedWork::run(&pool, helpers, kParts, [&runs](size_t part) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            runs[part].fetch_add(1);
        });
        for (size_t part = 0; part < kParts; ++part)
            QCOMPARE(runs[part].load(), 1);
    }

    // A part's exception reaches the caller once the parts begun have ended; the parts not
    // begun by then are skipped.
    void aFailureIsRethrownAndStopsTheRest()
    {
        std::atomic<int> ran{0};
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, PartedWork::run(nullptr, 0, 10, [&ran](size_t part) {
            ++ran;
            if (part == 2)
                throw std::runtime_error("part 2");
        }));
        QCOMPARE(ran.load(), 3);

        QThreadPool pool;
        pool.setMaxThreadCount(3);
        std::atomic<int> ranShared{0};
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, PartedWork::run(&pool, 3, 1000, [&ranShared](size_t) {
            if (++ranShared == 5)
                throw std::runtime_error("fifth");
        }));
        QVERIFY(ranShared.load() < 1000);
        pool.waitForDone();
    }
};

PELK_TEST_CLASS(PartedWorkTest)
#include "PartedWorkTest.moc"
