#include "TempTree.h"
#include "TestRegistry.h"

#include "Filesystem/FilesystemActor.h"
#include "Filesystem/FilesystemCache.h"
#include "Platform/BlockingWait.h"
#include "Platform/InotifyHub.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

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
    file.name = name;
    file.url = QUrl::fromLocalFile(QStringLiteral("/nonexistent/") + name);
    return {{file}, QDateTime::currentDateTimeUtc()};
}

bool has(FilesystemCache &cache, const Key &key)
{
    return blockingWait(cache.get(key)).has_value();
}

} // namespace

class FilesystemCacheTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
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
        QCOMPARE(blockingWait(cache.get({folderUrl(0), false}))->snapshot.first().name, QStringLiteral("new"));
        blockingWait(cache.set({folderUrl(100), false}, entryNamed(QStringLiteral("100"))));
        QVERIFY(has(cache, {folderUrl(0), false})); // it had become the most recent
        QVERIFY(!has(cache, {folderUrl(1), false}));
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

    void aDeepChangeDropsBothKeysAndTellsListeners()
    {
        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("one/two/three/four/five"));
        tree.makeFile(QStringLiteral("top.txt"), "x");
        FilesystemCache cache;
        FilesystemActor actor(cache);
        blockingWait(actor.list(tree.url(), false, true));
        blockingWait(actor.list(tree.url(), true, true));
        QCOMPARE(blockingWait(cache.count()), 2);
        blockingWait(InotifyHub::shared().settled());
        QSignalSpy invalidated(cache.notifier(), &FilesystemCacheNotifier::invalidated);

        tree.makeFile(QStringLiteral("one/two/three/four/five/new.txt"), "x");
        QVERIFY(invalidated.wait(5000));
        QCOMPARE(invalidated.first().first().toUrl(), tree.url());
        QCOMPARE(blockingWait(cache.count()), 0);
        QVERIFY(!has(cache, {tree.url(), false}));
        QVERIFY(!has(cache, {tree.url(), true}));
        QVERIFY(blockingWait(cache.watchedFolders()).isEmpty());

        // The next listing sees the change and caches (and watches) the folder again.
        blockingWait(actor.list(tree.url(), false, true));
        QCOMPARE(blockingWait(cache.watchedFolders()), QList<QUrl>{tree.url()});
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
        const int watchesBefore = InotifyHub::shared().watchCount();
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
