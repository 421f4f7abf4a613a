#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/CancellationToken.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/PartialJournal.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Pelk;
using PelkTest::TempTree;

namespace {

// An owner that has ended: this process's id with another start time.
PartialJournal::Owner endedOwner()
{
    PartialJournal::Owner owner = PartialJournal::Owner::thisProcess();
    owner.startTime += 1;
    return owner;
}

QStringList entriesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QStringList hiddenIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".pelk-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// The items below `root` that entries of the files' journal name and that stand now.
QSet<QString> notedBelow(const QString &root)
{
    QSet<QString> noted;
    const QString journal = Paths::dataFile(QStringLiteral("file_partials"));
    for (const QString &name : entriesIn(journal)) {
        QFile entry(journal + QLatin1Char('/') + name);
        if (!entry.open(QIODevice::ReadOnly))
            continue;
        const QString path = FileNameCodec::decode(entry.readAll().split('\0').value(0));
        if (path.startsWith(root + QLatin1Char('/')) && QFileInfo::exists(path))
            noted.insert(QFileInfo(path).fileName());
    }
    return noted;
}

} // namespace

// Entries that settle what a killed process left: a user's item that a bulk rename had under a
// hidden name goes where it can and is never removed; an item whose folder is not there at a
// start (a volume or share not mounted) waits for one that finds it.
class PartialJournalTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aUsersItemGoesWhereItCanAndIsNeverRemoved_data()
    {
        QTest::addColumn<bool>("firstTaken");
        QTest::addColumn<bool>("thenTaken");
        QTest::addColumn<QString>("landsAt");
        QTest::newRow("both free: its first place") << false << false << QStringLiteral("new");
        QTest::newRow("first taken: the other") << true << false << QStringLiteral("old");
        QTest::newRow("the other taken: its first place") << false << true << QStringLiteral("new");
        QTest::newRow("both taken: it stays, noted") << true << true << QString();
    }
    void aUsersItemGoesWhereItCanAndIsNeverRemoved()
    {
        QFETCH(bool, firstTaken);
        QFETCH(bool, thenTaken);
        QFETCH(QString, landsAt);
        TempTree tree;
        const QString journal = tree.path(QStringLiteral("journal"));
        const QString hidden = tree.path(QStringLiteral("dir/.pelk-rename-1"));
        {
            PartialJournal::Item item(std::make_shared<PartialJournal>(journal, endedOwner()), hidden,
                                      PartialJournal::PutBack{tree.path(QStringLiteral("dir/new")), tree.path(QStringLiteral("dir/old"))});
            tree.makeFile(QStringLiteral("dir/.pelk-rename-1"), "mine");
            item.leave(); // as a killed process leaves it
        }
        if (firstTaken)
            tree.makeFile(QStringLiteral("dir/new"), "another");
        if (thenTaken)
            tree.makeFile(QStringLiteral("dir/old"), "another");

        PartialJournal(journal).recover();
        if (!landsAt.isEmpty()) {
            QCOMPARE(tree.read(QStringLiteral("dir/") + landsAt), QByteArray("mine"));
            QCOMPARE(hiddenIn(tree.path(QStringLiteral("dir"))), QStringList());
            QCOMPARE(entriesIn(journal), QStringList());
            return;
        }
        QCOMPARE(tree.read(QStringLiteral("dir/.pelk-rename-1")), QByteArray("mine"));
        QCOMPARE(entriesIn(journal).size(), 1);
        // Once a place is free, a later start puts it there.
        QFile::remove(tree.path(QStringLiteral("dir/new")));
        PartialJournal(journal).recover();
        QCOMPARE(tree.read(QStringLiteral("dir/new")), QByteArray("mine"));
        QCOMPARE(tree.read(QStringLiteral("dir/old")), QByteArray("another"));
        QCOMPARE(entriesIn(journal), QStringList());
    }

    // A rename of f0 → f1 → f2 → f3 → f0 killed once f0's item had reached f1: the other three
    // wait under hidden names. Whatever order their entries are read in (here the one that would
    // strand f1's item were each put at its old name where free), each goes where it can.
    void aCycleOfRenamesStrandsNoItem()
    {
        TempTree tree;
        const QString journal = tree.path(QStringLiteral("journal"));
        auto noted = std::make_shared<PartialJournal>(journal, endedOwner());
        const auto name = [](int i) { return QStringLiteral("dir/f%1").arg(i % 4); };
        const QMap<QString, int> hidden{{QStringLiteral("dir/.pelk-rename-a"), 2}, {QStringLiteral("dir/.pelk-rename-b"), 1},
                                        {QStringLiteral("dir/.pelk-rename-c"), 3}};
        for (auto it = hidden.cbegin(); it != hidden.cend(); ++it) {
            PartialJournal::Item item(noted, tree.path(it.key()),
                                      PartialJournal::PutBack{tree.path(name(it.value())), tree.path(name(it.value() + 1))});
            tree.makeFile(it.key(), "item " + QByteArray::number(it.value()));
            item.leave();
        }
        tree.makeFile(name(1), "item 0");

        PartialJournal(journal).recover();
        QCOMPARE(hiddenIn(tree.path(QStringLiteral("dir"))), QStringList());
        QCOMPARE(entriesIn(journal), QStringList());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(tree.read(name(i + 1)), "item " + QByteArray::number(i));
    }

    void anItemWhoseFolderIsAwayWaitsForAStartThatFindsIt()
    {
        TempTree tree;
        const QString journal = tree.path(QStringLiteral("journal"));
        auto noted = std::make_shared<PartialJournal>(journal, endedOwner());
        for (const char *name : {"share/.pelk-partial-1", "gone/.pelk-partial-2"}) {
            PartialJournal::Item item(noted, tree.path(QString::fromLatin1(name)));
            tree.makeFile(QString::fromLatin1(name), "half");
            item.leave();
        }
        QVERIFY(QDir().rename(tree.path(QStringLiteral("share")), tree.path(QStringLiteral("away"))));
        QVERIFY(QDir(tree.path(QStringLiteral("gone"))).removeRecursively());
        // A month later the folder that never came back is given up.
        const QString old = journal + QStringLiteral("/.pelk-partial-2");
        const struct timespec monthAgo[2] = {{std::time(nullptr) - 31 * 24 * 3600, 0}, {std::time(nullptr) - 31 * 24 * 3600, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(old).constData(), monthAgo, 0), 0);

        PartialJournal(journal).recover();
        QCOMPARE(entriesIn(journal), QStringList{QStringLiteral(".pelk-partial-1")});
        QVERIFY(QDir().rename(tree.path(QStringLiteral("away")), tree.path(QStringLiteral("share"))));
        PartialJournal(journal).recover();
        QCOMPARE(hiddenIn(tree.path(QStringLiteral("share"))), QStringList());
        QCOMPARE(entriesIn(journal), QStringList());
    }

    // While FileOps builds a copy, the hidden item it builds is noted in the files' journal;
    // once the copy is in place, or has failed and gone, nothing of it is.
    void theFileEngineNotesWhatItBuilds_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("a copy of a file") << QStringLiteral("copy") << false << false;
        QTest::newRow("a copy of a folder") << QStringLiteral("copy") << true << false;
        QTest::newRow("a move across volumes") << QStringLiteral("move") << true << false;
        QTest::newRow("a copy cancelled half-way") << QStringLiteral("copy") << true << true;
        QTest::newRow("a move across volumes cancelled half-way") << QStringLiteral("move") << true << true;
    }
    void theFileEngineNotesWhatItBuilds()
    {
        QFETCH(QString, operation);
        QFETCH(bool, folder);
        QFETCH(bool, cancelled);
        TempTree tree;
        QTemporaryDir shm(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        const QString source = folder ? tree.makeDir(QStringLiteral("src/item")) : tree.makeFile(QStringLiteral("src/item"), "data");
        if (folder) {
            for (int i = 0; i < 4; ++i)
                tree.makeFile(QStringLiteral("src/item/sub/f%1").arg(i), QByteArray(1000, char('a' + i)));
        }
        const QString target = (operation == QLatin1String("move") ? shm.path() : tree.path(QStringLiteral("dst"))) + QStringLiteral("/item");
        QDir().mkpath(QFileInfo(target).path());
        const QString building = QFileInfo(target).path();
        int steps = 0;
        int noted = 0;
        const FileOps::CopyProgress progress = [&](qint64) {
            ++steps;
            const QStringList standing = hiddenIn(building);
            const QSet<QString> hidden(standing.cbegin(), standing.cend());
            if (!hidden.isEmpty() && notedBelow(building) == hidden)
                ++noted;
            return !(cancelled && steps == 2);
        };
        try {
            if (operation == QLatin1String("move"))
                FileOps::moveNoReplace(source, target, {}, progress);
            else
                FileOps::copyNoReplace(source, target, {}, progress);
            QVERIFY(!cancelled);
        } catch (const CancelledError &) {
            QVERIFY(cancelled);
        }
        QVERIFY(steps > 0);
        QCOMPARE(noted, cancelled ? std::min(steps, 2) : steps);
        QCOMPARE(hiddenIn(building), QStringList());
        QCOMPARE(notedBelow(building), QSet<QString>());
        QCOMPARE(QFileInfo::exists(target), !cancelled);
    }

    void aNewFileIsNeverWrittenOverAndItsFailureNamesIt()
    {
        TempTree tree;
        const QString path = tree.makeFile(QStringLiteral("notes.txt"), "mine");
        try {
            FileOps::writeNewFile(path, "theirs");
            QFAIL("a taken name was written over");
        } catch (const FileSystemError &error) {
            QCOMPARE(error.code(), EEXIST);
            QCOMPARE(error.path(), path);
        }
        QCOMPARE(tree.read(QStringLiteral("notes.txt")), QByteArray("mine"));
        FileOps::writeNewFile(tree.path(QStringLiteral("new.txt")), "fresh");
        QCOMPARE(tree.read(QStringLiteral("new.txt")), QByteArray("fresh"));
        QCOMPARE(hiddenIn(tree.path()), QStringList());
        QCOMPARE(notedBelow(tree.path()), QSet<QString>());
    }
};

PELK_TEST_CLASS(PartialJournalTest)
#include "PartialJournalTest.moc"
