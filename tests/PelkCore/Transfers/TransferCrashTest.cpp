#include "CrashChild.h"
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Platform/PartialJournal.h"
#include "Transfers/TransferQueue.h"

#include "Platform/FileOps.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;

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

namespace {

// Every file of the paste stands whole at the target, and nothing half made is left. A job that
// had ended just before the kill, with the file not yet rewritten, finds its destination there
// and is skipped, as a paste skips what exists; a move's source goes with it, only one whose
// job was skipped stays.
void checkAllArrived(const QList<TransferJob> &done, const QMap<QString, QByteArray> &files, const TempTree &tree,
                     const QString &target, bool moved)
{
    QSet<QString> skipped;
    for (const TransferJob &job : done) {
        QVERIFY2(job.status.kind() == TransferStatus::Kind::completed || job.status.kind() == TransferStatus::Kind::skipped,
                 qPrintable(job.status.description()));
        if (job.status.kind() == TransferStatus::Kind::skipped)
            skipped.insert(job.destination.fileName());
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile copy(target + QLatin1Char('/') + it.key());
        QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(it.key()));
        QVERIFY2(copy.readAll() == it.value(), qPrintable(it.key()));
        if (moved)
            QCOMPARE(tree.exists(QStringLiteral("src/") + it.key()), skipped.contains(it.key()));
    }
    QCOMPARE(hiddenPartials(target), QStringList());
}

// The rows of killAndRestart's table: capped copies of a large file or a tree (killed early,
// half-way, near the end), or trees of small files copied uncapped by several threads.
void addKillRows(bool smallFiles)
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("otherVolume");
    QTest::addColumn<double>("fraction");
    for (double fraction : {0.1, 0.5, 0.95}) {
        const QByteArray at = QByteArray::number(int(fraction * 100)) + "%";
        if (!smallFiles) {
            QTest::newRow(QByteArray("large file, " + at).constData()) << QStringLiteral("file") << QStringLiteral("copy") << false << fraction;
            QTest::newRow(QByteArray("tree, " + at).constData()) << QStringLiteral("tree") << QStringLiteral("copy") << false << fraction;
            QTest::newRow(QByteArray("tree moved across volumes, " + at).constData()) << QStringLiteral("tree") << QStringLiteral("move") << true << fraction;
            continue;
        }
        // Too fast to be caught near the end (killedAtAnyMomentWithoutACap kills such copies
        // at scattered moments).
        if (fraction > 0.9)
            continue;
        QTest::newRow(QByteArray("small files, " + at).constData()) << QStringLiteral("small files") << QStringLiteral("copy") << false << fraction;
        QTest::newRow(QByteArray("small files moved across volumes, " + at).constData())
            << QStringLiteral("small files") << QStringLiteral("move") << true << fraction;
    }
}

// A single copy or move killed once its partial output holds `fraction` of its bytes: the
// destination is the old item or the complete new one, and the next start brings the job back
// and finishes it.
void killAndRestart(const QString &shape, const QString &mode, bool otherVolume, double fraction)
{
    TempTree tree;
    QTemporaryDir shm(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
    const QString targetRoot = otherVolume ? shm.path() : tree.path(QStringLiteral("dst"));
    QDir().mkpath(targetRoot);
    const bool smallFiles = shape == QLatin1String("small files");
    CrashFixture fixture{tree.path(QStringLiteral("Pelk/transfer_queue.json")), tree.path(QStringLiteral("src/item")),
                    targetRoot + QStringLiteral("/item"), mode, smallFiles ? 0 : 8000000};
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
        const int files = smallFiles ? 4000 : 150;
        const int fileSize = smallFiles ? 1000 : 100000;
        for (int i = 0; i < files; ++i) {
            tree.makeFile(QStringLiteral("src/item/d%1/f%2.bin").arg(i % (smallFiles ? 40 : 7)).arg(i), patternBytes(fileSize, i));
            size += fileSize;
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
    // The next start cleans up what the killed run left, and has the job back, waiting
    // for its start (a move whose source had gone was done).
    TransferQueue restarted(fixture.queueFile);
    const QList<TransferJob> back = blockingWait(restarted.jobs());
    QCOMPARE(hiddenPartials(targetRoot), QStringList());
    check();
    if (back.isEmpty()) {
        QCOMPARE(mode, QStringLiteral("move"));
        QCOMPARE(fingerprint(fixture.destination), newItem);
        return;
    }
    QCOMPARE(back.size(), 1);
    QVERIFY(back[0].restored);
    QCOMPARE(back[0].status.kind(), TransferStatus::Kind::queued);
    blockingWait(restarted.resume(back[0].id));
    QCOMPARE(waitForFinal(restarted, back[0].id).status.kind(), TransferStatus::Kind::completed);
    QCOMPARE(fingerprint(fixture.destination), newItem);
    QCOMPARE(fingerprint(fixture.source), mode == QLatin1String("move") ? QByteArray("missing") : newItem);
}

// One row of addKillRows' table, read from the running test function's data.
void killAndRestartRow()
{
    QFETCH(QString, shape);
    QFETCH(QString, mode);
    QFETCH(bool, otherVolume);
    QFETCH(double, fraction);
    killAndRestart(shape, mode, otherVolume, fraction);
}

} // namespace

// Each crash class takes well under a minute alone, so that a busy machine keeps it inside
// ctest's limit (the single transfers' table in one class took two minutes at a load of 20): the
// table is split by what its rows copy, and the pastes of many files are a class of their own.
class TransferCrashTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void killedTransfersLeaveTheOldOrTheCompleteNewItem_data() { addKillRows(false); }
    void killedTransfersLeaveTheOldOrTheCompleteNewItem() { killAndRestartRow(); }
};

class TransferSmallFilesCrashTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void killedTransfersLeaveTheOldOrTheCompleteNewItem_data() { addKillRows(true); }
    void killedTransfersLeaveTheOldOrTheCompleteNewItem() { killAndRestartRow(); }

    void killedAtAnyMomentWithoutACap_data()
    {
        QTest::addColumn<bool>("smallFiles");
        QTest::newRow("a file") << false;
        // Copied by several threads at once.
        QTest::newRow("a tree of small files") << true;
    }
    void killedAtAnyMomentWithoutACap()
    {
        // Without a cap the copy is fast; killing at scattered moments also lands in the final
        // rename and the removal of the replaced item.
        QFETCH(bool, smallFiles);
        TempTree tree;
        if (smallFiles) {
            for (int i = 0; i < 2000; ++i)
                tree.makeFile(QStringLiteral("src/item/d%1/f%2").arg(i % 20).arg(i), patternBytes(1 + i % 3000, i));
        } else {
            tree.makeFile(QStringLiteral("src/item"), patternBytes(8 << 20, 5));
        }
        const QByteArray newItem = fingerprint(tree.path(QStringLiteral("src/item")));
        for (int round = 0; round < 12; ++round) {
            const QString destination = tree.path(QStringLiteral("dst%1/item").arg(round));
            tree.makeFile(QStringLiteral("dst%1/item/old.txt").arg(round), "old");
            const QByteArray oldItem = fingerprint(destination);
            CrashFixture fixture{tree.path(QStringLiteral("Pelk/transfer_queue.json")), tree.path(QStringLiteral("src/item")),
                            destination, QStringLiteral("copy"), 0};
            // Each round starts from an empty queue: the job a kill left waits in the file, and
            // the next child would run it first.
            QFile::remove(fixture.queueFile);
            // The moment is left to chance on purpose; a failure names it.
            const int killAt = -(20 + QRandomGenerator::global()->bounded(smallFiles ? 800 : 180));
            const QByteArray when = QStringLiteral("round %1, killed after %2 ms").arg(round).arg(-killAt).toUtf8();
            runAndKill(fixture, killAt);
            TransferQueue restarted(fixture.queueFile);
            blockingWait(restarted.jobs());
            const QByteArray now = fingerprint(destination);
            QVERIFY2(now == oldItem || now == newItem, when.constData());
            const QStringList partials = hiddenPartials(QFileInfo(destination).path());
            QVERIFY2(partials.isEmpty(), QByteArray(when + ": " + partials.join(QLatin1Char(' ')).toUtf8()).constData());
        }
    }
};

class TransferPasteCrashTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A paste of 20 files (four copied at once) killed mid-way: after the restart every file
    // not yet complete has its job back, waiting for a start, and once resumed all 20 stand
    // complete and identical; nothing of the killed run is left.
    void aKillDuringACopyOfManyFilesLosesNoJob_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("otherVolume");
        QTest::addColumn<int>("doneBeforeKill");
        // Bytes under way in the copies running at the kill: with 2 MiB the four running
        // copies are half done, long enough ago begun for the file to say so (it is written at
        // most every 0.1 s); with 1 byte the kill comes as the first bytes land.
        QTest::addColumn<qint64>("underWay");
        QTest::newRow("copies, killed as the first bytes land") << QStringLiteral("batch-copy") << false << 0 << qint64(1);
        QTest::newRow("copies, killed in the first four") << QStringLiteral("batch-copy") << false << 0 << qint64(2 << 20);
        QTest::newRow("copies, killed half-way") << QStringLiteral("batch-copy") << false << 8 << qint64(2 << 20);
        QTest::newRow("moves across volumes, killed half-way") << QStringLiteral("batch-move") << true << 8 << qint64(2 << 20);
    }
    void aKillDuringACopyOfManyFilesLosesNoJob()
    {
        QFETCH(QString, mode);
        QFETCH(bool, otherVolume);
        QFETCH(int, doneBeforeKill);
        QFETCH(qint64, underWay);
        TempTree tree;
        QTemporaryDir shm(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        const QString target = (otherVolume ? shm.path() : tree.path()) + QStringLiteral("/dst");
        QDir().mkpath(target);
        QMap<QString, QByteArray> files;
        for (int i = 0; i < 20; ++i) {
            const QString name = QStringLiteral("f%1.bin").arg(i, 2, 10, QLatin1Char('0'));
            files.insert(name, patternBytes(1 << 20, i));
            tree.makeFile(QStringLiteral("src/") + name, files.value(name));
        }
        // Capped so the kill finds copies under way: about five seconds for the whole paste.
        const CrashFixture fixture{tree.path(QStringLiteral("Pelk/transfer_queue.json")), tree.path(QStringLiteral("src")), target, mode,
                                   4 << 20};
        const auto complete = [&] { return int(QDir(target).entryList(QDir::Files).size()); }; // hidden partials aside
        const bool killed = runAndKillWhen(
            fixture, [&] { return complete() >= doneBeforeKill && partialProgress(target) >= underWay; },
            QString::number(doneBeforeKill) + QStringLiteral(" files and a copy under way"));
        QVERIFY2(killed, "the child was never killed during its copies");
        QVERIFY(complete() < files.size());

        TransferQueue restarted(fixture.queueFile);
        const QList<TransferJob> back = blockingWait(restarted.jobs());
        QCOMPARE(hiddenPartials(target), QStringList());
        QSet<QString> waiting;
        for (const TransferJob &job : back) {
            QVERIFY(job.restored);
            QCOMPARE(job.status.kind(), TransferStatus::Kind::queued);
            waiting.insert(job.destination.fileName());
        }
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (!QFileInfo::exists(target + QLatin1Char('/') + it.key()))
                QVERIFY2(waiting.contains(it.key()), qPrintable(it.key() + QStringLiteral(" was lost")));
        }
        // The copies that were under way come back marked interrupted (the notice counts them).
        if (underWay > 1)
            QVERIFY(std::any_of(back.cbegin(), back.cend(), [](const TransferJob &job) { return job.interrupted; }));

        // Nothing starts by itself; the row's Resume (of any of them) starts the queue.
        QCOMPARE(blockingWait(restarted.isRunning()), false);
        blockingWait(restarted.resume(back.first().id));
        checkAllArrived(waitUntilAllFinal(restarted, 120000), files, tree, target, mode == QLatin1String("batch-move"));
        QCOMPARE(hiddenPartials(target), QStringList());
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

// Moves killed during the removal of their source: a class of its own, so that each crash class
// takes well under a minute on a busy machine.
class TransferRemovalCrashTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A move to another volume killed while it removes its source (after its first removal,
    // half-way, near the end): the copy stands complete, and the job the next start brings
    // back only finishes the removal, whatever its policy; nothing is copied again.
    void aMoveKilledWhileItRemovesItsSourceOnlyFinishesIt_data()
    {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<double>("fraction");
        for (const char *policy : {"replace", "keepBoth", "askEachTime"}) {
            QTest::addRow("%s, after the first removal", policy) << QString::fromLatin1(policy) << 0.0;
            QTest::addRow("%s, half-way", policy) << QString::fromLatin1(policy) << 0.5;
            QTest::addRow("%s, near the end", policy) << QString::fromLatin1(policy) << 0.9;
        }
    }
    void aMoveKilledWhileItRemovesItsSourceOnlyFinishesIt()
    {
        QFETCH(QString, policy);
        QFETCH(double, fraction);
        TempTree tree;
        QTemporaryDir shm(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        CrashFixture fixture{tree.path(QStringLiteral("Pelk/transfer_queue.json")), tree.path(QStringLiteral("src/item")),
                             shm.path() + QStringLiteral("/item"), QStringLiteral("move"), 0, policy};
        // Many small files, so the removal takes a while; the child ends itself at the count.
        constexpr int folders = 20;
        constexpr int filesEach = 100;
        fixture.killAfterRemovals = std::max(1, int(fraction * folders * (filesEach + 1)));
        const auto prepare = [&] {
            QFile::remove(fixture.queueFile);
            QDir(fixture.source).removeRecursively();
            QDir(fixture.destination).removeRecursively();
            for (int i = 0; i < folders * filesEach; ++i)
                tree.makeFile(QStringLiteral("src/item/d%1/f%2.bin").arg(i % folders).arg(i), patternBytes(1000 + i, i));
        };
        prepare();
        const QByteArray whole = fingerprint(fixture.source);

        // A slow machine may let the removal end before the count is acted on (the child ends
        // by itself, or its kill lands once the source is gone): the move is then complete, and
        // it is tried again.
        bool killed = false;
        for (int attempt = 0; attempt < 4 && !killed; ++attempt) {
            if (attempt > 0) {
                QCOMPARE(fingerprint(fixture.destination), whole);
                QVERIFY(!QFileInfo::exists(fixture.source));
                prepare();
            }
            SpawnedProcess child;
            QVERIFY(startCrashChild(child, fixture));
            QVERIFY(child.waitForExit(120000));
            killed = child.crashed() && QFileInfo::exists(fixture.source);
        }
        QVERIFY2(killed, "the child never ended during its removal");
        QCOMPARE(fingerprint(fixture.destination), whole);
        QVERIFY(QFileInfo::exists(fixture.source));

        TransferQueue restarted(fixture.queueFile);
        const QList<TransferJob> back = blockingWait(restarted.jobs());
        QCOMPARE(back.size(), 1);
        QCOMPARE(back[0].phase, TransferPhase::removingSource);
        blockingWait(restarted.resume(back[0].id));
        const TransferJob done = waitForFinal(restarted, back[0].id);
        QCOMPARE(done.status.description(), QStringLiteral("completed"));
        QCOMPARE(done.destination, back[0].destination);
        QCOMPARE(fingerprint(fixture.destination), whole);
        QCOMPARE(fingerprint(fixture.source), QByteArray("missing"));
        QCOMPARE(QDir(shm.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("item")});
    }
};

PELK_TEST_CLASS(TransferCrashTest)
PELK_TEST_CLASS(TransferSmallFilesCrashTest)
PELK_TEST_CLASS(TransferPasteCrashTest)
PELK_TEST_CLASS(TransferRemovalCrashTest)
#include "TransferCrashTest.moc"
