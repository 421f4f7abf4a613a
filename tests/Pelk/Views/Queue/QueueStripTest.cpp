#include "QueueTestSupport.h"
#include "TempTree.h"
#include "TestRegistry.h"
#include "Models/Shortcuts/ShortcutStore.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Models/Queue/FolderSummaryCache.h"
#include "Models/Queue/QueueTexts.h"
#include "Models/Queue/QueueViewModel.h"
#include "Models/Remotes/RemoteSession.h"
#include "Views/Queue/QueueStrip.h"
#include "Models/AppState/SheetState.h"

#include "Transfers/TransferQueue.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace Pelk;
using namespace PelkTest;

namespace {
struct StripFixture
{
    TransferQueue queue;
    ManualPulseTimer::State pulse;
    QueueViewModel vm{queue, std::make_unique<ManualPulseTimer>(pulse)};
    AppState app;
    SheetState sheets;
    QueueStrip strip{app, sheets, vm, PreferencesStore::shared()};

    StripFixture() { PreferencesStore::shared().setShowHiddenFiles(false); }
    void show(const QUrl &folder) { app.activePane()->activeTab()->navigate(folder); }
};
} // namespace

class QueueStripTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void paneSummary()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("box/a"), QByteArray(1500, 'a'));
        tree.makeFile(QStringLiteral("box/b"), QByteArray(2500, 'b'));
        tree.makeFile(QStringLiteral("box/c"), QByteArray(1000, 'c'));
        tree.makeFile(QStringLiteral("box/.hidden"), QByteArray(9000, 'h'));
        tree.makeDir(QStringLiteral("box/sub"));
        tree.makeFile(QStringLiteral("one/only"), QByteArray(10, 'x'));
        StripFixture f;
        f.show(tree.url(QStringLiteral("box")));
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("4 items \u00B7 5 KB"), 10000);
        QVERIFY(!f.strip.showsSelection());

        // The watcher of the folder's listing tells the strip of a new file.
        tree.makeFile(QStringLiteral("box/d"), QByteArray(2000, 'd'));
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("5 items \u00B7 7 KB"), 10000);

        PreferencesStore::shared().setShowHiddenFiles(true);
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("6 items \u00B7 16 KB"), 10000);
        PreferencesStore::shared().setShowHiddenFiles(false);

        f.show(tree.url(QStringLiteral("one")));
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("1 item \u00B7 1 KB"), 10000);
        f.show(tree.url(QStringLiteral("missing")));
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("\u2014"), 10000);
        f.show(QUrl(QStringLiteral("pelk-sftp://0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0/home")));
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("\u2014"), 10000);
    }

    // A remote tab is counted from the rows its list read (never listed again for the strip):
    // the count and the files' sizes, "—" only while the rows are still of the folder before.
    void remoteFolderIsCountedFromItsListing()
    {
        Connection box;
        box.id = QUuid::createUuid();
        box.name = QStringLiteral("Box");
        box.kind = ConnectionKind::sftp;
        auto session = std::make_shared<RemoteSession>(box);
        StripFixture f;
        TabState *tab = f.app.activePane()->newRemoteTab(session, QStringLiteral("/home/ada"));
        f.app.activePane()->setActiveTabID(tab->id());
        const auto entry = [&session](const QString &path, qint64 size, bool folder) {
            return FileEntry(session->url(path), path.section(QLatin1Char('/'), -1), size, folder);
        };
        tab->setCachedEntries({entry(QStringLiteral("/home/ada/a.txt"), 1500, false),
                               entry(QStringLiteral("/home/ada/b.bin"), 2500, false),
                               entry(QStringLiteral("/home/ada/src"), 4096, true)});
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("3 items \u00B7 4 KB"), 10000);
        tab->navigate(session->url(QStringLiteral("/home/ada/src")));
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("\u2014"), 10000);
        tab->setCachedEntries({});
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("0 items \u00B7 Zero KB"), 10000);
    }

    // Counts are grouped as the locale groups them (the tests run in en_US).
    void largeCountsAreGrouped_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("listed");
        QTest::newRow("999") << 999 << "999 selected \u00B7 1 KB" << "999 items \u00B7 1 KB";
        QTest::newRow("1,000") << 1000 << "1,000 selected \u00B7 1 KB" << "1,000 items \u00B7 1 KB";
        QTest::newRow("100,000") << 100000 << "100,000 selected \u00B7 1 KB" << "100,000 items \u00B7 1 KB";
        QTest::newRow("1,234,567") << 1234567 << "1,234,567 selected \u00B7 1 KB" << "1,234,567 items \u00B7 1 KB";
    }
    void largeCountsAreGrouped()
    {
        QFETCH(int, items);
        QFETCH(QString, selected);
        QFETCH(QString, listed);
        ItemsSummary summary;
        summary.items = items;
        summary.bytes = 1000;
        summary.sizeKnown = true;
        summary.readable = true;
        QCOMPARE(QueueTexts::selectionSummary(summary), selected);
        QCOMPARE(QueueTexts::paneSummary(summary), listed);
    }

    void selectionSummary()
    {
        TempTree tree;
        const QString a = tree.makeFile(QStringLiteral("a"), QByteArray(1500, 'a'));
        const QString b = tree.makeFile(QStringLiteral("b"), QByteArray(2500, 'b'));
        const QString folder = tree.makeDir(QStringLiteral("sub"));
        StripFixture f;
        f.show(tree.url());
        f.app.setSelectedURLs({QUrl::fromLocalFile(folder)});
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("1 selected \u00B7 Zero KB"), 10000);
        QVERIFY(f.strip.showsSelection());
        f.app.setSelectedURLs({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("2 selected \u00B7 4 KB"), 10000);
    }

    // A summary is read once and kept however often the strip is drawn; dropping the summaries
    // (as a finished transfer does) reads them again.
    void finishedJobsRefreshSummaries()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("a"), QByteArray(3000, 'a'));
        FolderSummaryCache cache;
        QSignalSpy changed(&cache, &FolderSummaryCache::summaryChanged);
        cache.folder(tree.url(), false);
        QTRY_VERIFY_WITH_TIMEOUT(cache.folder(tree.url(), false).has_value(), 10000);
        QCOMPARE(cache.folder(tree.url(), false)->items, 1);
        const int reads = changed.count();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(cache.folder(tree.url(), false)->bytes, 3000); // drawing again reads nothing
        QCOMPARE(changed.count(), reads);
        tree.makeFile(QStringLiteral("b"), QByteArray(1000, 'b'));
        cache.invalidateAll();
        QVERIFY(cache.folder(tree.url(), false).has_value()); // the old one stands until the new one is read
        QTRY_COMPARE_WITH_TIMEOUT(cache.folder(tree.url(), false)->items, 2, 10000);
        QCOMPARE(cache.folder(tree.url(), false)->bytes, 4000);
    }

    // A selected folder is sized by everything below it once that is summed, and shows "—"
    // until then, never "Zero KB".
    void selectedFoldersCountTheirTrees()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("Music/a/song.ogg"), QByteArray(1'400'000, 's'));
        tree.makeFile(QStringLiteral("notes.txt"), QByteArray(2000, 'n'));
        const QList<QUrl> urls{tree.url(QStringLiteral("Music")), tree.url(QStringLiteral("notes.txt"))};
        const ItemsSummary quick = FolderSummaryCache::readItems(urls);
        QCOMPARE(quick, (ItemsSummary{true, 2, 2000, false}));
        QCOMPARE(QueueTexts::selectionSummary(quick), QStringLiteral("2 selected \u00B7 \u2014"));

        FolderSummaryCache cache;
        QVERIFY(!cache.selection(urls));
        QTRY_VERIFY_WITH_TIMEOUT(cache.selection(urls) && cache.selection(urls)->sizeKnown, 10000);
        QCOMPARE(*cache.selection(urls), (ItemsSummary{true, 2, 1'402'000, true}));
        QCOMPARE(QueueTexts::selectionSummary(*cache.selection(urls)), QStringLiteral("2 selected \u00B7 1.4 MB"));
    }

    // Remote rows have no local size to read: a selection holding one shows "—", not the sum
    // of the local items alone ("Zero KB" for a 3 MB remote file).
    void selectedRemoteItemsLeaveTheSizeUnknown()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("notes.txt"), QByteArray(2000, 'n'));
        const QUrl remote(QStringLiteral("pelk-smb://0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0/blob.bin"));
        const QList<QUrl> urls{remote, tree.url(QStringLiteral("notes.txt"))};
        QCOMPARE(FolderSummaryCache::readItems({remote}), (ItemsSummary{true, 1, 0, false}));
        QCOMPARE(FolderSummaryCache::readItems(urls, true), (ItemsSummary{true, 2, 2000, false}));

        StripFixture f;
        f.show(tree.url());
        f.app.setSelectedURLs({remote});
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("1 selected \u00B7 \u2014"), 10000);
    }

    void queueGroup()
    {
        StripFixture f;
        QVERIFY(waitForFirstList(f.vm));
        QTRY_COMPARE(f.strip.queueLabel(), QStringLiteral("Idle"));
        QTRY_VERIFY(!f.strip.isPauseButtonShown());
        {
            std::unique_ptr<QMenu> menu(f.strip.makeContextMenu(nullptr));
            const QList<QAction *> actions = menu->actions();
            QCOMPARE(actions.size(), 5);
            QCOMPARE(actions[0]->text(), QStringLiteral("Pause All"));
            QVERIFY(!actions[0]->isEnabled());
            QVERIFY(actions[1]->isEnabled());
            QVERIFY(!actions[2]->isEnabled());
            QVERIFY(actions[3]->isSeparator());
            QCOMPARE(actions[4]->text(), QStringLiteral("Clear Completed"));
            QVERIFY(!actions[4]->isEnabled());
        }
        f.vm.receive({job(TransferStatus::running(), 25, 100), job(TransferStatus::queued(), 0, 100)});
        QCOMPARE(f.strip.queueLabel(), QStringLiteral("2 transfers \u00B7 13%"));
        QTRY_VERIFY(f.strip.isPauseButtonShown());

        // The last job completes: "✓ Complete" for the pulse's 1.2 s, then "Idle" again.
        f.vm.receive({job(TransferStatus::completed(), 100, 100)});
        QCOMPARE(f.strip.queueLabel(), QStringLiteral("\u2713 Complete"));
        QCOMPARE(f.pulse.lastInterval, 1200);
        QTRY_VERIFY(!f.strip.isPauseButtonShown());
        firePulse(f.pulse);
        QCOMPARE(f.strip.queueLabel(), QStringLiteral("Idle"));
        std::unique_ptr<QMenu> menu(f.strip.makeContextMenu(nullptr));
        QVERIFY(menu->actions()[4]->isEnabled());
    }

    // After a restart the jobs the queue's file brought back wait: the strip says how many were
    // interrupted and offers their start where the pause button stands, until they start.
    void jobsBackFromTheFileOfferTheirStart()
    {
        StripFixture f;
        QVERIFY(waitForFirstList(f.vm));
        TransferJob interrupted = job(TransferStatus::queued(), 0, 1'260'000'000);
        interrupted.restored = true;
        interrupted.interrupted = true;
        TransferJob waiting = job(TransferStatus::queued(), 0, 100);
        waiting.restored = true;
        TransferJob another = interrupted;
        another.id = QUuid::createUuid();
        f.vm.receive({interrupted, waiting});
        QTRY_COMPARE(f.strip.notice(), QStringLiteral("1 transfer was interrupted"));
        QVERIFY(f.strip.isPauseButtonShown());
        QVERIFY(f.strip.pauseButtonResumes());
        QCOMPARE(f.strip.pauseButton()->toolTip(), QStringLiteral("Resume all transfers"));
        f.vm.receive({interrupted, waiting, another});
        QTRY_COMPARE(f.strip.notice(), QStringLiteral("2 transfers were interrupted"));
        // A passing notice goes first; the count comes back after it.
        f.strip.showNotice(QStringLiteral("1 item skipped: big.bin exists"));
        QCOMPARE(f.strip.notice(), QStringLiteral("1 item skipped: big.bin exists"));
        f.strip.showNotice(QString());
        QCOMPARE(f.strip.notice(), QStringLiteral("2 transfers were interrupted"));

        // The queue's first pass takes the marks off: they run, and the strip is as ever.
        for (TransferJob *started : {&interrupted, &waiting, &another}) {
            started->restored = false;
            started->status = TransferStatus::running();
        }
        f.vm.receive({interrupted, waiting, another});
        QTRY_COMPARE(f.strip.notice(), QString());
        QTRY_VERIFY(!f.strip.pauseButtonResumes());
        QCOMPARE(f.strip.pauseButton()->toolTip(), QStringLiteral("Pause all transfers"));
    }

    void panelAndHiddenBadge()
    {
        StripFixture f;
        QTRY_COMPARE(f.strip.hiddenBadgeText(), QStringLiteral("Hidden"));
        f.strip.hiddenBadge()->click();
        QVERIFY(PreferencesStore::shared().showHiddenFiles());
        QTRY_COMPARE(f.strip.hiddenBadgeText(), QStringLiteral("Hidden visible"));
        f.strip.hiddenBadge()->click();
        QTRY_COMPARE(f.strip.hiddenBadgeText(), QStringLiteral("Hidden"));
        // Its tooltip names Toggle Hidden's key as bound now, and follows a new binding.
        QCOMPARE(f.strip.hiddenBadge()->toolTip(), QStringLiteral("Toggle hidden files (Ctrl+Shift+.)"));
        ShortcutStore::shared().set(KeyShortcut{QStringLiteral("h"), Modifiers{1 | 4}}, CommandID::toggleHidden);
        QCOMPARE(f.strip.hiddenBadge()->toolTip(), QStringLiteral("Toggle hidden files (Ctrl+Alt+H)"));
        ShortcutStore::shared().resetAll();

        QVERIFY(!f.sheets.isQueuePanelPresented());
        f.strip.queueButton()->click();
        QVERIFY(f.sheets.isQueuePanelPresented());
        f.strip.togglePanel();
        QVERIFY(!f.sheets.isQueuePanelPresented());
    }
};

PELK_TEST_CLASS(QueueStripTest)
#include "QueueStripTest.moc"
