/*
 * Runs folder watchers against temporary trees and counts how often they call back. makeWatcher
 * ties a watcher to a Calls record that its callback fills in; the tests that expect a call start
 * the watcher, wait for the hub to place its watches, change files, then poll the counter. The hub
 * is shared, and its latency sets both the allowed number of calls and the length of the quiet
 * waits.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Filesystem/FilesystemWatcher.h"
#include "Platform/BlockingWait.h"
#include "Platform/InotifyHub.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

using namespace Pelk;

namespace {

// Atomic because the callback may write from another thread while the test polls. onMainThread is
// never set back to false, so one call on the wrong thread still shows after later good ones.
struct Calls
{
    std::atomic_int count{0};
    std::atomic_bool onMainThread{false};
};

std::unique_ptr<FilesystemWatcher> makeWatcher(const QUrl &url, const std::shared_ptr<Calls> &calls)
{
    // Call this on the test's own thread: whichever thread runs it is the one the callback is
    // compared with.
    QThread *main = QThread::currentThread();
    return std::make_unique<FilesystemWatcher>(url, [calls, main] {
        if (QThread::currentThread() == main)
            calls->onMainThread = true;
        // Raised after the flag, so a test that sees the count also sees where that call ran.
        ++calls->count;
    });
}

// Lets the hub's background walk place every watch before a test changes files.
void waitForWatches()
{
    blockingWait(InotifyHub::shared().settled());
}

// Four latency windows, 800 ms at 0.2 s each, give a late call time to arrive. qWait keeps the
// event loop running, so a call queued to the main thread would be delivered and noticed too.
void waitQuiet()
{
    QTest::qWait(int(InotifyHub::latency.count()) * 4);
}

} // namespace

class FilesystemWatcherTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void queueLabelNamesTheWatcher()
    {
        FilesystemWatcher watcher(QUrl::fromLocalFile(QDir::tempPath()), [] {});
        static const QRegularExpression form(QStringLiteral("^pelk\\.fswatcher\\.[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"));
        QVERIFY2(form.match(watcher.queueLabel()).hasMatch(), qPrintable(watcher.queueLabel()));
        FilesystemWatcher other(QUrl::fromLocalFile(QDir::tempPath()), [] {});
        // Both watch the same folder, so the label has to come from the watcher and not from the
        // path.
        QVERIFY(other.queueLabel() != watcher.queueLabel());
    }

    void burstGivesOneOrTwoCallsOffTheMainThread()
    {
        PelkTest::TempTree tree;
        auto calls = std::make_shared<Calls>();
        auto watcher = makeWatcher(tree.url(), calls);
        watcher->start();
        watcher->start(); // a second start changes nothing: still one subscription
        QVERIFY(watcher->isRunning());
        waitForWatches();
        QElapsedTimer burst;
        burst.start();
        for (int i = 0; i < 100; ++i) {
            const QByteArray path = QFile::encodeName(tree.path(QStringLiteral("burst-%1.txt").arg(i)));
            ::close(::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        }
        // Read before the waits so that only file creation is timed. The division below drops
        // fractions: 150 ms allows 2 calls, 450 ms allows 4.
        const qint64 took = burst.elapsed();
        QTRY_VERIFY(calls->count >= 1);
        waitQuiet();
        // One call at once, then at most one per 0.2 s window: two for a burst inside one window.
        // A machine too busy to make the files within one window may see one more per window.
        const int allowed = 2 + int(took / InotifyHub::latency.count());
        QVERIFY2(calls->count <= allowed, qPrintable(QStringLiteral("%1 calls, burst took %2 ms").arg(calls->count).arg(took)));
        QVERIFY(!calls->onMainThread);
    }

    void changeFiveFoldersDownIsSeen()
    {
        PelkTest::TempTree tree;
        // The folders exist before start(), so the hub's first walk has to reach the deepest one
        // by itself.
        tree.makeDir(QStringLiteral("1/2/3/4/5"));
        auto calls = std::make_shared<Calls>();
        auto watcher = makeWatcher(tree.url(), calls);
        watcher->start();
        waitForWatches();
        tree.makeFile(QStringLiteral("1/2/3/4/5/deep.txt"), "x");
        QTRY_VERIFY(calls->count >= 1);
    }

    void nothingAfterStopOrDestruction()
    {
        PelkTest::TempTree tree;
        auto stoppedCalls = std::make_shared<Calls>();
        auto stopped = makeWatcher(tree.url(), stoppedCalls);
        auto destroyedCalls = std::make_shared<Calls>();
        auto destroyed = makeWatcher(tree.url(), destroyedCalls);
        stopped->start();
        destroyed->start();
        waitForWatches();

        // A change in flight while stopping: whatever was delivered before stop() returned is
        // all there will ever be.
        tree.makeFile(QStringLiteral("first.txt"), "x");
        stopped->stop();
        destroyed.reset();
        QVERIFY(!stopped->isRunning());
        // Read only after stop() and the destructor have returned. Either count may be zero or
        // more, depending on whether first.txt was reported in time; the test only requires that
        // it no longer grows.
        const int stoppedSoFar = stoppedCalls->count;
        const int destroyedSoFar = destroyedCalls->count;
        for (int i = 0; i < 20; ++i)
            tree.makeFile(QStringLiteral("after-%1.txt").arg(i), "x");
        waitQuiet();
        QCOMPARE(stoppedCalls->count.load(), stoppedSoFar);
        QCOMPARE(destroyedCalls->count.load(), destroyedSoFar);
        stopped->stop(); // safe when stopped
    }

    void restartWatchesAgain()
    {
        PelkTest::TempTree tree;
        auto calls = std::make_shared<Calls>();
        auto watcher = makeWatcher(tree.url(), calls);
        watcher->start();
        // Stops without waiting for the watches, so the second start may come while the first walk
        // is still under way.
        watcher->stop();
        watcher->start();
        waitForWatches();
        tree.makeFile(QStringLiteral("again.txt"), "x");
        QTRY_VERIFY(calls->count >= 1);
    }

    void unwatchableFoldersStayStopped()
    {
        PelkTest::TempTree tree;
        FilesystemWatcher missing(tree.url(QStringLiteral("absent")), [] {});
        missing.start();
        QVERIFY(!missing.isRunning());
        // The path is that of the existing temporary folder, so it is the scheme that makes this
        // one unwatchable, not a missing folder.
        FilesystemWatcher remote(QUrl(QStringLiteral("pelk-sftp://host") + tree.root()), [] {});
        remote.start();
        QVERIFY(!remote.isRunning());
    }
};

PELK_TEST_CLASS(FilesystemWatcherTest)
#include "FilesystemWatcherTest.moc"
