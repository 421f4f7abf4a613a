#include "CrashChild.h"
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Transfers/PartialJournal.h"
#include "Transfers/TransferQueue.h"

#include "Platform/FileOps.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;

// The child side: this same test program, started with --class TransferCrashChild and the job
// in its environment, runs one transfer through a queue with a file, until the parent kills it;
// or holds a journaled partial item as a run in progress does.
class TransferCrashChild : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void run()
    {
        const QString queueFile = qEnvironmentVariable("PELK_CRASH_QUEUE_FILE");
        if (queueFile.isEmpty())
            QSKIP("started only by TransferCrashTest");
        const QString source = qEnvironmentVariable("PELK_CRASH_SOURCE");
        const QString destination = qEnvironmentVariable("PELK_CRASH_DESTINATION");
        if (qEnvironmentVariable("PELK_CRASH_MODE") == QLatin1String("aside")) {
            // The moment of a replace without an atomic exchange, between setting the old item
            // aside and moving the new one in.
            auto journal = std::make_shared<PartialJournal>(QFileInfo(queueFile).path() + QStringLiteral("/transfer_partials"));
            auto *aside = new PartialJournal::Item(journal, FileOps::temporarySiblingPath(destination), destination);
            FileOps::renameNoReplace(destination, aside->path());
            ::_exit(0);
        }
        if (qEnvironmentVariable("PELK_CRASH_MODE") == QLatin1String("hold"))
            hold(queueFile, destination);
        TransferQueue queue(queueFile);
        blockingWait(queue.setBandwidthLimit(qEnvironmentVariableIntValue("PELK_CRASH_LIMIT")));
        const auto kind = qEnvironmentVariable("PELK_CRASH_MODE") == QLatin1String("move") ? TransferKind::move : TransferKind::copy;
        const auto job = TransferJob::make(kind, QUrl::fromLocalFile(source), QUrl::fromLocalFile(destination), ConflictPolicy::replace);
        runJob(queue, job);
        ::_exit(0);
    }

private:
    // A transfer's work in progress, noted in the journal as a run notes it, held until the
    // parent ends this process: says "ready" once the partial item stands.
    [[noreturn]] static void hold(const QString &queueFile, const QString &destination)
    {
        auto journal = std::make_shared<PartialJournal>(QFileInfo(queueFile).path() + QStringLiteral("/transfer_partials"));
        auto *item = new PartialJournal::Item(journal, FileOps::temporarySiblingPath(destination));
        QFile partial(item->path());
        if (!partial.open(QIODevice::WriteOnly) || partial.write("work in progress") < 0)
            ::_exit(3);
        partial.close();
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
};
static PelkTest::Registrar s_crashChild("TransferCrashChild", [] { return std::unique_ptr<QObject>(new TransferCrashChild); });

namespace {

// Starts the child and kills it once reached() holds, checked every millisecond or so. True
// when it was killed while running.
bool runAndKillWhen(const CrashFixture &fixture, const std::function<bool()> &reachedNow, const QString &waitingFor)
{
    PelkTest::SpawnedProcess child;
    if (!startCrashChild(child, fixture))
        return false;
    const QString folder = QFileInfo(fixture.destination).path();
    QElapsedTimer timer;
    timer.start();
    bool reached = false;
    while (!child.waitForExit(1) && timer.elapsed() < 120000) {
        reached = reachedNow();
        if (reached)
            break;
    }
    const bool running = child.isRunning();
    if (!running)
        qWarning("the child ended by itself after %lld ms (exit status %d, %s), %lld bytes copied", qint64(timer.elapsed()),
                 child.exitCode(), child.crashed() ? "crashed" : "normal exit", partialProgress(folder));
    else if (!reached)
        qWarning("the child was still short of %s after %lld ms", qPrintable(waitingFor), qint64(timer.elapsed()));
    // The pid is only ever the child's own: it is reaped after the kill.
    if (running)
        child.kill();
    child.waitForExit(30000);
    return reached && running;
}

// Kills the child once its partial output holds at least killAt bytes (or, with killAt below
// zero, after -killAt milliseconds).
bool runAndKill(const CrashFixture &fixture, qint64 killAt)
{
    const QString folder = QFileInfo(fixture.destination).path();
    QElapsedTimer timer;
    timer.start();
    return runAndKillWhen(fixture, [&] { return killAt < 0 ? timer.elapsed() >= -killAt : partialProgress(folder) >= killAt; },
                          QString::number(killAt) + QStringLiteral(" bytes"));
}

} // namespace

class TransferCrashTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void killedTransfersLeaveTheOldOrTheCompleteNewItem_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("otherVolume");
        QTest::addColumn<double>("fraction");
        for (double fraction : {0.1, 0.5, 0.95}) {
            const QByteArray at = QByteArray::number(int(fraction * 100)) + "%";
            QTest::newRow(QByteArray("large file, " + at).constData()) << QStringLiteral("file") << QStringLiteral("copy") << false << fraction;
            QTest::newRow(QByteArray("tree, " + at).constData()) << QStringLiteral("tree") << QStringLiteral("copy") << false << fraction;
            QTest::newRow(QByteArray("tree moved across volumes, " + at).constData()) << QStringLiteral("tree") << QStringLiteral("move") << true << fraction;
        }
    }
    void killedTransfersLeaveTheOldOrTheCompleteNewItem()
    {
        QFETCH(QString, shape);
        QFETCH(QString, mode);
        QFETCH(bool, otherVolume);
        QFETCH(double, fraction);
        TempTree tree;
        QTemporaryDir shm(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        const QString targetRoot = otherVolume ? shm.path() : tree.path(QStringLiteral("dst"));
        QDir().mkpath(targetRoot);
        CrashFixture fixture{tree.path(QStringLiteral("Pelk/transfer_queue.json")), tree.path(QStringLiteral("src/item")),
                        targetRoot + QStringLiteral("/item"), mode, 8000000};
        qint64 size = 0;
        // The source and the old destination, made again for each attempt.
        auto prepare = [&] {
            QDir(tree.path(QStringLiteral("src"))).removeRecursively();
            QFile::remove(fixture.queueFile);
            QFile::remove(fixture.destination);
            QDir(fixture.destination).removeRecursively();
            size = 0;
            if (shape == QLatin1String("file")) {
                size = 24 << 20;
                tree.makeFile(QStringLiteral("src/item"), patternBytes(size, 3));
                QFile old(fixture.destination);
                QVERIFY(old.open(QIODevice::WriteOnly));
                old.write(patternBytes(5 << 20, 4));
                return;
            }
            for (int i = 0; i < 150; ++i) {
                tree.makeFile(QStringLiteral("src/item/d%1/f%2.bin").arg(i % 7).arg(i), patternBytes(100000, i));
                size += 100000;
            }
            for (int i = 0; i < 20; ++i) {
                QDir().mkpath(fixture.destination + QStringLiteral("/old%1").arg(i % 3));
                QFile old(fixture.destination + QStringLiteral("/old%1/o%2").arg(i % 3).arg(i));
                QVERIFY(old.open(QIODevice::WriteOnly));
                old.write(patternBytes(3000, 100 + i));
            }
        };
        prepare();
        const QByteArray newItem = fingerprint(fixture.source);
        const QByteArray oldItem = fingerprint(fixture.destination);

        // Near the end the moment to kill is short, and a slow machine can miss it: a child
        // that finished by itself must have left the complete new item, and the run is tried
        // again. Only a child never caught mid-copy fails the test.
        bool killed = false;
        for (int attempt = 0; attempt < 4 && !killed; ++attempt) {
            if (attempt > 0) {
                QCOMPARE(fingerprint(fixture.destination), newItem);
                prepare();
            }
            killed = runAndKill(fixture, qint64(double(size) * fraction));
        }
        QVERIFY2(killed, "the child was never killed during its copy");

        auto check = [&] {
            const QByteArray now = fingerprint(fixture.destination);
            QVERIFY2(now == oldItem || now == newItem, "the destination is neither the old item nor the complete new one");
            if (mode == QLatin1String("move")) {
                // The source goes only after the complete copy stands under its name.
                const QByteArray source = fingerprint(fixture.source);
                QVERIFY(source == newItem || (now == newItem));
            } else {
                QCOMPARE(fingerprint(fixture.source), newItem);
            }
        };
        check();
        // The next start cleans up what the killed run left.
        TransferQueue restarted(fixture.queueFile);
        QCOMPARE(blockingWait(restarted.jobs()).size(), 0);
        QCOMPARE(hiddenPartials(targetRoot), QStringList());
        check();
    }

    void killedAtAnyMomentWithoutACap()
    {
        // Without a cap the copy is fast; killing at scattered moments also lands in the final
        // rename and the removal of the replaced item.
        TempTree tree;
        tree.makeFile(QStringLiteral("src/item"), patternBytes(8 << 20, 5));
        const QByteArray newItem = fingerprint(tree.path(QStringLiteral("src/item")));
        for (int round = 0; round < 12; ++round) {
            const QString destination = tree.path(QStringLiteral("dst%1/item").arg(round));
            tree.makeFile(QStringLiteral("dst%1/item/old.txt").arg(round), "old");
            const QByteArray oldItem = fingerprint(destination);
            CrashFixture fixture{tree.path(QStringLiteral("Pelk/transfer_queue.json")), tree.path(QStringLiteral("src/item")),
                            destination, QStringLiteral("copy"), 0};
            runAndKill(fixture, -(20 + QRandomGenerator::global()->bounded(180)));
            TransferQueue restarted(fixture.queueFile);
            blockingWait(restarted.jobs());
            const QByteArray now = fingerprint(destination);
            QVERIFY(now == oldItem || now == newItem);
            QCOMPARE(hiddenPartials(QFileInfo(destination).path()), QStringList());
        }
    }

    void anItemSetAsideComesBackAfterACrash()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("dst/item/keep.txt"), "precious");
        CrashFixture fixture{tree.path(QStringLiteral("Pelk/transfer_queue.json")), tree.path(QStringLiteral("unused")),
                        tree.path(QStringLiteral("dst/item")), QStringLiteral("aside"), 0};
        runAndKill(fixture, -60000);
        QVERIFY(!tree.exists(QStringLiteral("dst/item")));
        QCOMPARE(hiddenPartials(tree.path(QStringLiteral("dst"))).size(), 1);
        TransferQueue restarted(fixture.queueFile);
        blockingWait(restarted.jobs());
        QCOMPARE(tree.read(QStringLiteral("dst/item/keep.txt")), QByteArray("precious"));
        QCOMPARE(hiddenPartials(tree.path(QStringLiteral("dst"))), QStringList());
    }
};

PELK_TEST_CLASS(TransferCrashTest)
#include "TransferCrashTest.moc"
