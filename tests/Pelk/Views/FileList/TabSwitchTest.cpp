/*
 * Drives one pane through tab changes and checks what the tab being left keeps and what the tab
 * shown next displays. Each test opens a folder, leaves a mark in the first tab (scroll offset and
 * selection, or a refusal message), opens a second tab, then comes back by the first tab's ID. The
 * model and scroll bar are fetched once and stay in use across switches, so state held per tab has
 * to be stored on leaving and put back on return.
 */
#include "FileListViewFixture.h"
#include "TestRegistry.h"

#include "Views/Commands/ActionRegistry.h"
#include "Views/ContextMenu/FileContextMenu.h"
#include "Views/FileList/FileListStates.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>

using namespace Pelk;
using namespace PelkTest;

// Switching between the tabs of a pane: each tab comes back as it was left.
class TabSwitchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aTabComesBackWithItsScrollSelectionAndOrder()
    {
        FileListFixture f;
        for (int i = 0; i < 300; ++i)
            f.tree.makeFile(QStringLiteral("many/file%1.txt").arg(i), "x");
        f.tree.makeFile(QStringLiteral("few/one.txt"), "1");
        QVERIFY(f.open(QStringLiteral("many")));
        TabState *first = f.tab();
        const QList<FileEntry> order = f.model()->visibleEntries();
        QScrollBar *bar = f.list()->verticalScrollBar();
        // The bar gets its range only when the rows are laid out. A maximum below 600 would clamp
        // setValue, and the offset compared later would be wrong.
        QTRY_VERIFY(bar->maximum() > 600);
        bar->setValue(600);
        f.controller()->setSelection({f.url(QStringLiteral("many/file42.txt"))});

        f.pane()->newTab(f.url(QStringLiteral("few")));
        QVERIFY(f.waitLoaded(f.url(QStringLiteral("few"))));
        // Read from the tab that was left, after the other folder has loaded: leaving must store
        // the offset, and the short list must not overwrite it.
        QCOMPARE(first->cachedScrollOffset(), 600.0);
        QVERIFY(f.controller()->selection().isEmpty());

        // The spies start just before the return, so they count only what coming back causes: one
        // reset, and no layout change, which is what a new sort would announce.
        QSignalSpy resets(f.model(), &QAbstractItemModel::modelReset);
        QSignalSpy moves(f.model(), &QAbstractItemModel::layoutChanged);
        f.pane()->setActiveTabID(first->id());
        // Shown again at once, in the order it had: nothing is sorted anew.
        QVERIFY(f.model()->isSettled());
        QCOMPARE(f.model()->visibleEntries(), order);
        QCOMPARE(f.controller()->selection(), QSet<QUrl>{f.url(QStringLiteral("many/file42.txt"))});
        QTRY_COMPARE(bar->value(), 600);
        QVERIFY(f.waitLoaded(f.url(QStringLiteral("many"))));
        // Lets late work from the load run before counting, so a second reset or a jump of the bar
        // would show.
        QTest::qWait(50);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(moves.count(), 0);
        QCOMPARE(bar->value(), 600);
    }

    // Both tabs have the same URL, so a selection remembered by folder would mix them up: a.txt
    // must return with the first tab, b.txt with the second.
    void tabsAtTheSameFolderKeepTheirOwnSelection()
    {
        FileListFixture f;
        f.tree.makeFile(QStringLiteral("a.txt"), "a");
        f.tree.makeFile(QStringLiteral("b.txt"), "b");
        QVERIFY(f.open());
        TabState *first = f.tab();
        f.controller()->setSelection({f.url(QStringLiteral("a.txt"))});
        TabState *second = f.pane()->newTab(f.url());
        QVERIFY(f.waitLoaded(f.url()));
        QVERIFY(f.controller()->selection().isEmpty());
        f.controller()->setSelection({f.url(QStringLiteral("b.txt"))});
        f.pane()->setActiveTabID(first->id());
        QVERIFY(f.waitLoaded(f.url()));
        QCOMPARE(f.controller()->selection(), QSet<QUrl>{f.url(QStringLiteral("a.txt"))});
        f.pane()->setActiveTabID(second->id());
        QVERIFY(f.waitLoaded(f.url()));
        QCOMPARE(f.controller()->selection(), QSet<QUrl>{f.url(QStringLiteral("b.txt"))});
    }

    // A paste refused in one tab (items of a remote connection on the clipboard) is said in the
    // list of that tab; another tab shows no word of it, nor does the first one shown again.
    void aRefusalStaysWithItsTab()
    {
        FileListFixture f;
        f.tree.makeFile(QStringLiteral("a.txt"), "a");
        f.tree.makeDir(QStringLiteral("other"));
        QVERIFY(f.open());
        TabState *first = f.tab();
        FileContextMenu::copy({QUrl(QStringLiteral("pelk-sftp://0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0/home/ada/notes.txt"))});
        QAction *paste = f.view->findChild<ActionRegistry *>()->fixed(QStringLiteral("paste"));
        QVERIFY(paste);
        paste->trigger();
        QCOMPARE(f.controller()->actionMessage(), std::optional(FileContextMenu::remoteItemsMessage()));
        // The controller has the message at once; the widget showing it may need the event loop,
        // hence the wait.
        QTRY_VERIFY(f.view->actionMessage()->isVisible());

        f.pane()->newTab(f.url(QStringLiteral("other")));
        QVERIFY(f.waitLoaded(f.url(QStringLiteral("other"))));
        QVERIFY(!f.controller()->actionMessage());
        QTRY_VERIFY(!f.view->actionMessage()->isVisible());
        f.pane()->setActiveTabID(first->id());
        QVERIFY(f.waitLoaded(f.url()));
        QVERIFY(!f.controller()->actionMessage());
        QVERIFY(!f.view->actionMessage()->isVisible());
        // The clipboard outlives this test, so the remote URL is taken off it.
        QGuiApplication::clipboard()->clear();
    }
};

PELK_TEST_CLASS(TabSwitchTest)
#include "TabSwitchTest.moc"
