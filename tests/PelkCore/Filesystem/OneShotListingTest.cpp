/*
 * Lists the same folder twice through one actor, first without keeping the result and then keeping
 * it, and expects equal events from both. Between the two it checks that the cache and the hub's
 * listing watches are as they were before. A second test covers a folder that does not exist.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Filesystem/FilesystemActor.h"
#include "Filesystem/FilesystemCache.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileSystemError.h"
#include "Platform/InotifyHub.h"

#include <QTest>

#include <cerrno>

using namespace Pelk;

namespace {

// Blocks until the stream has ended, then returns its events in order. A listing that fails still
// comes back as a list, with the failure as an event in it.
QList<ListingEvent> events(ListingStream stream)
{
    return blockingWait(collectAll(stream));
}

} // namespace

// A streamed listing that is not kept (a one-shot listing) gives the events a kept one gives,
// and leaves nothing behind: no snapshot in the cache, no folder watched.
class OneShotListingTest : public QObject
{
    Q_OBJECT
    int m_listingWatches = 0; // the hub's listing watches before any row ran

private Q_SLOTS:
    // The hub is shared, so other code may already hold listing watches. Later checks compare with
    // this number and not with zero.
    void initTestCase() { m_listingWatches = InotifyHub::shared().watchCount(InotifyHub::Share::listings); }

    void givesTheKeptListingsEventsAndKeepsNothing_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("showHidden");
        QTest::addColumn<int>("firstRows");
        QTest::newRow("450 in chunks of 200") << 450 << false << 0;
        QTest::newRow("empty") << 0 << false << 0;
        QTest::newRow("hidden shown") << 30 << true << 0;
        QTest::newRow("first rows first") << 300 << false << 40;
    }

    void givesTheKeptListingsEventsAndKeepsNothing()
    {
        QFETCH(int, files);
        QFETCH(bool, showHidden);
        QFETCH(int, firstRows);
        PelkTest::TempTree tree;
        // Creates the files out of name order: with 450 files the first numbers are 0, 252 and 53.
        // The names stay distinct because 7919 is prime and files + 1 is not a multiple of it; a
        // row that broke this would make too few files and fail the size check.
        for (int i = 0; i < files; ++i)
            tree.makeFile(QStringLiteral("file-%1.txt").arg((i * 7919) % (files + 1)), "data");
        // Present in every row, so the "empty" row really lists a folder whose only file is
        // hidden.
        tree.makeFile(QStringLiteral(".hidden-file"), "x");
        FilesystemCache cache;
        FilesystemActor actor(cache);
        InotifyHub &hub = InotifyHub::shared();
        // The kept listing of the row before may still be letting go of its watch.
        QTRY_COMPARE(hub.watchCount(InotifyHub::Share::listings), m_listingWatches);
        const int listingWatches = m_listingWatches;

        ListingOptions options;
        options.showHidden = showHidden;
        options.firstRows = firstRows;
        options.keep = false;
        // The one-shot listing has to come first. After a kept one the cache would already hold a
        // snapshot, and the checks for an empty cache below would mean nothing.
        const QList<ListingEvent> once = events(actor.listStreaming(tree.url(), options));
        QCOMPARE(blockingWait(cache.count()), 0);
        QCOMPARE(blockingWait(cache.watchedFolders()), QList<QUrl>{});
        QCOMPARE(hub.watchCount(InotifyHub::Share::listings), listingWatches);

        options.keep = true;
        const QList<ListingEvent> kept = events(actor.listStreaming(tree.url(), options));
        // Compared before the loop, which uses one index for both lists.
        QCOMPARE(once.size(), kept.size());
        for (qsizetype i = 0; i < once.size(); ++i) {
            QCOMPARE(once[i].kind, kept[i].kind);
            QCOMPARE(once[i].entries, kept[i].entries);
        }
        QCOMPARE(once.last().kind, ListingEvent::Kind::complete);
        // The closing event carries the whole listing, not just the last part: 450 entries in the
        // first row, 31 with hidden files shown.
        QCOMPARE(once.last().entries.size(), files + (showHidden ? 1 : 0));
        QCOMPARE(blockingWait(cache.count()), 1); // the kept one is cached
    }

    void aFailureIsItsOnlyEvent()
    {
        PelkTest::TempTree tree;
        FilesystemCache cache;
        FilesystemActor actor(cache);
        ListingOptions options;
        options.keep = false;
        const QList<ListingEvent> missing = events(actor.listStreaming(tree.url(QStringLiteral("missing")), options));
        QCOMPARE(missing.size(), 1);
        QCOMPARE(missing.first().kind, ListingEvent::Kind::failed);
        try {
            // The event holds the error as an exception pointer, so it has to be thrown again
            // before its code can be read.
            std::rethrow_exception(missing.first().error);
        } catch (const FileSystemError &error) {
            QCOMPARE(error.code(), ENOENT);
        }
        // A failed listing must not leave an entry for the missing folder in the cache.
        QCOMPARE(blockingWait(cache.count()), 0);
    }
};

PELK_TEST_CLASS(OneShotListingTest)
#include "OneShotListingTest.moc"
