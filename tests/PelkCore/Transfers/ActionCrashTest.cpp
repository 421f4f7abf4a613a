#include "CrashChild.h"
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Platform/FileOps.h"
#include "Platform/PartialJournal.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

QStringList hiddenNames(const QString &folder, const QString &prefix)
{
    return QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

// The entries of the journals main settles at start: the files' and the archive service's.
// A child's own settings, written through a partial in its run's folder when it was killed,
// are left out: the next run beside it removes that folder before it settles the journal,
// which then keeps the entry as one whose folder can't be reached (a volume unmounted).
QStringList journalEntries(const TempTree &tree)
{
    const QByteArray childRuns = QFile::encodeName(QDir::tempPath() + QStringLiteral("/pelk-run-"));
    QStringList entries;
    for (const QString &folder : {QStringLiteral("Pelk/file_partials"), QStringLiteral("Pelk/archive_partials")}) {
        for (const QString &name : QDir(tree.path(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            QFile entry(tree.path(folder) + QLatin1Char('/') + name);
            if (!entry.open(QIODevice::ReadOnly) || !entry.readAll().startsWith(childRuns))
                entries << name;
        }
    }
    return entries;
}

// The application's next start, as a process of its own whose data folder is the fixture's:
// it sweeps what ended runs left (LeftoverSweep) and ends.
void startAgain(const TempTree &tree)
{
    const CrashFixture fixture{tree.path(QStringLiteral("Pelk/transfer_queue.json")), {}, {}, QStringLiteral("start")};
    SpawnedProcess next;
    QVERIFY(startCrashChild(next, fixture));
    QVERIFY(next.waitForExit(120000));
    QVERIFY(!next.crashed());
}

} // namespace

// Copies, moves, writes and renames that do not go through the queue (Duplicate, New Folder
// with Selection across volumes, New from Template, a new archive, Bulk Rename), killed
// half-way: whatever they left under a hidden name is noted, and the next start removes it
// (or, for a renamed item, puts it where it belongs), never a finished item nor what a process
// still running is building beside it. Nothing stays hidden for good.
class ActionCrashTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aKilledCopyOutsideTheQueueLeavesNothingHidden_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("folder");
        QTest::newRow("Duplicate of a file") << QStringLiteral("duplicate") << false;
        QTest::newRow("Duplicate of a folder") << QStringLiteral("duplicate") << true;
        QTest::newRow("New Folder with Selection, a file from another volume") << QStringLiteral("new-folder") << false;
        QTest::newRow("New Folder with Selection, a folder from another volume") << QStringLiteral("new-folder") << true;
        QTest::newRow("New from Template") << QStringLiteral("template") << false;
        QTest::newRow("a new archive of a file") << QStringLiteral("archive") << false;
        QTest::newRow("a new archive of a folder") << QStringLiteral("archive") << true;
    }
    void aKilledCopyOutsideTheQueueLeavesNothingHidden()
    {
        QFETCH(QString, mode);
        QFETCH(bool, folder);
        TempTree tree;
        QTemporaryDir shm(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        const bool moves = mode == QLatin1String("new-folder");
        const QString source = tree.path(QStringLiteral("src/item"));
        // Where the finished item would stand, and the folder its hidden partial is built in.
        const QString made = mode == QLatin1String("duplicate") ? tree.path(QStringLiteral("src/item copy"))
            : moves                              ? shm.path() + QStringLiteral("/Bundle/item")
            : mode == QLatin1String("archive")   ? tree.path(QStringLiteral("dst/item.tar"))
                                                 : tree.path(QStringLiteral("dst/notes.txt"));
        const QString building = QFileInfo(made).path();
        const QString destination = moves ? building : made;
        QDir().mkpath(tree.path(QStringLiteral("dst")));
        qint64 size = 0;
        const auto prepare = [&] {
            QFile::remove(made);
            QDir(made).removeRecursively();
            QDir(shm.path() + QStringLiteral("/Bundle")).removeRecursively();
            QDir(source).removeRecursively();
            QFile::remove(source);
            size = 0;
            if (!folder) {
                size = 48 << 20;
                tree.makeFile(QStringLiteral("src/item"), mode == QLatin1String("template") ? QByteArray(size, 'x') : patternBytes(size, 3));
                return;
            }
            for (int i = 0; i < 200; ++i) {
                tree.makeFile(QStringLiteral("src/item/d%1/f%2.bin").arg(i % 7).arg(i), patternBytes(100000, i));
                size += 100000;
            }
        };
        prepare();
        const QByteArray whole = fingerprint(source);
        // Beside the action's output: a finished item, and a partial this process (still
        // running) is building and has noted in the same journal.
        const QString beside = QFileInfo(destination).path();
        const QString finished = beside + QStringLiteral("/finished.txt");
        writeFile(finished, "finished");
        PartialJournal::Item live(std::make_shared<PartialJournal>(tree.path(QStringLiteral("Pelk/file_partials"))),
                                  FileOps::temporarySiblingPath(beside + QStringLiteral("/live.txt")));
        writeFile(live.path(), "in progress");
        const QString liveEntry = QFileInfo(live.path()).fileName();
        const auto strayPartials = [&] {
            QStringList names = hiddenNames(building, QStringLiteral(".pelk-partial-"));
            names.removeAll(liveEntry);
            return names;
        };
        const CrashFixture fixture{tree.path(QStringLiteral("Pelk/transfer_queue.json")), source, destination, mode, size / 4};

        // The child kills itself once a quarter is written; a busy machine may let it finish
        // first, which must then have made the complete item, and it is tried again.
        bool killed = false;
        for (int attempt = 0; attempt < 4 && !killed; ++attempt) {
            if (attempt > 0)
                prepare();
            SpawnedProcess child;
            QVERIFY(startCrashChild(child, fixture));
            QVERIFY(child.waitForExit(120000));
            killed = child.crashed() && !strayPartials().isEmpty();
            if (!killed)
                QCOMPARE(fingerprint(made), whole);
        }
        QVERIFY2(killed, "the child was never killed during its copy");
        QVERIFY(!QFileInfo::exists(made));
        // Noted (beside what else the child had in hand: a settings file it was writing).
        for (const QString &stray : strayPartials())
            QVERIFY2(journalEntries(tree).contains(stray), qPrintable(stray));

        startAgain(tree);
        QCOMPARE(strayPartials(), QStringList());
        QCOMPARE(journalEntries(tree), QStringList{liveEntry});
        QVERIFY(!QFileInfo::exists(made));
        QCOMPARE(fingerprint(source), whole);
        QCOMPARE(readFile(finished), QByteArray("finished"));
        QCOMPARE(readFile(live.path()), QByteArray("in progress"));
    }

    // Four names in a cycle (through hidden names) and one direct rename, killed after each
    // kind of step: every item stands under its old name or its new one after the next start,
    // each once; none is left hidden.
    void aKilledBulkRenameLeavesNoItemHidden_data()
    {
        QTest::addColumn<int>("killAfter");
        QTest::addColumn<int>("hiddenAtKill");
        QTest::newRow("after the first item went aside") << 1 << 1;
        QTest::newRow("with two aside") << 2 << 2;
        QTest::newRow("with the whole cycle aside") << 4 << 4;
        QTest::newRow("after the direct rename") << 5 << 4;
        QTest::newRow("after the first item reached its new name") << 6 << 3;
        QTest::newRow("with one item left aside") << 8 << 1;
    }
    void aKilledBulkRenameLeavesNoItemHidden()
    {
        QFETCH(int, killAfter);
        QFETCH(int, hiddenAtKill);
        TempTree tree;
        for (int i = 0; i < 4; ++i)
            tree.makeFile(QStringLiteral("src/f%1").arg(i), "content " + QByteArray::number(i));
        tree.makeFile(QStringLiteral("src/g"), "content g");
        const QString folder = tree.path(QStringLiteral("src"));
        const CrashFixture fixture{tree.path(QStringLiteral("Pelk/transfer_queue.json")), folder, folder, QStringLiteral("rename"),
                                   killAfter};
        SpawnedProcess child;
        QVERIFY(startCrashChild(child, fixture));
        QVERIFY(child.waitForExit(120000));
        QVERIFY2(child.crashed(), "the child ended by itself");
        QCOMPARE(hiddenNames(folder, QStringLiteral(".pelk-rename-")).size(), hiddenAtKill);

        startAgain(tree);
        QCOMPARE(hiddenNames(folder, QStringLiteral(".pelk-rename-")), QStringList());
        QCOMPARE(journalEntries(tree), QStringList());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 5);
        for (int i = 0; i < 4; ++i) {
            const QByteArray content = "content " + QByteArray::number(i);
            const bool old = tree.read(QStringLiteral("src/f%1").arg(i)) == content;
            const bool renamed = tree.read(QStringLiteral("src/f%1").arg((i + 1) % 4)) == content;
            QVERIFY2(old != renamed, qPrintable(QStringLiteral("f%1 is lost or twice").arg(i)));
        }
        QCOMPARE(tree.read(killAfter >= 5 ? QStringLiteral("src/h") : QStringLiteral("src/g")), QByteArray("content g"));
    }
};

PELK_TEST_CLASS(ActionCrashTest)
#include "ActionCrashTest.moc"
