#include "QueueTestSupport.h"
#include "WindowModelStores.h"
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
#include "Views/FileList/FileListController.h"
#include "Views/Queue/QueueStrip.h"
#include "Models/AppState/SheetState.h"

#include "Platform/PelkError.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Remotes/RemoteAdapterDriver.h"
#include "Remotes/RemoteFilesystemAdapter.h"
#include "Transfers/TransferQueue.h"

#include <QAction>
#include <QCoro/QCoroFuture>
#include <QMenu>
#include <QPromise>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

using namespace Pelk;
using namespace PelkTest;

namespace {
// A strip over a window model whose active pane has its real file list (no widgets): the strip
// counts what that list lists.
struct StripFixture
{
    TransferQueue queue;
    ManualPulseTimer::State pulse;
    QueueViewModel vm{queue, std::make_unique<ManualPulseTimer>(pulse)};
    AppState app{PelkTest::windowStores()};
    SheetState sheets;
    FileListController list{app.activePane(), &app};
    QueueStrip strip{app, sheets, vm, PreferencesStore::shared()};

    StripFixture() { PreferencesStore::shared().setShowHiddenFiles(false); }
    void show(const QUrl &folder) { app.activePane()->activeTab()->navigate(folder); }
    // A session of the kind over the test's own server.
    static std::shared_ptr<RemoteSession> remoteSession(std::shared_ptr<RemoteFilesystemAdapter> adapter,
                                                        ConnectionKind kind = ConnectionKind::sftp)
    {
        Connection box;
        box.id = QUuid::createUuid();
        box.name = QStringLiteral("Box");
        box.kind = kind;
        return std::make_shared<RemoteSession>(box, std::make_shared<RemoteAdapterDriver>(RemoteSession::scheme(kind), box.id, adapter));
    }
    // Shows the folder and waits for its rows: the list then writes its own (empty) selection
    // to the window, so a selection the test makes after stays.
    bool showListed(const QUrl &folder)
    {
        show(folder);
        return QTest::qWaitFor([this, folder] { return list.loadedURL() == folder && !list.isLoading(); }, 10000);
    }
};

// A server whose folders hold what the test puts there (path to rows).
class FixedAdapter : public RemoteFilesystemAdapter
{
public:
    QHash<QString, QList<RemoteListing>> folders;
    QCoro::Task<QList<RemoteListing>> listRemote(QString at, CancellationToken = {}) override
    {
        if (!folders.contains(at))
            throw PelkError(QStringLiteral("No such folder."));
        co_return folders.value(at);
    }
};

// A server whose listings answer when the test lets them, with as many 10-byte files as it says.
class GatedAdapter : public RemoteFilesystemAdapter
{
public:
    QCoro::Task<QList<RemoteListing>> listRemote(QString at, CancellationToken = {}) override
    {
        auto gate = std::make_shared<QPromise<int>>();
        gate->start();
        m_gates.insert(at, gate);
        QFuture<int> opened = gate->future();
        const int count = co_await WorkPool::joining(opened);
        QList<RemoteListing> rows;
        for (int i = 0; i < count; ++i)
            rows.append({at + QStringLiteral("/f%1").arg(i), QStringLiteral("f%1").arg(i), 10, false, std::nullopt});
        co_return rows;
    }
    bool waiting(const QString &at) const { return m_gates.contains(at); }
    void open(const QString &at, int files)
    {
        const auto gate = m_gates.take(at);
        gate->addResult(files);
        gate->finish();
    }

private:
    QHash<QString, std::shared_ptr<QPromise<int>>> m_gates;
};
} // namespace

class QueueStripTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The folder's figures are what the tab's list lists, local and remote alike: every row
    // counts, files add their sizes (folders nothing).
    void folderSummary_data()
    {
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QStringList>("items"); // "name:size" a file, "name/" a folder
        QTest::addColumn<QString>("text");
        QStringList tenFolders;
        for (int i = 0; i < 10; ++i)
            tenFolders << QStringLiteral("folder %1/").arg(i);
        const QStringList files{"a:1500", "b:2500", "c:1000", "sub/"};
        for (const bool remote : {false, true}) {
            const char *where = remote ? "remote" : "local";
            QTest::addRow("%s: ten folders", where) << remote << tenFolders << "10 items \u00B7 Zero KB";
            QTest::addRow("%s: files and a folder", where) << remote << files << "4 items \u00B7 5 KB";
            QTest::addRow("%s: one file", where) << remote << QStringList{"only:10"} << "1 item \u00B7 1 KB";
            QTest::addRow("%s: empty", where) << remote << QStringList{} << "0 items \u00B7 Zero KB";
        }
    }
    void folderSummary()
    {
        QFETCH(bool, remote);
        QFETCH(QStringList, items);
        QFETCH(QString, text);
        TempTree tree;
        tree.makeDir(QStringLiteral("box"));
        auto adapter = std::make_shared<FixedAdapter>();
        QList<RemoteListing> &rows = adapter->folders[QStringLiteral("/box")];
        for (const QString &item : std::as_const(items)) {
            const QString name = item.section(QLatin1Char(':'), 0, 0).remove(QLatin1Char('/'));
            const bool folder = item.endsWith(QLatin1Char('/'));
            const qint64 size = item.section(QLatin1Char(':'), 1).toLongLong();
            rows.append({QStringLiteral("/box/") + name, name, folder ? 4096 : size, folder, std::nullopt});
            if (folder)
                tree.makeDir(QStringLiteral("box/") + name);
            else
                tree.makeFile(QStringLiteral("box/") + name, QByteArray(size, 'x'));
        }
        StripFixture f;
        if (remote) {
            TabState *tab = f.app.activePane()->newRemoteTab(f.remoteSession(adapter), QStringLiteral("/box"));
            f.app.activePane()->setActiveTabID(tab->id());
        } else {
            f.show(tree.url(QStringLiteral("box")));
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), text, 10000);
        QVERIFY(!f.strip.showsSelection());
    }

    // The figures follow the folder: a new file, hidden files shown, another folder, a folder
    // that cannot be listed ("—").
    void folderSummaryFollowsTheList()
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

        // The watcher of the folder tells the list of a new file.
        tree.makeFile(QStringLiteral("box/d"), QByteArray(2000, 'd'));
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("5 items \u00B7 7 KB"), 10000);

        PreferencesStore::shared().setShowHiddenFiles(true);
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("6 items \u00B7 16 KB"), 10000);
        PreferencesStore::shared().setShowHiddenFiles(false);
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("5 items \u00B7 7 KB"), 10000);

        f.show(tree.url(QStringLiteral("one")));
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("1 item \u00B7 1 KB"), 10000);
        f.show(tree.url(QStringLiteral("missing")));
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("\u2014"), 10000);
        f.show(QUrl(QStringLiteral("pelk-sftp://0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0/home")));
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("\u2014"), 10000);
    }

    // While the next folder's rows are being listed the last figures stand a moment (moving
    // between folders does not blink), then "—" until the rows are in; never the figures of
    // the folder before under the new one for long.
    void aFolderStillBeingListedShowsADash()
    {
        auto adapter = std::make_shared<GatedAdapter>();
        StripFixture f;
        const auto session = f.remoteSession(adapter);
        TabState *tab = f.app.activePane()->newRemoteTab(session, QStringLiteral("/one"));
        f.app.activePane()->setActiveTabID(tab->id());
        QTRY_VERIFY_WITH_TIMEOUT(adapter->waiting(QStringLiteral("/one")), 10000);
        adapter->open(QStringLiteral("/one"), 3);
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("3 items \u00B7 1 KB"), 10000);
        tab->navigate(session->url(QStringLiteral("/two")));
        QTRY_VERIFY_WITH_TIMEOUT(adapter->waiting(QStringLiteral("/two")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("\u2014"), 10000);
        adapter->open(QStringLiteral("/two"), 12);
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("12 items \u00B7 1 KB"), 10000);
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
        QVERIFY(f.showListed(tree.url()));
        f.app.setSelectedURLs({QUrl::fromLocalFile(folder)});
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("1 selected \u00B7 Zero KB"), 10000);
        QVERIFY(f.strip.showsSelection());
        f.app.setSelectedURLs({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("2 selected \u00B7 4 KB"), 10000);
    }

    // A selected item adds what its row shows (the listing's rule): a link its target's size, a
    // dangling link its own, a pipe nothing; the folder's figures and the selection's agree.
    void selectionSumsWhatItsRowShows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("size");
        QTest::newRow("a file") << "file" << "3 KB";
        QTest::newRow("a link to a file") << "link" << "3 KB";
        QTest::newRow("a dangling link") << "dangling" << "1 KB";
        QTest::newRow("a fifo") << "fifo" << "Zero KB";
    }
    void selectionSumsWhatItsRowShows()
    {
        QFETCH(QString, kind);
        QFETCH(QString, size);
        TempTree tree;
        const QString target = tree.makeFile(QStringLiteral("target"), QByteArray(2500, 't'));
        tree.makeDir(QStringLiteral("box"));
        const QString item = tree.path(QStringLiteral("box/item"));
        if (kind == QLatin1String("file"))
            tree.makeFile(QStringLiteral("box/item"), QByteArray(2500, 'f'));
        else if (kind == QLatin1String("link"))
            tree.makeLink(QStringLiteral("box/item"), target);
        else if (kind == QLatin1String("dangling"))
            tree.makeLink(QStringLiteral("box/item"), tree.path(QStringLiteral("gone")));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(item).constData(), 0644), 0);
        StripFixture f;
        QVERIFY(f.showListed(tree.url(QStringLiteral("box"))));
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("1 item \u00B7 ") + size, 10000);
        f.app.setSelectedURLs({QUrl::fromLocalFile(item)});
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("1 selected \u00B7 ") + size, 10000);
    }

    // A selection's summary is read once and kept however often the strip is drawn; dropping
    // it (as a finished transfer does) reads it again.
    void finishedJobsRefreshTheSelection()
    {
        TempTree tree;
        const QString a = tree.makeFile(QStringLiteral("a"), QByteArray(3000, 'a'));
        const QList<QUrl> urls{QUrl::fromLocalFile(a)};
        FolderSummaryCache cache;
        QSignalSpy changed(&cache, &FolderSummaryCache::summaryChanged);
        QVERIFY(!cache.selection(urls));
        QTRY_VERIFY_WITH_TIMEOUT(cache.selection(urls).has_value(), 10000);
        QCOMPARE(cache.selection(urls)->bytes, 3000);
        const int reads = changed.count();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(cache.selection(urls)->bytes, 3000); // drawing again reads nothing
        QCOMPARE(changed.count(), reads);
        tree.makeFile(QStringLiteral("a"), QByteArray(4000, 'a'));
        cache.invalidateAll();
        QCOMPARE(changed.count(), reads + 1);
        QTRY_COMPARE_WITH_TIMEOUT(cache.selection(urls).value_or(ItemsSummary{}).bytes, 4000, 10000);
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

        // The row selected in a remote tab's list.
        auto adapter = std::make_shared<FixedAdapter>();
        adapter->folders[QStringLiteral("/share")] = {{QStringLiteral("/share/blob.bin"), QStringLiteral("blob.bin"), 3'000'000, false, std::nullopt}};
        StripFixture f;
        const auto session = f.remoteSession(adapter, ConnectionKind::smb);
        TabState *tab = f.app.activePane()->newRemoteTab(session, QStringLiteral("/share"));
        f.app.activePane()->setActiveTabID(tab->id());
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.paneText(), QStringLiteral("1 item \u00B7 3 MB"), 10000);
        f.app.setSelectedURLs({session->url(QStringLiteral("/share/blob.bin"))});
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
