#include "CrashChild.h"
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Transfers/TransferQueue.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

constexpr int folders = 10;
constexpr int filesEach = 50;

void makeSource(TempTree &tree)
{
    for (int i = 0; i < folders * filesEach; ++i)
        tree.makeFile(QStringLiteral("src/item/d%1/f%2.bin").arg(i % folders).arg(i), patternBytes(1000 + i, i));
}

// The files below root, as paths relative to it, sorted.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Runs the child until it ends itself; true when it was killed (not when its run ended first).
bool runUntilItEndsItself(const CrashFixture &fixture)
{
    SpawnedProcess child;
    if (!startCrashChild(child, fixture) || !child.waitForExit(120000))
        return false;
    return child.crashed();
}

} // namespace

// Moves across volumes taken up after the process ended at a moment of their own (the child
// kills itself there): what the run had not yet removed is removed only where it is still what
// the copy read, and a copy committed just before the end is known as the move's own.
class TransferMoveResumeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Killed half-way through the removal of its source; three of the files left are changed
    // before Resume (their size kept). Resume removes the rest and leaves those three, which the
    // copy holds in the versions read.
    void itemsChangedBeforeResumeStay_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("rewritten, time put back") << QStringLiteral("rewritten, time put back");
        QTest::newRow("saved anew by an editor") << QStringLiteral("saved anew");
    }
    void itemsChangedBeforeResumeStay()
    {
        QFETCH(QString, how);
        TempTree tree;
        QTemporaryDir shm(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        CrashFixture fixture{tree.path(QStringLiteral("Pelk/transfer_queue.json")), tree.path(QStringLiteral("src/item")),
                             shm.path() + QStringLiteral("/item"), QStringLiteral("move"), 0, QStringLiteral("askEachTime")};
        fixture.killAfterRemovals = folders * filesEach / 2;
        makeSource(tree);
        const QByteArray whole = fingerprint(fixture.source);
        // A slow machine may let the removal end before the count is acted on; then again.
        bool killed = false;
        for (int attempt = 0; attempt < 4 && !killed; ++attempt) {
            if (attempt > 0) {
                QFile::remove(fixture.queueFile);
                QDir(fixture.destination).removeRecursively();
                makeSource(tree);
            }
            killed = runUntilItEndsItself(fixture);
        }
        QVERIFY2(killed, "the child never ended during its removal");
        const QStringList left = filesBelow(fixture.source);
        QVERIFY(left.size() >= 3);
        const QStringList changed = left.mid(0, 3);
        QMap<QString, QByteArray> now;
        for (const QString &file : changed) {
            QVERIFY(changeKeepingSize(fixture.source + QLatin1Char('/') + file, how));
            now.insert(file, readFile(fixture.source + QLatin1Char('/') + file));
        }

        TransferQueue restarted(fixture.queueFile);
        const QList<TransferJob> back = blockingWait(restarted.jobs());
        QCOMPARE(back.size(), 1);
        QCOMPARE(back[0].phase, TransferPhase::removingSource);
        blockingWait(restarted.resume(back[0].id));
        const TransferJob done = waitForFinal(restarted, back[0].id);
        QCOMPARE(done.status.description(), QStringLiteral("failed(changedAfterCopy)"));
        QCOMPARE(done.status.error()->keptItems(), changed);
        QCOMPARE(filesBelow(fixture.source), changed);
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            QCOMPARE(readFile(fixture.source + QLatin1Char('/') + it.key()), it.value());
        QCOMPARE(fingerprint(fixture.destination), whole);
        // The record of what the copy read went with the job.
        QCOMPARE(QDir(tree.path(QStringLiteral("Pelk/transfer_moves"))).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Killed as its copy took the destination's name, before its phase was noted: Resume knows
    // the copy for its own, whatever the policy, and only removes the source. Nothing is copied
    // again, no second copy is made beside it, and the job is no conflict.
    void aMoveKilledAtItsCommitFinishesWithItsOwnCopy_data()
    {
        QTest::addColumn<QString>("policy");
        for (const char *policy : {"askEachTime", "keepBoth", "replace"})
            QTest::newRow(policy) << QString::fromLatin1(policy);
    }
    void aMoveKilledAtItsCommitFinishesWithItsOwnCopy()
    {
        QFETCH(QString, policy);
        TempTree tree;
        QTemporaryDir shm(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        CrashFixture fixture{tree.path(QStringLiteral("Pelk/transfer_queue.json")), tree.path(QStringLiteral("src/item")),
                             shm.path() + QStringLiteral("/item"), QStringLiteral("move"), 0, policy};
        fixture.killOnCommit = true;
        makeSource(tree);
        const QByteArray whole = fingerprint(fixture.source);
        // A run that noted its phase before the end came is taken up from there, not from the
        // moment wanted: then again.
        QList<TransferJob> back;
        for (int attempt = 0; attempt < 4; ++attempt) {
            // A run that got past its phase may have removed part of the source already.
            if (attempt > 0) {
                QDir(fixture.source).removeRecursively();
                makeSource(tree);
            }
            QFile::remove(fixture.queueFile);
            QDir(tree.path(QStringLiteral("Pelk/transfer_moves"))).removeRecursively();
            QDir(fixture.destination).removeRecursively();
            QVERIFY2(runUntilItEndsItself(fixture), "the child did not end at its commit");
            TransferQueue look(fixture.queueFile);
            back = blockingWait(look.jobs());
            QCOMPARE(back.size(), 1);
            if (back[0].phase == TransferPhase::copying)
                break;
        }
        QCOMPARE(back[0].phase, TransferPhase::copying);
        QCOMPARE(fingerprint(fixture.destination), whole);
        QCOMPARE(fingerprint(fixture.source), whole);
        const ino_t copy = inodeOf(fixture.destination);

        TransferQueue restarted(fixture.queueFile);
        blockingWait(restarted.resume(back[0].id));
        const TransferJob done = waitForFinal(restarted, back[0].id);
        QCOMPARE(done.status.description(), QStringLiteral("completed"));
        QCOMPARE(done.destination, back[0].destination);
        QCOMPARE(inodeOf(fixture.destination), copy);
        QCOMPARE(fingerprint(fixture.destination), whole);
        QCOMPARE(fingerprint(fixture.source), QByteArray("missing"));
        QCOMPARE(QDir(shm.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("item")});
    }
};

PELK_TEST_CLASS(TransferMoveResumeTest)
#include "TransferMoveResumeTest.moc"
