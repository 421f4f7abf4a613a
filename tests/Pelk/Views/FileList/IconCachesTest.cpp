/*
 * Tests the bounded caches for icons and thumbnails: what pushes an entry out, what is never
 * stored, and how a thumbnail's key is formed. Eviction is tested by filling a cache to its bound
 * with numbered URLs and then adding one more. Thumbnail loading runs asynchronously, so the tests
 * block on each result before they look at the cache.
 */
#include "TestRegistry.h"
#include "TempTree.h"
#include "PictureBytes.h"

#include "Platform/BlockingWait.h"
#include "Views/FileViews/FirstInsertedCache.h"
#include "Views/FileViews/IconCache.h"
#include "Views/FileViews/ThumbnailCache.h"
#include "Views/FileViews/WorkspaceIcons.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace Pelk;
using PelkTest::pngBytes;

namespace {
QUrl urlNumber(int n)
{
    return QUrl::fromLocalFile(QStringLiteral("/icons/file%1.txt").arg(n));
}

} // namespace

// Both caches keep at most their capacity and forget the entry inserted first.
class IconCachesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void iconCacheForgetsTheFirstInsertedEvenWhenJustRead()
    {
        IconCache cache; // holds 512 icons
        for (int n = 0; n < 512; ++n)
            cache.insert(urlNumber(n), QIcon());
        QCOMPARE(cache.count(), 512);
        QVERIFY(cache.cached(urlNumber(0))); // a hit does not make it younger
        // Replacing a key must neither add to the count nor move the key to the back of the order;
        // otherwise number 1 would go next instead of number 0.
        cache.insert(urlNumber(0), QIcon()); // nor does replacing it
        // The 513th different key: number 0 has to make room for it.
        cache.insert(urlNumber(512), QIcon());
        QCOMPARE(cache.count(), 512);
        QVERIFY(!cache.contains(urlNumber(0)));
        QVERIFY(cache.contains(urlNumber(1)));
        QVERIFY(cache.contains(urlNumber(512)));
        // Carries on in order of insertion: with 0 gone, number 1 is now the oldest.
        cache.insert(urlNumber(513), QIcon());
        QVERIFY(!cache.contains(urlNumber(1)));
    }

    void boundOfOneKeepsTheNewest()
    {
        // The smallest useful bound: the second insert has to push out the first and still keep
        // itself.
        FirstInsertedCache<int, int> cache(1);
        cache.insert(1, 10);
        cache.insert(2, 20);
        QCOMPARE(cache.count(), 1);
        QCOMPARE(cache.value(2), std::optional<int>(20));
        QVERIFY(!cache.value(1));
    }

    void iconsByNameAreCachedOnlyWhenTheNameSettlesTheType()
    {
        IconCache cache;
        const QUrl text = QUrl::fromLocalFile(QStringLiteral("/nowhere/notes.txt"));
        const QUrl bare = QUrl::fromLocalFile(QStringLiteral("/nowhere/blob"));
        const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/nowhere/folder"));
        // Nothing needs to exist under /nowhere: the icon comes from the name and the folder flag
        // passed in.
        QVERIFY(!cache.icon(text, false).isNull());
        QVERIFY(!cache.icon(bare, false).isNull()); // a generic icon at once
        QVERIFY(!cache.icon(folder, true).isNull());
        QVERIFY(cache.contains(text));
        QVERIFY(!cache.contains(bare)); // left to the resolver, which reads its first bytes
        QVERIFY(cache.contains(folder));
        QVERIFY(!WorkspaceIcons::genericFolder().isNull());
        QVERIFY(!WorkspaceIcons::genericFolder().pixmap(16, 16).isNull());
    }

    void thumbnailKeysRoundPixelSizes()
    {
        const QUrl url = QUrl::fromLocalFile(QStringLiteral("/p/a.png"));
        // The key holds whole pixels, rounded to the nearest: 63.5 becomes 64 and 63.49 becomes
        // 63. Sizes that differ by a fraction can thus share an entry, while 64 and 128 stay
        // apart.
        QCOMPARE(ThumbnailCache::keyFor(url, QSizeF(63.5, 63.5)).width, 64);
        QCOMPARE(ThumbnailCache::keyFor(url, QSizeF(63.49, 63.49)).width, 63);
        QVERIFY(!(ThumbnailCache::keyFor(url, QSizeF(64, 64)) == ThumbnailCache::keyFor(url, QSizeF(128, 128))));
    }

    void thumbnailCacheKeepsEachPixelSize()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("photo.png"), pngBytes(400, 200));
        const QUrl url = tree.url(QStringLiteral("photo.png"));
        ThumbnailCache cache;
        // The last size is the one in pixels: 32 points at a scale of 2 make 64. The 400 x 200
        // picture is fitted into that square with its shape kept, giving 64 x 32, and 128 x 64 for
        // the larger request.
        const auto small = blockingWait(cache.thumbnail(url, QSizeF(32, 32), 2, QSizeF(64, 64)));
        const auto large = blockingWait(cache.thumbnail(url, QSizeF(64, 64), 2, QSizeF(128, 128)));
        QVERIFY(small && large);
        QCOMPARE(small->size(), QSize(64, 32));
        QCOMPARE(large->size(), QSize(128, 64));
        // The same file at two sizes takes two entries, so the larger request did not replace the
        // smaller.
        QCOMPARE(cache.count(), 2);
        QVERIFY(cache.cached(ThumbnailCache::keyFor(url, QSizeF(64, 64))));
    }

    void nothingIsCachedForWhatCannotBeDrawn()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("broken.png"), "not a picture");
        tree.makeFile(QStringLiteral("notes.txt"), "text");
        ThumbnailCache cache;
        const QSizeF pixels(64, 64);
        const QUrl remote(QStringLiteral("sftp://host/photo.png"));
        // Three ways to get no thumbnail: a file that is not local, a picture name with contents
        // that can't be decoded, and a type that is no picture.
        QVERIFY(!blockingWait(cache.thumbnail(remote, QSizeF(32, 32), 2, pixels)));
        QVERIFY(!blockingWait(cache.thumbnail(tree.url(QStringLiteral("broken.png")), QSizeF(32, 32), 2, pixels)));
        QVERIFY(!blockingWait(cache.thumbnail(tree.url(QStringLiteral("notes.txt")), QSizeF(32, 32), 2, pixels)));
        // A failed request leaves no entry behind, so it takes up no room among the thumbnails.
        QCOMPARE(cache.count(), 0);
    }

    void thumbnailCacheForgetsTheFirstInserted()
    {
        ThumbnailCache cache; // holds 256 thumbnails
        // The contents don't matter for eviction, so one tiny image serves for all keys.
        const QImage image(1, 1, QImage::Format_RGB32);
        // The upper end is included: 257 inserts, one more than fits, so exactly number 0 is
        // dropped.
        for (int n = 0; n <= 256; ++n)
            cache.insert(ThumbnailCache::keyFor(urlNumber(n), QSizeF(32, 32)), image);
        QCOMPARE(cache.count(), 256);
        QVERIFY(!cache.cached(ThumbnailCache::keyFor(urlNumber(0), QSizeF(32, 32))));
        QVERIFY(cache.cached(ThumbnailCache::keyFor(urlNumber(1), QSizeF(32, 32))));
    }
};

PELK_TEST_CLASS(IconCachesTest)
#include "IconCachesTest.moc"
