#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/InotifyHub.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <atomic>
#include <mutex>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

using namespace Pelk;

namespace {

struct Counter
{
    std::shared_ptr<std::atomic_int> calls = std::make_shared<std::atomic_int>(0);
    InotifyHub::Callback callback() const
    {
        auto c = calls;
        return [c] { ++*c; };
    }
    int value() const { return calls->load(); }
};

int inotifyInstances()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        char target[256] = {};
        const QByteArray path = QFile::encodeName(fds.filePath(fd));
        const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
        if (n > 0 && QByteArray(target, int(n)) == "anon_inode:inotify")
            ++count;
    }
    return count;
}

// Waits until a burst has been delivered and the hub has gone quiet again.
void settleDeliveries()
{
    QTest::qWait(int(InotifyHub::latency.count()) * 3);
}

// What a subscription of a folder heard: the names given, and how many whole changes.
struct Heard
{
    std::mutex mutex;
    QSet<QByteArray> names;
    int wholes = 0;
    int calls = 0;

    InotifyHub::ChangeCallback callback(const std::shared_ptr<Heard> &self)
    {
        return [self](const InotifyHub::Change &change) {
            std::lock_guard lock(self->mutex);
            ++self->calls;
            self->wholes += change.whole ? 1 : 0;
            for (const QByteArray &name : change.names)
                self->names.insert(name);
        };
    }
    bool has(const QByteArray &name)
    {
        std::lock_guard lock(mutex);
        return names.contains(name);
    }
    int wholeCount()
    {
        std::lock_guard lock(mutex);
        return wholes;
    }
    int callCount()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
};

} // namespace

class InotifyHubTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void foldersMadeLaterAreWatched()
    {
        PelkTest::TempTree tree;
        Counter counter;
        auto sub = InotifyHub::shared().subscribe(tree.root(), counter.callback());
        QVERIFY(sub.isValid());
        QCOMPARE(blockingWait(sub.coverage), InotifyHub::Coverage::Full);

        tree.makeDir(QStringLiteral("a/b/c"));
        QTRY_VERIFY(counter.value() >= 1);
        blockingWait(InotifyHub::shared().settled());
        settleDeliveries();
        const int before = counter.value();
        tree.makeFile(QStringLiteral("a/b/c/deep.txt"), "x");
        QTRY_VERIFY(counter.value() > before);
        InotifyHub::shared().unsubscribe(sub.id);
    }

    void folderMovedWithinTheTreeStaysWatched()
    {
        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("old/inner"));
        Counter counter;
        auto sub = InotifyHub::shared().subscribe(tree.root(), counter.callback());
        blockingWait(sub.coverage);
        QVERIFY(QDir().rename(tree.path(QStringLiteral("old")), tree.path(QStringLiteral("new"))));
        QTRY_VERIFY(counter.value() >= 1);
        blockingWait(InotifyHub::shared().settled());
        settleDeliveries();
        const int before = counter.value();
        tree.makeFile(QStringLiteral("new/inner/file.txt"), "x");
        QTRY_VERIFY(counter.value() > before);
        InotifyHub::shared().unsubscribe(sub.id);
    }

    void overBudgetWatchesTheTopLevels()
    {
        PelkTest::TempTree tree;
        for (int i = 0; i < 6; ++i)
            tree.makeDir(QStringLiteral("top%1/mid/low").arg(i));
        InotifyHub &hub = InotifyHub::shared();
        const int saved = hub.watchBudget();
        // The repositories' half: the root, its six folders and one more.
        hub.setWatchBudget(2 * (hub.watchCount(InotifyHub::Share::repositories) + 8));
        Counter counter;
        auto sub = hub.subscribe(tree.root(), counter.callback());
        QVERIFY(sub.isValid());
        QCOMPARE(blockingWait(sub.coverage), InotifyHub::Coverage::TopLevels);
        QCOMPARE(hub.coverage(sub.id), InotifyHub::Coverage::TopLevels);
        hub.setWatchBudget(saved);

        tree.makeFile(QStringLiteral("top5/changed.txt"), "x"); // a top level folder is watched
        QTRY_VERIFY(counter.value() >= 1);
        hub.unsubscribe(sub.id);
    }

    void unsubscribingReleasesWatchesAndStopsCalls()
    {
        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("x/y"));
        InotifyHub &hub = InotifyHub::shared();
        blockingWait(hub.settled());
        const int before = hub.watchCount();
        Counter counter;
        auto sub = hub.subscribe(tree.root(), counter.callback());
        blockingWait(sub.coverage);
        QCOMPARE(hub.watchCount(), before + 4); // the tree's three, and the folder above it
        hub.unsubscribe(sub.id);
        QCOMPARE(hub.watchCount(), before);
        tree.makeFile(QStringLiteral("x/y/late.txt"), "x");
        settleDeliveries();
        QCOMPARE(counter.value(), 0);
    }

    void oneInstanceForManySubscriptions()
    {
        PelkTest::TempTree tree;
        std::vector<quint64> ids;
        for (int i = 0; i < 20; ++i) {
            tree.makeDir(QStringLiteral("f%1").arg(i));
            auto sub = InotifyHub::shared().subscribe(tree.path(QStringLiteral("f%1").arg(i)), [] {});
            QVERIFY(sub.isValid());
            ids.push_back(sub.id);
        }
        QCOMPARE(inotifyInstances(), 1);
        for (quint64 id : ids)
            InotifyHub::shared().unsubscribe(id);
    }

    // A subscription of a folder's children places one watch and hears what happens among
    // them, not below; a folder created in it is not walked.
    void childrenOnlySubscriptionsPlaceOneWatch()
    {
        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("a/b/c"));
        InotifyHub &hub = InotifyHub::shared();
        blockingWait(hub.settled());
        const int before = hub.watchCount();
        Counter children;
        InotifyHub::SubscribeOptions options;
        options.recursive = false;
        options.share = InotifyHub::Share::listings;
        auto sub = hub.subscribe(tree.root(), children.callback(), options);
        QVERIFY(sub.isValid());
        QCOMPARE(blockingWait(sub.coverage), InotifyHub::Coverage::Full);
        QCOMPARE(hub.watchCount(), before + 2); // and the folder above it, for its name
        const quint64 walks = hub.walkCount();
        tree.makeDir(QStringLiteral("new/inner"));
        QTRY_VERIFY(children.value() >= 1);
        blockingWait(hub.settled());
        QCOMPARE(hub.walkCount(), walks); // nothing walked for it
        QCOMPARE(hub.watchCount(), before + 2);
        hub.unsubscribe(sub.id);
        QCOMPARE(hub.watchCount(), before);
    }

    // A named subscription of a folder's children is told which children changed (each name
    // once per delivery, nothing from below them); an event on the folder itself names nothing
    // and comes as a whole change.
    void namedSubscriptionsSayWhichChildrenChanged()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("written.txt"), "x");
        tree.makeFile(QStringLiteral("old.txt"), "x");
        tree.makeDir(QStringLiteral("sub"));
        struct Heard
        {
            std::mutex mutex;
            QSet<QByteArray> names;
            int wholes = 0;
            int repeated = 0; // names given twice in one delivery
        };
        auto heard = std::make_shared<Heard>();
        InotifyHub::SubscribeOptions options;
        options.recursive = false;
        options.share = InotifyHub::Share::listings;
        options.names = true;
        InotifyHub &hub = InotifyHub::shared();
        auto sub = hub.subscribe(tree.root(), InotifyHub::ChangeCallback([heard](const InotifyHub::Change &change) {
            std::lock_guard lock(heard->mutex);
            heard->wholes += change.whole ? 1 : 0;
            const QSet<QByteArray> once(change.names.begin(), change.names.end());
            heard->repeated += int(change.names.size()) - int(once.size());
            heard->names.unite(once);
        }), options);
        QVERIFY(sub.isValid());
        // Compared under the lock: a copy taken out shares its data with the set the hub's thread
        // goes on writing, and Qt's implicit sharing orders that only loosely.
        const auto heardExactly = [heard](const QSet<QByteArray> &expected) {
            std::lock_guard lock(heard->mutex);
            return heard->names == expected;
        };
        tree.makeFile(QStringLiteral("made.txt"), "x");
        for (int i = 0; i < 20; ++i)
            tree.makeFile(QStringLiteral("written.txt"), QByteArray(i, 'y'));
        QVERIFY(QFile::rename(tree.path(QStringLiteral("old.txt")), tree.path(QStringLiteral("new.txt"))));
        tree.makeFile(QStringLiteral("sub/below.txt"), "x");
        const QSet<QByteArray> expected{"made.txt", "written.txt", "old.txt", "new.txt"};
        QTRY_VERIFY(heardExactly(expected));
        {
            std::lock_guard lock(heard->mutex);
            QCOMPARE(heard->wholes, 0);
            QCOMPARE(heard->repeated, 0);
        }
        QVERIFY(::chmod(QFile::encodeName(tree.root()).constData(), 0750) == 0);
        QTRY_VERIFY([heard] {
            std::lock_guard lock(heard->mutex);
            return heard->wholes == 1;
        }());
        hub.unsubscribe(sub.id);
    }

    // A tree spends only its own share: however large it is, a listing placed afterwards gets
    // its watch, and a folder the tree already watches costs a full share nothing.
    void aTreeSpendsOnlyItsShare()
    {
        PelkTest::TempTree big;
        for (int i = 0; i < 40; ++i)
            big.makeDir(QStringLiteral("d%1").arg(i));
        PelkTest::TempTree later;
        InotifyHub &hub = InotifyHub::shared();
        blockingWait(hub.settled());
        const int saved = hub.watchBudget();
        hub.setWatchBudget(hub.watchCount() + 40); // sizes: 15, listings: 5
        Counter sizes;
        InotifyHub::SubscribeOptions tree;
        tree.share = InotifyHub::Share::sizes;
        auto huge = hub.subscribe(big.root(), sizes.callback(), tree);
        QCOMPARE(blockingWait(huge.coverage), InotifyHub::Coverage::TopLevels);
        QVERIFY(hub.watchCount(InotifyHub::Share::sizes) <= hub.shareBudget(InotifyHub::Share::sizes));

        InotifyHub::SubscribeOptions listing;
        listing.recursive = false;
        listing.share = InotifyHub::Share::listings;
        Counter listed;
        auto own = hub.subscribe(later.root(), listed.callback(), listing);
        QVERIFY(own.isValid());
        // The listings' share spent on folders of their own...
        std::vector<quint64> fillers;
        std::vector<std::unique_ptr<PelkTest::TempTree>> folders;
        while (hub.watchCount(InotifyHub::Share::listings) < hub.shareBudget(InotifyHub::Share::listings)) {
            folders.push_back(std::make_unique<PelkTest::TempTree>());
            fillers.push_back(hub.subscribe(folders.back()->root(), [] {}, listing).id);
        }
        QVERIFY(!hub.subscribe(PelkTest::TempTree().root(), [] {}, listing).isValid());
        // ...still lets a listing share the tree's watch of its own root.
        auto shared = hub.subscribe(big.root(), [] {}, listing);
        QVERIFY(shared.isValid());
        hub.setWatchBudget(saved);

        later.makeFile(QStringLiteral("new.txt"), "x");
        QTRY_VERIFY(listed.value() >= 1);
        for (quint64 id : fillers)
            hub.unsubscribe(id);
        for (quint64 id : {huge.id, own.id, shared.id})
            hub.unsubscribe(id);
    }

    // A set of folders is watched as one subscription, each folder's children only; a filter
    // keeps the changes its subscriber does not care about from calling it at all.
    void folderSetsAndFilters()
    {
        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("a/below"));
        tree.makeDir(QStringLiteral("b"));
        InotifyHub &hub = InotifyHub::shared();
        blockingWait(hub.settled());
        const int before = hub.watchCount();
        Counter folders;
        InotifyHub::SubscribeOptions options;
        options.relevant = [](QByteArrayView name, bool isFolder) { return isFolder && !name.startsWith('.'); };
        auto set = hub.subscribeFolders({tree.path(QStringLiteral("a")), tree.path(QStringLiteral("b"))}, folders.callback(), options);
        QVERIFY(set.isValid());
        QCOMPARE(blockingWait(set.coverage), InotifyHub::Coverage::Full);
        QCOMPARE(hub.watchCount(), before + 2);
        // Subscribed after the set, each barrier is called after it in the same pass: once a
        // barrier has heard of its change, the set has been passed over.
        const InotifyHub::SubscribeOptions children{false};
        Counter inA;
        Counter inB;
        auto barrierA = hub.subscribe(tree.path(QStringLiteral("a")), inA.callback(), children);
        auto barrierB = hub.subscribe(tree.path(QStringLiteral("b")), inB.callback(), children);
        tree.makeFile(QStringLiteral("a/file.txt"), "x");
        QTRY_VERIFY(inA.value() >= 1);
        QCOMPARE(folders.value(), 0);
        tree.makeDir(QStringLiteral("b/.hidden"));
        QTRY_VERIFY(inB.value() >= 1);
        QCOMPARE(folders.value(), 0);

        tree.makeDir(QStringLiteral("b/new"));
        QTRY_VERIFY(folders.value() >= 1);
        for (quint64 id : {barrierA.id, barrierB.id, set.id})
            hub.unsubscribe(id);
        QCOMPARE(hub.watchCount(), before);

        // Over its share, the set is watched in the order given, as far as the share goes.
        const int saved = hub.watchBudget();
        hub.setWatchBudget(2 * (hub.watchCount(InotifyHub::Share::repositories) + 1));
        auto part = hub.subscribeFolders({tree.path(QStringLiteral("a")), tree.path(QStringLiteral("b"))}, [] {}, {});
        hub.setWatchBudget(saved);
        QVERIFY(part.isValid());
        QCOMPARE(blockingWait(part.coverage), InotifyHub::Coverage::TopLevels);
        hub.unsubscribe(part.id);
    }

    // A tree's folders that its filter names are neither watched nor walked, also when made
    // later, so changes there reach nobody; the subscription still covers the rest fully.
    void skippedFoldersAreLeftOut()
    {
        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("kept/inner"));
        tree.makeDir(QStringLiteral("store/aa"));
        InotifyHub &hub = InotifyHub::shared();
        blockingWait(hub.settled());
        const int before = hub.watchCount();
        Counter counter;
        InotifyHub::SubscribeOptions options;
        options.skipFolder = [](const QByteArray &path) { return path.endsWith("/store"); };
        auto sub = hub.subscribe(tree.root(), counter.callback(), options);
        QCOMPARE(blockingWait(sub.coverage), InotifyHub::Coverage::Full);
        QCOMPARE(hub.coverage(sub.id), InotifyHub::Coverage::Full);
        QCOMPARE(hub.watchCount(), before + 4); // the root, kept, kept/inner, and above the root

        // Subscribed after the tree, a barrier on the skipped folder hears its change in the
        // same pass the tree would have.
        Counter inStore;
        auto barrier = hub.subscribe(tree.path(QStringLiteral("store/aa")), inStore.callback(), InotifyHub::SubscribeOptions{false});
        tree.makeFile(QStringLiteral("store/aa/object"), "x");
        QTRY_VERIFY(inStore.value() >= 1);
        QCOMPARE(counter.value(), 0);
        hub.unsubscribe(barrier.id);

        tree.makeDir(QStringLiteral("kept/store/bb")); // made later: the walk leaves it out
        QTRY_VERIFY(counter.value() >= 1);
        blockingWait(hub.settled());
        QCOMPARE(hub.watchCount(), before + 4);
        hub.unsubscribe(sub.id);
        QCOMPARE(hub.coverage(sub.id), InotifyHub::Coverage::Unwatched);
    }

    // A subscription of one folder follows its path: the folder removed and made again, moved
    // away and another moved in, renamed over, swapped with another or removed while something
    // holds it open (its own watch is told nothing then), or made again with the folder above
    // it. The children's subscription hears the new folder's entries and nothing more of the
    // old one; the tree's hears a change deep in the new tree. Nothing is left watched after.
    void aFolderIsFollowedByItsPath_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("removed and made again") << "remove";
        QTest::newRow("moved away, another moved in") << "move";
        QTest::newRow("renamed over") << "over";
        QTest::newRow("swapped with another") << "swap";
        QTest::newRow("removed while held open") << "held";
        QTest::newRow("made again with the folder above") << "parent";
    }
    void aFolderIsFollowedByItsPath()
    {
        QFETCH(QString, how);
        PelkTest::TempTree tree;
        const QString folder = tree.path(QStringLiteral("up/F"));
        tree.makeDir(QStringLiteral("up/F/inner"));
        if (how != "over")
            tree.makeFile(QStringLiteral("up/F/old.txt"), "x");
        InotifyHub &hub = InotifyHub::shared();
        blockingWait(hub.settled());
        const int before = hub.watchCount();
        auto children = std::make_shared<Heard>();
        InotifyHub::SubscribeOptions named;
        named.recursive = false;
        named.share = InotifyHub::Share::listings;
        named.names = true;
        const auto listing = hub.subscribe(folder, children->callback(children), named);
        auto below = std::make_shared<Heard>();
        const auto treeWatch = hub.subscribe(folder, below->callback(below), InotifyHub::SubscribeOptions{});
        QVERIFY(listing.isValid() && treeWatch.isValid());
        QCOMPARE(blockingWait(treeWatch.coverage), InotifyHub::Coverage::Full);

        const QString aside = tree.path(QStringLiteral("aside"));
        const QString other = tree.path(QStringLiteral("other"));
        tree.makeDir(QStringLiteral("other/inner"));
        const QByteArray folderBytes = QFile::encodeName(folder);
        const QByteArray otherBytes = QFile::encodeName(other);
        int held = -1;
        if (how == "remove") {
            QVERIFY(QDir(folder).removeRecursively());
            QVERIFY(QDir().rename(other, folder));
        } else if (how == "move") {
            QVERIFY(QDir().rename(folder, aside));
            QVERIFY(QDir().rename(other, folder));
        } else if (how == "over") {
            QVERIFY(QDir(folder + QStringLiteral("/inner")).removeRecursively());
            QCOMPARE(::rename(otherBytes.constData(), folderBytes.constData()), 0); // over the empty folder
        } else if (how == "swap") {
            QCOMPARE(::renameat2(AT_FDCWD, otherBytes.constData(), AT_FDCWD, folderBytes.constData(), RENAME_EXCHANGE), 0);
            QVERIFY(QDir().rename(other, aside));
        } else if (how == "held") {
            held = ::open(folderBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            QVERIFY(held >= 0);
            QVERIFY(QDir(folder).removeRecursively());
            QVERIFY(QDir().rename(other, folder));
        } else {
            QVERIFY(QDir(tree.path(QStringLiteral("up"))).removeRecursively());
            QVERIFY(QDir().mkpath(tree.path(QStringLiteral("up"))));
            QVERIFY(QDir().rename(other, folder));
        }
        const auto closeHeld = qScopeGuard([held] {
            if (held >= 0)
                ::close(held);
        });
        QTRY_VERIFY(children->wholeCount() >= 1);
        // Once the path has been looked at again the new folder is watched, and what is made in
        // it is named (what came before comes as the whole change told then).
        int probes = 0;
        const auto probeHeard = [&] {
            tree.makeFile(QStringLiteral("up/F/probe%1").arg(probes++), "x");
            for (int i = 0; i < probes; ++i) {
                if (children->has(QByteArray("probe") + QByteArray::number(i)))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(probeHeard(), 15000);
        // The old folder, where it still is, is heard no more: its change comes before the new
        // folder's, which is heard.
        if (QFileInfo::exists(aside))
            tree.makeFile(QStringLiteral("aside/stale.txt"), "x");
        tree.makeFile(QStringLiteral("up/F/new.txt"), "x");
        QTRY_VERIFY(children->has("new.txt"));
        QVERIFY(!children->has("stale.txt"));
        // What is watched now: the new folder (shared), its inner folder (the tree's walk) and
        // the folder above; nothing of the old one.
        blockingWait(hub.settled());
        QCOMPARE(hub.watchCount(), before + 3);
        const int calls = below->callCount();
        tree.makeFile(QStringLiteral("up/F/inner/deep.txt"), "x");
        QTRY_VERIFY(below->callCount() > calls);

        hub.unsubscribe(listing.id);
        hub.unsubscribe(treeWatch.id);
        QCOMPARE(hub.watchCount(), before);
    }

    void missingFolderCannotBeSubscribed()
    {
        PelkTest::TempTree tree;
        QVERIFY(!InotifyHub::shared().subscribe(tree.path(QStringLiteral("absent")), [] {}).isValid());
    }
};

PELK_TEST_CLASS(InotifyHubTest)
#include "InotifyHubTest.moc"
