/*
 * Checks the sidebar's repository section against real git repositories created in a temporary
 * tree. A DiscoveryRig scans them and a Section puts the widget on top of it; clicks, keys and
 * menu entries then act on the widget, and their effect is read from the rows, the active tab, the
 * sheets or the clipboard. Scans the tests start through blockingWait have ended when the call
 * returns, while work begun by the section itself is awaited with QTRY macros. The table-driven
 * tests need no widget and call RepoRowText directly.
 */
#include "TestRegistry.h"
#include "WindowModelStores.h"
#include "SidebarTestSupport.h"
#include "../../Models/ModelTestSupport.h"
#include "../../Models/Repositories/DiscoveryFixture.h"

#include "Git/Discovery/DiscoveredRepo.h"
#include "Platform/BlockingWait.h"
#include "Models/AppState/SheetState.h"
#include "Views/DesignSystem/ActivityIndicator.h"
#include "Views/Sidebar/HiddenReposSheet.h"
#include "Views/Sidebar/RepoRowText.h"
#include "Views/Sidebar/SidebarReposSection.h"
#include "Views/Sidebar/SidebarRowDelegate.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>

using namespace Pelk;
using namespace PelkTest;

namespace {

// Writes a separator as "-", so a missing or misplaced one fails the comparison like a wrong
// entry.
QStringList entryTitles(const QMenu *menu)
{
    QStringList titles;
    for (const QAction *action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

// The title has to match exactly, down to the "…" character: callers use the result without
// testing it for null.
QAction *entry(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

// Members are built in the order they are declared, so app and sheets exist before the section
// that is given them, and they outlive it. The rig is only referred to and has to outlive the
// whole struct.
struct Section
{
    explicit Section(DiscoveryRig &rig) : section(&app, sheets, *rig.discovery)
    {
        section.resize(280, 400);
        // Shown at a fixed size because the tests ask for row rectangles and for the visibility of
        // child widgets.
        section.show();
    }
    AppState app{PelkTest::windowStores()};
    SheetState sheets;
    SidebarReposSection section;
};

} // namespace

class SidebarReposTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and data row, so no test starts from settings that another
    // one changed.
    void init() { resetStandardDefaults(); }

    // Name, uncommitted changes and pin are the same in each row; only the counts and the branch
    // vary. A count of zero drops out of both texts: 2 ahead and 0 behind gives "↑2" alone.
    void rowTexts_data()
    {
        QTest::addColumn<int>("ahead");
        QTest::addColumn<int>("behind");
        QTest::addColumn<bool>("hasBranch");
        QTest::addColumn<QString>("aheadBehind");
        QTest::addColumn<QString>("label");
        QTest::newRow("ahead") << 2 << 0 << true << "↑2" << "Repository: api, branch main, uncommitted changes, 2 ahead, manually pinned";
        QTest::newRow("behind") << 0 << 5 << true << "↓5" << "Repository: api, branch main, uncommitted changes, 5 behind, manually pinned";
        QTest::newRow("both") << 2 << 3 << true << "↑2 ↓3"
                              << "Repository: api, branch main, uncommitted changes, 2 ahead, 3 behind, manually pinned";
        QTest::newRow("no branch") << 2 << 0 << false << "↑2" << "Repository: api, uncommitted changes, 2 ahead, manually pinned";
    }

    void rowTexts()
    {
        QFETCH(int, ahead);
        QFETCH(int, behind);
        QFETCH(bool, hasBranch);
        QFETCH(QString, aheadBehind);
        QFETCH(QString, label);
        // Nothing is read from disk for this path, so the folder need not exist. The true is where
        // "manually pinned" in the expected labels comes from; the other fields are set by hand
        // below.
        DiscoveredRepo repo = DiscoveredRepo::unread(QUrl::fromLocalFile("/x/api"), true);
        repo.name = QStringLiteral("api");
        repo.branch = hasBranch ? std::optional<QString>(QStringLiteral("main")) : std::nullopt;
        repo.isDirty = true;
        repo.aheadCount = ahead;
        repo.behindCount = behind;
        QCOMPARE(RepoRowText::aheadBehind(repo), aheadBehind);
        QCOMPARE(RepoRowText::accessibilityLabel(repo), label);
    }

    void activeRepositoryIsOnThePathText_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("inside");
        QTest::newRow("root") << "/x/repo" << true;
        QTest::newRow("below") << "/x/repo/src" << true;
        QTest::newRow("trailing slash") << "/x/repo/" << true;
        // This name and the next begin with the text "/x/repo" but are other folders, so comparing
        // bare prefixes would wrongly accept them. The match has to end at a path separator or at
        // the end of the path.
        QTest::newRow("longer name") << "/x/repository" << false;
        QTest::newRow("older sibling") << "/x/repo-old" << false;
        QTest::newRow("parent") << "/x" << false;
    }

    void activeRepositoryIsOnThePathText()
    {
        QFETCH(QString, folder);
        QFETCH(bool, inside);
        // The order of arguments matters: the repository comes first, the folder second. The
        // "parent" row shows it, as /x holds the repository but does not lie inside it.
        QCOMPARE(RepoRowText::contains(QUrl::fromLocalFile("/x/repo"), QUrl::fromLocalFile(folder)), inside);
    }

    void rowsShowStatusOpenAndFollowTheActiveTab()
    {
        DiscoveryRig rig({"code"});
        GitRepo api = GitRepo::withFirstCommit(rig.tree.path("code/api"));
        api.write("b", "stashed\n");
        // A plain git stash leaves untracked files alone, so b has to be added before there is
        // anything to stash.
        api.git({"add", "b"});
        api.git({"stash", "-q"});
        // Written only after the stash, which would otherwise take this change too and leave the
        // repository without the uncommitted changes expected below.
        api.write("a", "changed\n");
        // Its path begins with the whole path of api, so a test for the active row by bare prefix
        // would confuse the two.
        GitRepo::withFirstCommit(rig.tree.path("code/api-old"));
        GitRepo::withFirstCommit(rig.tree.path("code/web"));
        // The scan is finished before the section is built, so the rows can be compared without
        // waiting.
        blockingWait(rig.discovery->refresh(true));
        Section s(rig);
        SidebarList *list = s.section.list();
        QCOMPARE(rowTitles(list), (QStringList{"api", "api-old", "web"}));
        QCOMPARE(rowData(list, 0, SidebarRole::detail).toString(), QStringLiteral("main"));
        QCOMPARE(rowData(list, 0, SidebarRole::stashCount).toInt(), 1);
        QVERIFY(rowData(list, 0, SidebarRole::dirty).toBool());
        // The row as a whole has no tooltip; the texts belong to the marks tested next.
        QVERIFY(rowData(list, 0, Qt::ToolTipRole).toString().isEmpty());
        // Each mark has its own tooltip, shown where the mark is.
        auto *delegate = qobject_cast<SidebarRowDelegate *>(list->itemDelegate());
        QVERIFY(delegate);
        // The option is given the row's real rectangle and the list's font so that geometry()
        // yields the places where the marks stand in the view.
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = list->visualRect(list->model()->index(0, 0));
        option.font = list->font();
        const SidebarRowDelegate::Geometry marks = SidebarRowDelegate::geometry(option, list->model()->index(0, 0), false);
        const QList<std::pair<QRectF, QString>> expected{{marks.stash, QStringLiteral("1 stash")},
                                                         {marks.dirty, QStringLiteral("Uncommitted changes")}};
        for (const auto &[mark, tip] : expected) {
            // An empty rectangle would mean the mark is not laid out, and its centre would then
            // prove nothing.
            QVERIFY2(!mark.isEmpty(), qPrintable(tip));
            const QPoint at = mark.center().toPoint();
            // Item views handle tooltip events on their viewport, so the position is given in
            // viewport coordinates and again in global ones.
            QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            QApplication::sendEvent(list->viewport(), &help);
            QTRY_COMPARE(QToolTip::text(), tip);
            // Taken down so that the text of this mark is not still there when the next one is
            // tested.
            QToolTip::hideText();
        }
        QVERIFY(!rowData(list, 2, SidebarRole::dirty).toBool());
        s.section.setShowCount(true);
        QCOMPARE(s.section.countText(), QStringLiteral("3"));

        clickRow(list, 0);
        // The repository's root may end in a slash and the tab's address does not, so the slash is
        // stripped before comparing.
        QCOMPARE(activeURL(s.app), rig.discovery->repos().at(0).root.adjusted(QUrl::StripTrailingSlash));
        QVERIFY(rowData(list, 0, SidebarRole::active).toBool());
        QVERIFY(!rowData(list, 1, SidebarRole::active).toBool());
        // A folder below the root keeps the repository's row active, not only the root itself.
        s.app.activePane()->activeTab()->navigate(QUrl::fromLocalFile(rig.tree.makeDir("code/api/src")));
        QVERIFY(rowData(list, 0, SidebarRole::active).toBool());
        // By the keyboard: down to the next row, Return.
        list->setFocus();
        // The click left row 0 current, so one step down reaches api-old, and Return has to open
        // it as a click would.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(activeURL(s.app), rig.discovery->repos().at(1).root.adjusted(QUrl::StripTrailingSlash));
        QVERIFY(!rowData(list, 0, SidebarRole::active).toBool());
        QVERIFY(rowData(list, 1, SidebarRole::active).toBool());
    }

    void navigationOutsideTheRootsFindsRepositories()
    {
        DiscoveryRig rig({"code"});
        GitRepo::withFirstCommit(rig.tree.path("code/api"));
        GitRepo::withFirstCommit(rig.tree.path("elsewhere/tool"));
        blockingWait(rig.discovery->refresh(true));
        Section s(rig);
        QCOMPARE(rowTitles(s.section.list()), QStringList{"api"});
        // Only "code" is a search root, so the first scan could not find tool. No refresh is asked
        // for here: going to the folder that holds it has to be enough.
        s.app.activePane()->activeTab()->navigate(rig.folder("elsewhere"));
        QTRY_COMPARE(rowTitles(s.section.list()), (QStringList{"api", "tool"}));
    }

    void menuEntriesAndWhatTheyDo()
    {
        DiscoveryRig rig({"code"});
        // The space and the accent show whether "Copy Path" gives the plain path or one with
        // percent escapes.
        GitRepo::withFirstCommit(rig.tree.path("code/my repo é"));
        blockingWait(rig.discovery->refresh(true));
        Section s(rig);
        // A copy, so the menu and the root used below stay the same while discovery changes its
        // own list.
        const DiscoveredRepo scanned = rig.discovery->repos().at(0);
        std::unique_ptr<QMenu> menu(s.section.repoContextMenu(scanned, nullptr));
        const QStringList common{"Open in Pane", "Open in New Tab", "Open in New Window", "-", "Reveal in the file manager",
                                 "Open in Terminal", "Copy Path", "-", "Show Git History", "Show Branches", "-", "Pull",
                                 "Push", "Fetch", "-"};
        QCOMPARE(entryTitles(menu.get()), (common + QStringList{"Hide from Sidebar", "Refresh Status", "-", "Show Hidden Repos…"}));
        // The menu has 19 actions, five of them separators: four in the common part and one before
        // "Show Hidden Repos…".
        QCOMPARE(menu->actions().size() - 5, 14);

        const QUrl root = scanned.root;
        entry(menu.get(), "Show Git History")->trigger();
        QCOMPARE(s.sheets.historyURL(), root);
        entry(menu.get(), "Show Branches")->trigger();
        QCOMPARE(s.sheets.branchPickerRepo(), root);
        entry(menu.get(), "Copy Path")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), rig.tree.path("code/my repo é"));
        const qsizetype tabs = s.app.activePane()->tabs().size();
        // Triggered twice to show that an open tab on the same folder is not reused: two tabs
        // more, not one.
        entry(menu.get(), "Open in New Tab")->trigger();
        entry(menu.get(), "Open in New Tab")->trigger();
        QCOMPARE(s.app.activePane()->tabs().size(), tabs + 2);
        QCOMPARE(activeURL(s.app), root.adjusted(QUrl::StripTrailingSlash));

        // Pinned by hand: the pin, and "Unpin Manual Entry" above "Hide from Sidebar".
        QVERIFY(blockingWait(rig.discovery->addManualRepo(root)));
        // The scan had already listed this repository, so its existing row has to take the pin.
        QVERIFY(rowData(s.section.list(), 0, SidebarRole::pinned).toBool());
        {
            // The pin tells what it means where it is.
            SidebarList *list = s.section.list();
            QStyleOptionViewItem option;
            option.initFrom(list->viewport());
            option.rect = list->visualRect(list->model()->index(0, 0));
            option.font = list->font();
            const QRectF pin = SidebarRowDelegate::geometry(option, list->model()->index(0, 0), false).pin;
            QVERIFY(!pin.isEmpty());
            const QPoint at = pin.center().toPoint();
            QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            QApplication::sendEvent(list->viewport(), &help);
            QTRY_COMPARE(QToolTip::text(), QStringLiteral("Manually pinned"));
            QToolTip::hideText();
        }
        // Built from the repository as discovery now holds it; the copy taken earlier dates from
        // before the pin and would give the old menu.
        std::unique_ptr<QMenu> pinned(s.section.repoContextMenu(rig.discovery->repos().at(0), nullptr));
        QCOMPARE(entryTitles(pinned.get()),
                 (common + QStringList{"Unpin Manual Entry", "Hide from Sidebar", "Refresh Status", "-", "Show Hidden Repos…"}));
        entry(pinned.get(), "Unpin Manual Entry")->trigger();
        // The row is still there after unpinning because the repository lies under a search root;
        // only its mark goes.
        QVERIFY(!rowData(s.section.list(), 0, SidebarRole::pinned).toBool());
    }

    // Follows one repository through hiding, a new scan, the sheet that lists it and its return to
    // the sidebar.
    void hideThenUnhideInTheSheet()
    {
        DiscoveryRig rig({"code"});
        GitRepo::withFirstCommit(rig.tree.path("code/api"));
        GitRepo::withFirstCommit(rig.tree.path("code/web"));
        blockingWait(rig.discovery->refresh(true));
        Section s(rig);
        std::unique_ptr<QMenu> menu(s.section.repoContextMenu(rig.discovery->repos().at(0), nullptr));
        entry(menu.get(), "Hide from Sidebar")->trigger();
        QCOMPARE(rowTitles(s.section.list()), QStringList{"web"});
        // The folder is still on disk, so a forced scan meets it again; the hidden mark has to
        // outlast that.
        blockingWait(rig.discovery->refresh(true));
        QCOMPARE(rowTitles(s.section.list()), QStringList{"web"});

        // The menu was made for the repository hidden since, but this entry concerns the section
        // and works all the same.
        entry(menu.get(), "Show Hidden Repos…")->trigger();
        HiddenReposSheet *sheet = s.section.hiddenSheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->listedPaths(), QStringList{rig.tree.path("code/api")});
        QVERIFY(!sheet->showsEmptyState());
        sheet->unhideButtons().at(0)->click();
        // Rows come back without a refresh by the test, and in their old order, api before web.
        QTRY_COMPARE(rowTitles(s.section.list()), (QStringList{"api", "web"}));
        QVERIFY(sheet->showsEmptyState());
        // Return closes it through "Done".
        QTest::keyClick(sheet, Qt::Key_Return);
        // The section has to let go of the sheet once it is closed; waiting allows for this to
        // happen later in the event loop.
        QTRY_VERIFY(!s.section.hiddenSheet());
    }

    // While a scan runs the indicator beside "+" shows and turns; when it ends it goes and
    // stops.
    void theScanningIndicatorTurnsWhileScanning()
    {
        DiscoveryRig rig({"code"});
        GitRepo::withFirstCommit(rig.tree.path("code/api"));
        blockingWait(rig.discovery->refresh(true));
        Section s(rig);
        ActivityIndicator *indicator = s.section.scanningIndicator();
        // A scan still running would show the indicator before the click, so the test waits for
        // quiet first.
        QTRY_VERIFY(!rig.discovery->isScanning());
        QVERIFY(!indicator->isVisible());
        s.section.refreshButton()->click();
        // No event loop runs between the click and these checks, so the scan must have begun and
        // the indicator be turning by the time the click returns.
        QVERIFY(rig.discovery->isScanning());
        QVERIFY(indicator->isVisible());
        QVERIFY(indicator->isTurning());
        QCOMPARE(indicator->toolTip(), QStringLiteral("Scanning…"));
        QTRY_VERIFY(!rig.discovery->isScanning());
        QVERIFY(!indicator->isVisible());
        // Checked apart from visibility, since an indicator could be hidden and still go on
        // turning.
        QVERIFY(!indicator->isTurning());
    }

    void addingAFolderByHand()
    {
        DiscoveryRig rig({"code"});
        blockingWait(rig.discovery->refresh(true));
        Section s(rig);
        // Shown with no repositories, the section scans once; the hint stands when it ends.
        QTRY_COMPARE(s.section.list()->emptyText(),
                 QStringLiteral("No git repositories found in your search roots.\nClick + to add one, or expand search in Settings."));
        QStringList alerts;
        // Takes the place of the message box and keeps both texts, so each alert adds two strings
        // to the list.
        s.section.alert = [&alerts](const QString &text, const QString &informative) { alerts << text << informative; };
        QUrl chosen = QUrl::fromLocalFile(rig.tree.makeDir("plain"));
        // Answers in place of the folder dialog. The variable is captured by reference, so
        // assigning it later changes what the next click on "+" picks.
        s.section.chooseFolder = [&chosen] { return std::optional<QUrl>(chosen); };
        s.section.addButton()->click();
        QTRY_COMPARE(alerts, (QStringList{"Not a git repository", "“plain” doesn't contain a .git folder."}));
        // A refused folder must leave nothing behind in the list.
        QVERIFY(rig.discovery->repos().isEmpty());

        GitRepo::withFirstCommit(rig.tree.path("elsewhere/tool"));
        // Outside the search root, so the repository can come into the list only by being added,
        // and it arrives pinned.
        chosen = rig.folder("elsewhere/tool");
        s.section.addButton()->click();
        QTRY_COMPARE(rowTitles(s.section.list()), QStringList{"tool"});
        QVERIFY(rowData(s.section.list(), 0, SidebarRole::pinned).toBool());
        // Still the two strings of the first alert: adding a real repository raises none.
        QCOMPARE(alerts.size(), 2);
    }
};

PELK_TEST_CLASS(SidebarReposTest)
#include "SidebarReposTest.moc"
