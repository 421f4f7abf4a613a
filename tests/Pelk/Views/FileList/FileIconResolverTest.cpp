/*
 * Checks which rows a FileIconResolver queues, works on and announces, with real files in a
 * temporary tree. Some tests drive it from a bare model through setVisibleRows, others hand it a
 * QListView and let what the view shows decide. The outcome is read from the resolver's queue and
 * state, from its decorationsChanged signal, and from the shared thumbnail and icon caches, which
 * are looked up by file URL. Work ends at a later time, so a test spies before it starts the work
 * and waits before it compares.
 */
#include "TestRegistry.h"
#include "TempTree.h"
#include "PictureBytes.h"

#include "Views/FileList/FileListRoles.h"
#include "Views/FileViews/FileIconResolver.h"
#include "Views/FileViews/IconCache.h"
#include "Views/FileViews/ThumbnailCache.h"

#include <QBuffer>
#include <QImage>
#include <QListView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

using namespace Pelk;
using PelkTest::pngBytes;

namespace {
// A folder of `count` pictures, listed in a model that gives each row its entry.
struct PictureFolder
{
    PelkTest::TempTree tree;
    QStandardItemModel model;
    // The URL of row n stands at index n, in step with the model, so tests slice it to say which
    // queue they expect.
    QList<QUrl> urls;

    // Writes the same 40 by 20 picture under each name, so the rows differ only by name and URL.
    explicit PictureFolder(int count, const QString &prefix)
    {
        const QByteArray png = pngBytes(40, 20);
        for (int n = 0; n < count; ++n) {
            // The number is padded to three digits: prefix "range" and n = 7 give "range-007.png".
            const QString name = QStringLiteral("%1-%2.png").arg(prefix).arg(n, 3, 10, QLatin1Char('0'));
            tree.makeFile(name, png);
            FileEntry entry;
            entry.setURL(tree.url(name));
            entry.setName(name);
            entry.setSize(png.size());
            auto *item = new QStandardItem(name);
            item->setData(QVariant::fromValue(entry), FileListRole::Entry);
            // appendRow hands the item to the model, which deletes it.
            model.appendRow(item);
            urls.push_back(entry.url());
        }
    }

    // Here `side` is in the pixels of thumbnailPixelSize(), not the value given to
    // setThumbnailSide(), since the size is part of the cache key.
    bool hasThumbnail(int row, qreal side) const
    {
        return bool(ThumbnailCache::shared().cached(ThumbnailCache::keyFor(urls[row], QSizeF(side, side))));
    }
};

// A model of one row for the file `name` of `tree`.
FileEntry addOneFile(QStandardItemModel &model, const PelkTest::TempTree &tree, const QString &name)
{
    // The file must already have been made by the caller; the entry returned is the one stored in
    // the row.
    FileEntry entry;
    entry.setURL(tree.url(name));
    entry.setName(name);
    auto *item = new QStandardItem(entry.name());
    item->setData(QVariant::fromValue(entry), FileListRole::Entry);
    model.appendRow(item);
    return entry;
}

// Delivers what is already posted, and in the second round what the first one posted. It does not
// wait for work that is still under way; for that the tests use QTRY macros or a spy.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}
} // namespace

// The resolver works for the rows shown and forgets work for rows scrolled away.
class FileIconResolverTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void queuedWorkFollowsTheVisibleRows()
    {
        PictureFolder folder(80, QStringLiteral("range"));
        FileIconResolver resolver(&folder.model);
        resolver.setThumbnailSide(16);
        // Paused before the rows are set, so the queue stays whole for the comparison.
        resolver.setPaused(true);
        // Both ends count: 0 to 4 are five rows, hence the 5 in the expected length.
        resolver.setVisibleRows(0, 4);
        settle();
        // The rows shown first, then the read-ahead below them.
        QList<QUrl> expected = folder.urls.mid(0, 5 + FileIconResolver::readAheadAfter);
        QCOMPARE(resolver.queuedURLs(), expected);
        QCOMPARE(resolver.state(), FileIconResolver::State::paused);

        resolver.setVisibleRows(50, 54);
        settle();
        QList<QUrl> now = folder.urls.mid(50, 5 + FileIconResolver::readAheadAfter);
        // The rows above come last and nearest first: 49, then 48, and so on.
        for (int row = 49; row >= 50 - FileIconResolver::readAheadBefore; --row)
            now.push_back(folder.urls[row]);
        QCOMPARE(resolver.queuedURLs(), now);

        QSignalSpy announced(&resolver, &FileIconResolver::decorationsChanged);
        resolver.setPaused(false);
        QTRY_COMPARE_WITH_TIMEOUT(resolver.state(), FileIconResolver::State::idle, 20000);
        const qreal side = resolver.thumbnailPixelSize().width();
        // `urls` is indexed up to 54 + readAheadAfter, so the folder's 80 pictures must reach past
        // a longer read-ahead.
        for (int row = 46; row <= 54 + FileIconResolver::readAheadAfter; ++row)
            QVERIFY2(folder.hasThumbnail(row, side), qPrintable(QString::number(row)));
        // The first rows were queued before the jump to row 50; a thumbnail here would mean that
        // dropped work was still done.
        for (int row = 0; row < 40; ++row)
            QVERIFY2(!folder.hasThumbnail(row, side), qPrintable(QString::number(row)));
        // One announcement for each entry queued at the end, and none for the rows dropped.
        QCOMPARE(announced.count(), now.size());
        QVERIFY(resolver.thumbnail(folder.model.index(50, 0).data(FileListRole::Entry).value<FileEntry>()));
    }

    void followsAViewAsItScrolls()
    {
        PictureFolder folder(300, QStringLiteral("view"));
        QListView view;
        view.setUniformItemSizes(true);
        view.setModel(&folder.model);
        view.resize(300, 200);
        FileIconResolver resolver(&view);
        resolver.setThumbnailSide(16);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE_WITH_TIMEOUT(resolver.state(), FileIconResolver::State::idle, 20000);
        const qreal side = resolver.thumbnailPixelSize().width();
        // The row two pixels above the viewport's lower edge. indexAt gives row -1 where no item
        // lies, which the next check catches.
        const int lastShown = view.indexAt(QPoint(5, view.viewport()->height() - 2)).row();
        QVERIFY(lastShown > 0);
        for (int row = 0; row <= lastShown; ++row)
            QVERIFY(folder.hasThumbnail(row, side));
        QVERIFY(!folder.hasThumbnail(200, side));

        view.scrollToBottom();
        QTRY_COMPARE_WITH_TIMEOUT(resolver.state(), FileIconResolver::State::idle, 20000);
        QVERIFY(folder.hasThumbnail(299, side));
        // Row 150 lies in the stretch the jump to the end skips, so it was never shown.
        QVERIFY(!folder.hasThumbnail(150, side));
    }

    void hiddenViewsStartNoWork()
    {
        PictureFolder folder(10, QStringLiteral("hidden"));
        QListView view;
        // The view has rows but is never shown, which is the case under test.
        view.setModel(&folder.model);
        FileIconResolver resolver(&view);
        resolver.setThumbnailSide(16);
        settle();
        QCOMPARE(resolver.runningCount(), 0);
        QVERIFY(resolver.queuedURLs().isEmpty()); // nothing is shown, so nothing is wanted
    }

    void namesThatDoNotTellTheTypeAreSniffed()
    {
        PelkTest::TempTree tree;
        // The name has no extension, so only the content, a script's first line, can tell the
        // type.
        tree.makeFile(QStringLiteral("blob"), "#!/bin/sh\necho hello\n");
        QStandardItemModel model;
        const FileEntry entry = addOneFile(model, tree, QStringLiteral("blob"));

        FileIconResolver resolver(&model);
        QSignalSpy announced(&resolver, &FileIconResolver::decorationsChanged);
        resolver.setVisibleRows(0, 0);
        QVERIFY(announced.wait(10000));
        QCOMPARE(announced.first().first().value<QModelIndex>().row(), 0);
        QVERIFY(IconCache::shared().contains(entry.url()));
    }

    void unreadablePicturesAreNotAskedForAgain()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("broken.png"), "not a picture");
        QStandardItemModel model;
        const FileEntry entry = addOneFile(model, tree, QStringLiteral("broken.png"));

        FileIconResolver resolver(&model);
        resolver.setThumbnailSide(16);
        resolver.setVisibleRows(0, 0);
        QTRY_COMPARE(resolver.state(), FileIconResolver::State::idle);
        resolver.setVisibleRows(0, 0); // a new pass: the failure is remembered
        // The second pass must have had its turn before the queue is read, or an empty queue would
        // prove nothing.
        settle();
        QVERIFY(resolver.queuedURLs().isEmpty());
        QCOMPARE(resolver.runningCount(), 0);
        QVERIFY(!resolver.thumbnail(entry));
    }
};

PELK_TEST_CLASS(FileIconResolverTest)
#include "FileIconResolverTest.moc"
