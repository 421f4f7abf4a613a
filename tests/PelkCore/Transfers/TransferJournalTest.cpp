#include "CrashChild.h"
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Archives/ArchiveService.h"
#include "Transfers/PartialJournal.h"
#include "Transfers/TransferQueue.h"

#include "Platform/FileOps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QScopeGuard>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

// Made as a run makes them, then left as a killed process leaves them: nothing that would settle
// them ever runs. Kept reachable in a plain array, which no exit-time destructor empties, so the
// leak checker does not count them (volatile, so the stores are not dropped as never read).
void abandon(PartialJournal::Item *item)
{
    [[maybe_unused]] static void *volatile leftByKilledRuns[16];
    static int count = 0;
    leftByKilledRuns[count++ % 16] = item;
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

// The state letter of /proc/PID/stat ('T' once stopped), or 0 when it can't be read.
char stateOf(pid_t pid)
{
    const QByteArray text = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() ? text.at(close + 2) : 0;
}

// Stops the process (every thread of it) and waits until it stands still.
bool stop(pid_t pid)
{
    if (::kill(pid, SIGSTOP) != 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    while (stateOf(pid) != 'T') {
        if (timer.elapsed() > 30000)
            return false;
        QThread::usleep(100);
    }
    return true;
}

void makeOld(const QString &path)
{
    const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

} // namespace

// Several processes of one user share the journals (another login, another display,
// pelk-bench): a start settles only what processes that are gone left, never the work in
// progress of one that runs; a process id given to a later process is not its owner's.
class TransferJournalTest : public QObject
{
    Q_OBJECT

    TempTree *m_tree = nullptr;

    QString journal() const { return m_tree->path(QStringLiteral("Pelk/transfer_partials")); }
    QStringList entries() const { return QDir(journal()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    // What a second process does as it starts: its queue (or archive service) settles the
    // journal before its first operation.
    void recoverAsAnotherStart(const QString &recoverer)
    {
        if (recoverer == QLatin1String("archives")) {
            m_tree->makeFile(QStringLiteral("in.tar"), QByteArray(1024, 0));
            ArchiveService next(journal());
            blockingWait(next.listEntries(m_tree->url(QStringLiteral("in.tar"))));
            return;
        }
        TransferQueue next(m_tree->path(QStringLiteral("Pelk/other_queue.json")));
        blockingWait(next.jobs());
    }

    // A partial item noted in the journal under the given owner, in this process.
    void leavePartial(const PartialJournal::Owner &owner, const QString &destination)
    {
        auto noted = std::make_shared<PartialJournal>(journal(), owner);
        auto *item = new PartialJournal::Item(noted, FileOps::temporarySiblingPath(destination));
        writeFile(item->path(), "left behind");
        abandon(item);
    }

    // Leaves the row's work in progress noted in the journal: a child that copies, or holds a
    // partial item (killed at once for "killed"), or an entry made here for an owner of
    // another kind.
    void leaveWork(const QString &owner, SpawnedProcess &child, const CrashFixture &fixture)
    {
        const QString &destination = fixture.destination;
        if (owner == QLatin1String("copying")) {
            QVERIFY(startCrashChild(child, fixture));
            QElapsedTimer timer;
            timer.start();
            while (partialProgress(m_tree->path(QStringLiteral("dst"))) == 0 && child.isRunning() && timer.elapsed() < 60000)
                child.waitForExit(1);
            QVERIFY2(partialProgress(m_tree->path(QStringLiteral("dst"))) > 0, "the child's copy never began");
        } else if (owner == QLatin1String("holding") || owner == QLatin1String("killed")) {
            QVERIFY(startCrashChild(child, fixture));
            // Past the test runner's own lines.
            QByteArray line;
            do
                line = child.readLine(60000);
            while (!line.isEmpty() && line != "ready");
            QCOMPARE(line, QByteArray("ready"));
            if (owner == QLatin1String("killed")) {
                child.kill();
                QVERIFY(child.waitForExit(30000));
            }
        } else if (owner == QLatin1String("unnamed")) {
            // As entries were written before they named their process: the path, where to put
            // it back, nothing more.
            const QString partial = FileOps::temporarySiblingPath(destination);
            writeFile(partial, "left behind");
            QDir().mkpath(journal());
            writeFile(journal() + QLatin1Char('/') + QFileInfo(partial).fileName(), QFile::encodeName(partial) + QByteArray(1, '\0') + QByteArray(1, '\0'));
        } else {
            PartialJournal::Owner other = PartialJournal::Owner::thisProcess();
            if (owner == QLatin1String("reused id"))
                other.startTime += 1;
            else
                other.bootId = "00000000-0000-4000-8000-000000000000";
            leavePartial(other, destination);
        }
    }

private Q_SLOTS:
    void recoveryTakesOnlyWhatEndedProcessesLeft_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("recoverer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("a copy a live process makes") << QStringLiteral("copying") << QStringLiteral("queue") << true;
        QTest::newRow("a live process's partial, the queue starting") << QStringLiteral("holding") << QStringLiteral("queue") << true;
        QTest::newRow("a live process's partial, the archives starting") << QStringLiteral("holding") << QStringLiteral("archives") << true;
        QTest::newRow("a killed process's partial") << QStringLiteral("killed") << QStringLiteral("queue") << false;
        QTest::newRow("an id that now names another process") << QStringLiteral("reused id") << QStringLiteral("queue") << false;
        QTest::newRow("a process of an earlier boot") << QStringLiteral("earlier boot") << QStringLiteral("queue") << false;
        QTest::newRow("an entry naming no process (older Pelk)") << QStringLiteral("unnamed") << QStringLiteral("archives") << false;
    }
    void recoveryTakesOnlyWhatEndedProcessesLeft()
    {
        QFETCH(QString, owner);
        QFETCH(QString, recoverer);
        QFETCH(bool, kept);
        TempTree tree;
        m_tree = &tree;
        const QString destination = tree.path(QStringLiteral("dst/item"));
        tree.makeDir(QStringLiteral("dst"));
        const QByteArray payload = patternBytes(24 << 20, 9);
        const CrashFixture fixture{tree.path(QStringLiteral("Pelk/transfer_queue.json")), tree.makeFile(QStringLiteral("src.bin"), payload),
                                   destination, owner == QLatin1String("copying") ? QStringLiteral("copy") : QStringLiteral("hold"),
                                   8000000};
        SpawnedProcess child; // ended and reaped on every way out
        leaveWork(owner, child, fixture);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(hiddenPartials(tree.path(QStringLiteral("dst"))).size(), 1);
        QCOMPARE(entries().size(), 1);

        recoverAsAnotherStart(recoverer);
        if (owner == QLatin1String("copying")) {
            // The first process finishes its copy, whole.
            QVERIFY(child.waitForExit(120000));
            QVERIFY2(tree.read(QStringLiteral("dst/item")) == payload, "the first process's copy was broken off");
            QCOMPARE(hiddenPartials(tree.path(QStringLiteral("dst"))), QStringList());
            QCOMPARE(entries(), QStringList());
            return;
        }
        QCOMPARE(hiddenPartials(tree.path(QStringLiteral("dst"))).size(), kept ? 1 : 0);
        if (!kept) {
            QCOMPARE(entries(), QStringList());
            return;
        }
        // Once its process is gone, the next start takes what it left.
        QCOMPARE(entries().size(), 1);
        child.kill();
        QVERIFY(child.waitForExit(30000));
        recoverAsAnotherStart(QStringLiteral("queue"));
        QCOMPARE(hiddenPartials(tree.path(QStringLiteral("dst"))), QStringList());
        QCOMPARE(entries(), QStringList());
    }

    // Another process's start settles the journal while this one notes, makes and settles
    // partial items one after another. Stopped at any moment, however many times, the writer
    // keeps every entry it noted (one read half written is never taken for one that names
    // nothing), and so never leaves a partial item hidden for good should it die then.
    void entriesBeingWrittenAreNeverTaken()
    {
        TempTree tree;
        m_tree = &tree;
        tree.makeDir(QStringLiteral("dst"));
        const CrashFixture fixture{tree.path(QStringLiteral("Pelk/transfer_queue.json")), QString(), tree.path(QStringLiteral("dst/item")),
                                   QStringLiteral("churn")};
        SpawnedProcess child;
        QVERIFY(startCrashChild(child, fixture));
        // A failed check leaves it going again, so that it ends at once.
        const auto resume = qScopeGuard([&] { ::kill(child.pid(), SIGCONT); });
        PartialJournal another(journal());
        for (int round = 0; round < 2000 && child.isRunning(); ++round) {
            QVERIFY(stop(child.pid()));
            another.recover();
            // What stands now was noted before it was made.
            const QStringList noted = entries();
            for (const QString &partial : hiddenPartials(tree.path(QStringLiteral("dst"))))
                QVERIFY2(noted.contains(partial), qPrintable(partial + QStringLiteral(" has no entry")));
            ::kill(child.pid(), SIGCONT);
            // The next stop finds the writer elsewhere in its work.
            QElapsedTimer moved;
            moved.start();
            while (entries() == noted && child.isRunning() && moved.elapsed() < 30000)
                QThread::yieldCurrentThread();
        }
        QVERIFY2(child.isRunning(), "the writer found an entry of its own taken");
        child.kill();
        QVERIFY(child.waitForExit(30000));
        // Once it has ended, the next start takes everything it left.
        another.recover();
        QCOMPARE(hiddenPartials(tree.path(QStringLiteral("dst"))), QStringList());
        QCOMPARE(entries(), QStringList());
    }

    // Entries still being written (under their writer's name) are left while their writer
    // runs and go once it has ended; an older Pelk wrote its entries under their final names,
    // so one found empty may still be in its writer's hands and goes only once it is old.
    void unfinishedEntriesGoOnlyOnceTheirWriterCannotBeAtWork()
    {
        TempTree tree;
        m_tree = &tree;
        tree.makeDir(QStringLiteral("Pelk/transfer_partials"));
        const PartialJournal::Owner self = PartialJournal::Owner::thisProcess();
        const QString live = QStringLiteral(".writing.%1.%2.%3..pelk-partial-A").arg(QString::fromLatin1(self.bootId)).arg(self.pid).arg(self.startTime);
        const QString ended = QStringLiteral(".writing.%1.%2.%3..pelk-partial-B").arg(QString::fromLatin1(self.bootId)).arg(self.pid).arg(self.startTime + 1);
        for (const QString &name : {live, ended, QStringLiteral(".pelk-partial-C"), QStringLiteral(".pelk-partial-D")})
            writeFile(journal() + QLatin1Char('/') + name, {});
        makeOld(journal() + QStringLiteral("/.pelk-partial-D"));
        recoverAsAnotherStart(QStringLiteral("queue"));
        QCOMPARE(entries(), (QStringList{QStringLiteral(".pelk-partial-C"), live}));
    }

    // pelk-bench's copies note their partial items in the application's journal: one killed
    // half-way leaves nothing for good, whether the application or the next copy starts next.
    void aKilledJournaledCopyLeavesNothing_data()
    {
        QTest::addColumn<QString>("recoverer");
        QTest::newRow("the application starts") << QStringLiteral("queue");
        QTest::newRow("the next copy starts") << QStringLiteral("journaled");
    }
    void aKilledJournaledCopyLeavesNothing()
    {
        QFETCH(QString, recoverer);
        TempTree tree;
        m_tree = &tree;
        tree.makeDir(QStringLiteral("dst"));
        const QString queueFile = tree.path(QStringLiteral("Pelk/transfer_queue.json"));
        const CrashFixture fixture{queueFile, tree.makeFile(QStringLiteral("src.bin"), patternBytes(24 << 20, 9)),
                                   tree.path(QStringLiteral("dst/item")), QStringLiteral("journaled-copy"), 8000000};
        SpawnedProcess child;
        leaveWork(QStringLiteral("copying"), child, fixture);
        if (QTest::currentTestFailed())
            return;
        child.kill();
        QVERIFY(child.waitForExit(30000));
        QCOMPARE(hiddenPartials(tree.path(QStringLiteral("dst"))).size(), 1);
        QCOMPARE(entries().size(), 1);
        if (recoverer == QLatin1String("queue")) {
            TransferQueue next(queueFile);
            blockingWait(next.jobs());
        } else {
            TransferQueue next(TransferQueue::Journal{TransferQueue::journalFolder(queueFile)});
            blockingWait(next.jobs());
        }
        QCOMPARE(hiddenPartials(tree.path(QStringLiteral("dst"))), QStringList());
        QCOMPARE(entries(), QStringList());
        QVERIFY(!QFileInfo::exists(queueFile) || readFile(queueFile) == "[]");
    }
};

PELK_TEST_CLASS(TransferJournalTest)
#include "TransferJournalTest.moc"
