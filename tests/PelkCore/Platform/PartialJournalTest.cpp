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
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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

// What happened in the watched folders, in order: "entry created x", "entry renamed in x",
// "item created x", "item removed x", ... (x the name), read at once without waiting.
class FolderEvents
{
public:
    FolderEvents(const QString &journal, const QString &items)
        : m_fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        QDir().mkpath(journal);
        QDir().mkpath(items);
        const uint32_t mask = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CLOSE_WRITE;
        m_journal = ::inotify_add_watch(m_fd, QFile::encodeName(journal).constData(), mask);
        m_items = ::inotify_add_watch(m_fd, QFile::encodeName(items).constData(), mask);
    }
    ~FolderEvents() { ::close(m_fd); }

    bool isValid() const { return m_fd >= 0 && m_journal >= 0 && m_items >= 0; }

    QStringList take()
    {
        QStringList seen;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return seen;
            for (const char *at = buffer; at < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                at += sizeof(inotify_event) + event->len;
                const char *what = (event->mask & IN_CREATE) ? "created"
                    : (event->mask & IN_MOVED_TO)            ? "renamed in"
                    : (event->mask & IN_MOVED_FROM)          ? "renamed out"
                    : (event->mask & IN_DELETE)              ? "removed"
                                                             : "written";
                seen << QStringLiteral("%1 %2 %3")
                            .arg(event->wd == m_journal ? QStringLiteral("entry") : QStringLiteral("item"), QString::fromLatin1(what),
                                 QString::fromLocal8Bit(event->len > 0 ? event->name : ""));
            }
        }
    }

private:
    int m_fd;
    int m_journal = -1;
    int m_items = -1;
};

} // namespace

// Entries that settle what a killed process left: a user's item that a bulk rename had under a
// hidden name goes where it can and is never removed; an item whose folder is not there at a
// start (a volume or share not mounted) waits for one that finds it.
class PartialJournalTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // An entry is only ever seen whole (another process's start reads it at any moment): it
    // comes into the journal by a rename, never made or written under its own name. It stands
    // before its item is made and goes only after its item has gone (or was put back), so a
    // process killed at any moment leaves no item without its entry.
    void anEntryIsWholeAndOutlastsItsItem_data()
    {
        QTest::addColumn<bool>("setAside");
        QTest::newRow("a partial, settled") << false;
        QTest::newRow("an item set aside, put back") << true;
    }
    void anEntryIsWholeAndOutlastsItsItem()
    {
        QFETCH(bool, setAside);
        TempTree tree;
        const QString journal = tree.path(QStringLiteral("journal"));
        FolderEvents events(journal, tree.path(QStringLiteral("dir")));
        QVERIFY(events.isValid());
        const QString hidden = tree.path(QStringLiteral("dir/.pelk-partial-1"));
        {
            PartialJournal::Item item(std::make_shared<PartialJournal>(journal), hidden,
                                      setAside ? tree.path(QStringLiteral("dir/old")) : QString());
            tree.makeFile(QStringLiteral("dir/.pelk-partial-1"), "made");
            QCOMPARE(entriesIn(journal), QStringList{QStringLiteral(".pelk-partial-1")});
            item.settle();
        }
        QCOMPARE(entriesIn(journal), QStringList());
        QStringList seen = events.take();
        seen.removeIf([](const QString &event) { return event.contains(QLatin1String(".writing.")); });
        const QStringList expected{QStringLiteral("entry renamed in .pelk-partial-1"), QStringLiteral("item created .pelk-partial-1"),
                                   QStringLiteral("item written .pelk-partial-1"),
                                   setAside ? QStringLiteral("item renamed out .pelk-partial-1") : QStringLiteral("item removed .pelk-partial-1"),
                                   QStringLiteral("entry removed .pelk-partial-1")};
        if (setAside)
            QCOMPARE(seen.mid(0, 4) + seen.mid(5), expected); // the put-back item comes in between
        else
            QCOMPARE(seen, expected);
        QCOMPARE(tree.exists(QStringLiteral("dir/old")), setAside);
    }

    // A start settles the entries of processes that have ended and leaves those of processes
    // that run (this one among them), including an entry still being written under its
    // writer's name; a process id that now names another process is not its owner's.
    void aStartSettlesOnlyWhatEndedProcessesLeft_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("setAside");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("this process's partial") << QStringLiteral("this process") << false << QStringLiteral("kept");
        QTest::newRow("this process's item set aside") << QStringLiteral("this process") << true << QStringLiteral("kept");
        QTest::newRow("an id now another process's") << QStringLiteral("reused id") << false << QStringLiteral("removed");
        QTest::newRow("a process of an earlier boot") << QStringLiteral("earlier boot") << false << QStringLiteral("removed");
        QTest::newRow("an entry naming no process") << QStringLiteral("unnamed") << false << QStringLiteral("removed");
        QTest::newRow("an item an ended process set aside") << QStringLiteral("reused id") << true << QStringLiteral("put back");
        QTest::newRow("an entry this process still writes") << QStringLiteral("writing, this process") << false << QStringLiteral("entry kept");
        QTest::newRow("an entry an ended process was writing") << QStringLiteral("writing, ended") << false << QStringLiteral("entry gone");
    }
    void aStartSettlesOnlyWhatEndedProcessesLeft()
    {
        QFETCH(QString, owner);
        QFETCH(bool, setAside);
        QFETCH(QString, outcome);
        TempTree tree;
        const QString journal = tree.path(QStringLiteral("journal"));
        const QString hidden = tree.path(QStringLiteral("dir/.pelk-partial-1"));
        const QString place = tree.path(QStringLiteral("dir/item"));
        PartialJournal::Owner writer = PartialJournal::Owner::thisProcess();
        if (owner == QLatin1String("reused id") || owner == QLatin1String("writing, ended"))
            writer.startTime += 1;
        else if (owner == QLatin1String("earlier boot"))
            writer.bootId = "00000000-0000-4000-8000-000000000000";
        if (owner.startsWith(QLatin1String("writing"))) {
            QDir().mkpath(journal);
            const QString name = QStringLiteral(".writing.%1.%2.%3..pelk-partial-1").arg(QString::fromLatin1(writer.bootId)).arg(writer.pid).arg(writer.startTime);
            tree.makeFile(QStringLiteral("journal/") + name, QFile::encodeName(hidden));
            PartialJournal(journal).recover();
            QCOMPARE(entriesIn(journal), outcome == QLatin1String("entry kept") ? QStringList{name} : QStringList());
            return;
        }
        if (owner == QLatin1String("unnamed")) {
            // As entries were written before they named their process: the path, where to put
            // it back, nothing more.
            tree.makeFile(QStringLiteral("journal/.pelk-partial-1"), QFile::encodeName(hidden) + QByteArray(2, '\0'));
        } else {
            auto *item = new PartialJournal::Item(std::make_shared<PartialJournal>(journal, writer), hidden,
                                                  setAside ? place : QString());
            item->leave(); // as a killed process, or one still at work, leaves it
            delete item;
        }
        tree.makeFile(QStringLiteral("dir/.pelk-partial-1"), "hidden");

        PartialJournal(journal).recover();
        const bool kept = outcome == QLatin1String("kept");
        QCOMPARE(tree.exists(QStringLiteral("dir/.pelk-partial-1")), kept);
        QCOMPARE(entriesIn(journal).size(), kept ? 1 : 0);
        QCOMPARE(tree.exists(QStringLiteral("dir/item")), outcome == QLatin1String("put back"));
        if (outcome == QLatin1String("put back"))
            QCOMPARE(tree.read(QStringLiteral("dir/item")), QByteArray("hidden"));
    }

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
