#include "TempTree.h"
#include "TestRegistry.h"

#include "Filesystem/FilesystemActor.h"
#include "Filesystem/FilesystemCache.h"
#include "Filesystem/FilesystemWatcher.h"
#include "Platform/BlockingWait.h"
#include "Platform/InotifyHub.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <future>

using namespace Pelk;

namespace {

using Key = FilesystemCache::Key;

QUrl folderUrl(int i)
{
    return QUrl::fromLocalFile(QStringLiteral("/nonexistent/pelk-cache/%1").arg(i));
}

FilesystemCache::Entry entryNamed(const QString &name)
{
    FileEntry file;
    file.setName(name);
    file.setURL(QUrl::fromLocalFile(QStringLiteral("/nonexistent/") + name));
    return {{file}, QDateTime::currentDateTimeUtc()};
}

// A listing of count entries, and the bytes the cache counts it for.
FilesystemCache::Entry listingOf(int count, qint64 *bytes)
{
    FilesystemCache::Entry entry{{}, QDateTime::currentDateTimeUtc()};
    *bytes = 0;
    for (int i = 0; i < count; ++i) {
        entry.snapshot += entryNamed(QStringLiteral("file-%1.txt").arg(i)).snapshot;
        *bytes += FilesystemCache::entryBytes(entry.snapshot.constLast());
    }
    return entry;
}

bool has(FilesystemCache &cache, const Key &key)
{
    return blockingWait(cache.get(key)).has_value();
}

QList<FileEntry> snapshot(FilesystemCache &cache, const Key &key)
{
    const std::optional<FilesystemCache::Entry> hit = blockingWait(cache.get(key));
    return hit ? hit->snapshot : QList<FileEntry>();
}

QList<FileEntry> freshListing(const QUrl &folder, bool showHidden)
{
    FolderReader::Options options;
    options.showHidden = showHidden;
    return FolderReader::read(folder, options);
}

} // namespace

class FilesystemCacheTest : public QObject
{
    Q_OBJECT
    int m_watches = 0; // the hub's watches before any test ran

private Q_SLOTS:
    void initTestCase() { m_watches = InotifyHub::shared().watchCount(); }

    void leastRecentlyUsedGoesFirstAndGetCountsAsUse()
    {
        FilesystemCache cache;
        for (int i = 0; i < FilesystemCache::capacity; ++i)
            blockingWait(cache.set({folderUrl(i), false}, entryNamed(QString::number(i))));
        QCOMPARE(blockingWait(cache.count()), 64);
        QVERIFY(has(cache, {folderUrl(0), false}));    // key 0 is now the most recent
        QVERIFY(!has(cache, {folderUrl(999), false})); // a miss changes nothing
        blockingWait(cache.set({folderUrl(64), false}, entryNamed(QStringLiteral("64"))));
        QCOMPARE(blockingWait(cache.count()), 64);
        QVERIFY(has(cache, {folderUrl(0), false}));
        QVERIFY(!has(cache, {folderUrl(1), false})); // the least recently used went
        QVERIFY(has(cache, {folderUrl(2), false}));
    }

    void storingAnExistingKeyReplacesItWithoutEviction()
    {
        FilesystemCache cache;
        for (int i = 0; i < FilesystemCache::capacity; ++i)
            blockingWait(cache.set({folderUrl(i), false}, entryNamed(QString::number(i))));
        blockingWait(cache.set({folderUrl(0), false}, entryNamed(QStringLiteral("new"))));
        QCOMPARE(blockingWait(cache.count()), 64);
        QCOMPARE(blockingWait(cache.get({folderUrl(0), false}))->snapshot.first().name(), QStringLiteral("new"));
        blockingWait(cache.set({folderUrl(100), false}, entryNamed(QStringLiteral("100"))));
        QVERIFY(has(cache, {folderUrl(0), false})); // it had become the most recent
        QVERIFY(!has(cache, {folderUrl(1), false}));
    }

    // The cache holds its bytes as well as its folders to a bound: a listing larger than the
    // bound is not kept (nor an earlier snapshot of it), and older listings make room by bytes.
    void listingsAreBoundInBytes()
    {
        qint64 small = 0;
        qint64 large = 0;
        const FilesystemCache::Entry smallListing = listingOf(100, &small);
        const FilesystemCache::Entry largeListing = listingOf(1000, &large);
        QVERIFY(large > 2 * small);
        FilesystemCache cache(large - 1);
        blockingWait(cache.set({folderUrl(0), false}, smallListing));
        QVERIFY(has(cache, {folderUrl(0), false}));
        blockingWait(cache.set({folderUrl(0), false}, largeListing));
        QVERIFY(!has(cache, {folderUrl(0), false})); // too large, and the small one is stale
        QCOMPARE(blockingWait(cache.heldBytes()), 0);

        // Three small ones fit as long as the bound allows: the oldest by use goes first.
        FilesystemCache bounded(3 * small);
        for (int i = 1; i <= 3; ++i)
            blockingWait(bounded.set({folderUrl(i), false}, smallListing));
        QCOMPARE(blockingWait(bounded.heldBytes()), 3 * small);
        QVERIFY(has(bounded, {folderUrl(1), false})); // 2 is now the least recently used
        blockingWait(bounded.set({folderUrl(4), false}, smallListing));
        QCOMPARE(blockingWait(bounded.count()), 3);
        QVERIFY(!has(bounded, {folderUrl(2), false}));
        QVERIFY(has(bounded, {folderUrl(1), false}));
        QVERIFY(has(bounded, {folderUrl(4), false}));
        // A listing that fits alone pushes out as many as it needs, the newest stays.
        qint64 half = 0;
        blockingWait(bounded.set({folderUrl(5), false}, listingOf(250, &half)));
        QVERIFY(half > small * 2 && half < small * 3);
        QCOMPARE(blockingWait(bounded.count()), 1);
        QVERIFY(has(bounded, {folderUrl(5), false}));
        QCOMPARE(blockingWait(bounded.heldBytes()), half);
    }

    void oneWatcherPerFolderUntilItsLastKeyGoes()
    {
        PelkTest::TempTree tree;
        FilesystemCache cache;
        blockingWait(cache.set({tree.url(), false}, entryNamed(QStringLiteral("a"))));
        blockingWait(cache.set({tree.url(), true}, entryNamed(QStringLiteral("b"))));
        QCOMPARE(blockingWait(cache.watchedFolders()), QList<QUrl>{tree.url()});
        // Push the shown-only key out, then the other one.
        for (int i = 0; i < FilesystemCache::capacity - 1; ++i)
            blockingWait(cache.set({folderUrl(i), false}, entryNamed(QString::number(i))));
        QVERIFY(!has(cache, {tree.url(), false}));
        QCOMPARE(blockingWait(cache.watchedFolders()), QList<QUrl>{tree.url()});
        blockingWait(cache.set({folderUrl(500), false}, entryNamed(QStringLiteral("x"))));
        QVERIFY(!has(cache, {tree.url(), true}));
        QVERIFY(blockingWait(cache.watchedFolders()).isEmpty());
    }

    // Named changes among the folder's children patch both keys: each snapshot stays what a
    // fresh listing would give (order included) without the folder being listed or walked again,
    // and listeners are told which entries changed. The watch of the children (one watch,
    // however deep the tree) stays. A change no name describes (the folder itself moved) drops
    // both keys instead.
    void childChangesPatchBothKeysAsAFreshListingWould()
    {
        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("one/two/three/four/five"));
        tree.makeFile(QStringLiteral("top.txt"), "x");
        tree.makeFile(QStringLiteral("grows.txt"), "x");
        tree.makeFile(QStringLiteral("old name.txt"), "x");
        tree.makeFile(QStringLiteral(".seen-hidden"), "x");
        InotifyHub &hub = InotifyHub::shared();
        blockingWait(hub.settled());
        QTRY_COMPARE(hub.watchCount(), m_watches);
        const int watchesBefore = m_watches;
        FilesystemCache cache;
        FilesystemActor actor(cache);
        blockingWait(actor.list(tree.url(), false, true));
        blockingWait(actor.list(tree.url(), true, true));
        QCOMPARE(blockingWait(cache.count()), 2);
        // The folder's own watch, and the one above it that hears of its name.
        QCOMPARE(hub.watchCount(), watchesBefore + 2);
        const quint64 walks = hub.walkCount();
        QSignalSpy invalidated(cache.notifier(), &FilesystemCacheNotifier::invalidated);
        QSignalSpy changed(cache.notifier(), &FilesystemCacheNotifier::entriesChanged);

        tree.makeFile(QStringLiteral("new.txt"), "x");
        tree.makeFile(QStringLiteral(".new-hidden"), "x");
        tree.makeDir(QStringLiteral("Made Folder"));
        tree.makeFile(QStringLiteral("grows.txt"), QByteArray(4000, 'y'));
        QVERIFY(QFile::remove(tree.path(QStringLiteral("top.txt"))));
        QVERIFY(QFile::remove(tree.path(QStringLiteral(".seen-hidden"))));
        QVERIFY(QFile::rename(tree.path(QStringLiteral("old name.txt")), tree.path(QStringLiteral("a new name.txt"))));
        tree.makeFile(QStringLiteral("one/two/deep.txt"), "below the children: no change");
        for (bool hidden : {false, true}) {
            QTRY_COMPARE(snapshot(cache, {tree.url(), hidden}), freshListing(tree.url(), hidden));
            // The totals the status strip shows followed every change, without a pass over the
            // listing.
            const QList<FileEntry> fresh = freshListing(tree.url(), hidden);
            qint64 bytes = 0;
            for (const FileEntry &entry : fresh)
                bytes += entry.isDirectory() ? 0 : entry.size();
            const std::optional<FilesystemCache::Totals> totals = blockingWait(cache.totals({tree.url(), hidden}));
            QVERIFY(totals.has_value());
            QCOMPARE(totals->items, fresh.size());
            QCOMPARE(totals->bytes, bytes);
        }
        QVERIFY(changed.count() >= 1);
        QCOMPARE(changed.first().first().toUrl(), tree.url());
        QCOMPARE(invalidated.count(), 0);
        QCOMPARE(blockingWait(cache.count()), 2);
        QCOMPARE(blockingWait(cache.watchedFolders()), QList<QUrl>{tree.url()});
        QCOMPARE(hub.watchCount(), watchesBefore + 2);
        QCOMPARE(hub.walkCount(), walks);

        // The folder itself moved: no name says what the listing is now.
        PelkTest::TempTree elsewhere;
        QVERIFY(QDir().rename(tree.root(), elsewhere.path(QStringLiteral("moved"))));
        QVERIFY(invalidated.wait(5000));
        QCOMPARE(invalidated.first().first().toUrl(), tree.url());
        QVERIFY(!has(cache, {tree.url(), false}));
        QVERIFY(!has(cache, {tree.url(), true}));
        QVERIFY(QDir().rename(elsewhere.path(QStringLiteral("moved")), tree.root()));
    }

    // A listing that read the folder before a named change but stores its result after it is
    // caught up with that change, so it is kept, and kept current.
    void aListingThatRacedANamedChangeIsCaughtUp()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("before.txt"), "x");
        FilesystemCache cache;
        auto heard = std::make_shared<std::promise<void>>();
        QObject::connect(cache.notifier(), &FilesystemCacheNotifier::entriesChanged, cache.notifier(),
                         [heard](const QUrl &) { heard->set_value(); }, Qt::SingleShotConnection);
        // Moved in whole, so that the one change names it as it stays.
        PelkTest::TempTree elsewhere;
        const QString made = elsewhere.makeFile(QStringLiteral("late.txt"), "made after the read");
        const QString late = tree.path(QStringLiteral("late.txt"));
        FilesystemActor actor(cache, [heard, made, late](const QUrl &folder, const FolderReader::Options &options,
                                                         const FolderReader::ChunkSink &sink) {
            QList<FileEntry> read = FolderReader::read(folder, options, sink);
            QFile::rename(made, late);
            heard->get_future().wait(); // the change is announced before the listing is stored
            return read;
        });
        const QList<FileEntry> listed = blockingWait(actor.list(tree.url(), false, true));
        QCOMPARE(listed.size(), 1);
        QCOMPARE(snapshot(cache, {tree.url(), false}), freshListing(tree.url(), false));
    }

    // However large a tree whose sizes are watched, a folder cached afterwards is watched.
    void aHugeTreeNeverLeavesALaterFolderUnwatched()
    {
        PelkTest::TempTree huge;
        for (int i = 0; i < 60; ++i)
            huge.makeDir(QStringLiteral("d%1/e").arg(i));
        PelkTest::TempTree later;
        later.makeFile(QStringLiteral("a.txt"), "x");
        InotifyHub &hub = InotifyHub::shared();
        blockingWait(hub.settled());
        const int saved = hub.watchBudget();
        hub.setWatchBudget(hub.watchCount() + 48);
        FilesystemWatcher sizes(huge.url(), [] {}, FilesystemWatcher::Scope::tree, InotifyHub::Share::sizes);
        sizes.start();
        blockingWait(hub.settled());
        QVERIFY(hub.watchCount(InotifyHub::Share::sizes) >= hub.shareBudget(InotifyHub::Share::sizes));
        FilesystemCache cache;
        FilesystemActor actor(cache);
        blockingWait(actor.list(later.url(), false, true));
        hub.setWatchBudget(saved);
        QCOMPARE(blockingWait(cache.watchedFolders()), QList<QUrl>{later.url()});
        QSignalSpy changed(cache.notifier(), &FilesystemCacheNotifier::entriesChanged);
        later.makeFile(QStringLiteral("b.txt"), "x");
        QVERIFY(changed.wait(5000));
    }

    void invalidatingUnknownFoldersChangesNothing()
    {
        FilesystemCache cache;
        blockingWait(cache.set({folderUrl(1), false}, entryNamed(QStringLiteral("a"))));
        QSignalSpy invalidated(cache.notifier(), &FilesystemCacheNotifier::invalidated);
        blockingWait(cache.invalidate(folderUrl(2)));
        QCOMPARE(blockingWait(cache.count()), 1);
        blockingWait(cache.invalidate(folderUrl(1)));
        QCOMPARE(blockingWait(cache.count()), 0);
        QTRY_COMPARE(invalidated.count(), 1);
    }

    void invalidateAllEmptiesEverything()
    {
        PelkTest::TempTree tree;
        FilesystemCache cache;
        blockingWait(cache.set({tree.url(), false}, entryNamed(QStringLiteral("a"))));
        blockingWait(cache.set({folderUrl(1), true}, entryNamed(QStringLiteral("b"))));
        blockingWait(cache.invalidateAll());
        QCOMPARE(blockingWait(cache.count()), 0);
        QVERIFY(blockingWait(cache.watchedFolders()).isEmpty());
    }

    // A cache that goes takes its watches and its notifier with it, also while a change is
    // being delivered; the sanitizer build shows any use of what it left behind.
    void changesAfterTheCacheIsGoneDoNothing()
    {
        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("sub"));
        // The caches of the tests before may still be letting go of their watches.
        QTRY_COMPARE(InotifyHub::shared().watchCount(), m_watches);
        const int watchesBefore = m_watches;
        QPointer<FilesystemCacheNotifier> notifier;
        {
            FilesystemCache cache;
            notifier = cache.notifier();
            blockingWait(cache.set({tree.url(), false}, entryNamed(QStringLiteral("a"))));
            blockingWait(InotifyHub::shared().settled());
            QVERIFY(InotifyHub::shared().watchCount() > watchesBefore);
            tree.makeFile(QStringLiteral("racing.txt"), "x"); // may be delivered while it goes
        }
        QTRY_COMPARE(InotifyHub::shared().watchCount(), watchesBefore);
        QTRY_VERIFY(!notifier);
        tree.makeFile(QStringLiteral("later.txt"), "x");
        QCOMPARE(InotifyHub::shared().watchCount(), watchesBefore);
    }
};

PELK_TEST_CLASS(FilesystemCacheTest)
#include "FilesystemCacheTest.moc"
