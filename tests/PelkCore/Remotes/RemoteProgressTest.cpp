// What "no progress" means for every remote transfer (RemoteProgressWindow), and how the watch of
// a tool's partial (SFTP, FTP) applies it: fewer bytes over the stall window than the minimum
// rate allows ends a transfer, whether it stopped or trickles; one that keeps its pace never
// ends for the time it takes.
#include "TestRegistry.h"

#include "Platform/CancellationToken.h"
#include "Remotes/RemoteProgressWindow.h"
#include "Remotes/RemoteTransferWatch.h"

#include <QFuture>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <memory>

using namespace Pelk;

class RemoteProgressTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Notes every tenth of the window: how much each note adds, and whether the window then
    // falls short. The rate asks for 60 bytes a minute, a byte a second.
    void aWindowJudgesItsBytes_data()
    {
        QTest::addColumn<qint64>("perNote");
        QTest::addColumn<int>("notes");
        QTest::addColumn<bool>("stalled");
        QTest::newRow("nothing moves") << qint64(0) << 10 << true;
        QTest::newRow("a byte a note: ten a minute") << qint64(1) << 10 << true;
        QTest::newRow("six a note: the rate itself") << qint64(6) << 10 << false;
        QTest::newRow("a stop before a whole window") << qint64(0) << 9 << false;
        QTest::newRow("steady") << qint64(4096) << 30 << false;
    }
    void aWindowJudgesItsBytes()
    {
        QFETCH(qint64, perNote);
        QFETCH(int, notes);
        QFETCH(bool, stalled);
        RemoteProgressWindow window(60000);
        QCOMPARE(window.minimumBytes(), qint64(60));
        window.restart(0, 0);
        bool fellShort = false;
        for (int note = 1; note <= notes && !fellShort; ++note)
            fellShort = window.stalled(perNote * note, note * 6000);
        QCOMPARE(fellShort, stalled);
    }

    // A transfer that was quick and then stops is judged by the last window alone: what it
    // moved before does not carry it on.
    void aQuickStartCarriesNothingOn()
    {
        RemoteProgressWindow window(1000);
        window.restart(0, 0);
        QVERIFY(!window.stalled(1 << 20, 500));
        QVERIFY(!window.stalled(1 << 20, 1000));
        QVERIFY(window.stalled(1 << 20, 1600));
        // An answer that begins starts a window of its own.
        window.restart(1 << 20, 1600);
        QVERIFY(!window.stalled(1 << 20, 2500));
        QVERIFY(window.stalled(1 << 20, 2600));
    }

    // The watch of a partial looks at its size: one that never grows, and one that grows a byte
    // at each look (never standing still, yet far below the rate), both stop the tool; one that
    // keeps its pace goes on for as long as it moves.
    void theWatchStopsWhatMakesNoProgress_data()
    {
        QTest::addColumn<qint64>("perLook");
        QTest::addColumn<bool>("stops");
        QTest::newRow("stopped") << qint64(0) << true;
        QTest::newRow("a byte a look") << qint64(1) << true;
        QTest::newRow("steady") << qint64(64 << 10) << false;
    }
    void theWatchStopsWhatMakesNoProgress()
    {
        QFETCH(qint64, perLook);
        QFETCH(bool, stops);
        constexpr int stallMs = 500;
        auto looks = std::make_shared<std::atomic<qint64>>(0);
        RemoteTransferWatch watch;
        watch.size = [looks, perLook] { return std::optional<qint64>(perLook * ++*looks); };
        watch.lookEveryMs = 20;
        watch.stallMs = stallMs;
        watch.minimumRate = 200; // 100 bytes a window, where a byte a look brings about 25
        CancellationSource end;
        watch.end = end.token();
        QFuture<void> watching = watch.start();
        const auto ended = qScopeGuard([&] {
            end.cancel();
            watching.waitForFinished();
        });
        if (stops) {
            QVERIFY2(QTest::qWaitFor([&] { return watching.isFinished(); }, 60 * stallMs), "the watch went on");
            QVERIFY(watch.stalled.isCancelled());
            return;
        }
        // Six windows' worth of looks, whatever the machine's pace.
        QVERIFY(QTest::qWaitFor([&] { return *looks >= 6 * stallMs / watch.lookEveryMs || watching.isFinished(); }, 60000));
        QVERIFY(!watch.stalled.isCancelled());
        QVERIFY(!watching.isFinished());
    }
};

PELK_TEST_CLASS(RemoteProgressTest)
#include "RemoteProgressTest.moc"
