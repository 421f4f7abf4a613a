// Every row of the palette run from the keyboard in a main window, with what it did: the
// sheet field set, the window command run, the pane count, the tab opened, the folder reached.
#include "TestRegistry.h"
#include "PaletteTestSupport.h"

#include "Models/Navigation/StandardLocation.h"
#include "Views/Commands/ActionRegistry.h"
#include "Models/AppState/SheetState.h"

using namespace Pelk;
using PelkTest::PaletteWindow;

namespace {

// The window as a row left it. Every row starts in "app/src" of a work tree (the project and
// the repository are "app"), with one pane of two tabs, "plain" pinned as the pane's
// workspace root and nothing selected.
struct Run
{
    // The window belongs to the test function, so a Run is valid only while that window lives. The
    // two fields after it are read before the row runs, which lets a check compare the state
    // before and after.
    PaletteWindow &w;
    QUrl start;
    QUuid firstPane;
    int sidebarToggles = 0;

    SheetState &sheets() const { return *w.window->sheetState(); }
};

using Check = std::function<void(const Run &)>;

// Stand for the starting folder, and a list of it alone, in the expected sheet fields.
QVariant startValue() { return QVariant(); }
// A marker text, replaced by resolved() before any comparison. The real folder cannot be written
// into the table because its path is known only once a window has made its tree.
QVariant startList() { return QVariant(QStringLiteral("[start]")); }

// The starting folder wherever a case wrote startValue() or startList().
QVariant resolved(const QVariant &value, const QUrl &start)
{
    // An invalid variant means the starting folder, so a field expected to hold an empty address
    // must be written as QUrl(), which makes a valid variant. The syncRight field of row 39 relies
    // on this.
    if (!value.isValid())
        return start;
    if (value == startList())
        return QVariant::fromValue(QList<QUrl>{start});
    return value;
}

// The list is copied into the returned check, which runs long after this call ends. The names are
// kept as bare pointers, so they must be string literals. A misspelled name fails: property() then
// gives an invalid variant, and resolved() does not return one for these rows.
Check fields(QList<std::pair<const char *, QVariant>> expected)
{
    // A failing QCOMPARE returns from this lambda only, not from the test function that called it.
    return [expected](const Run &run) {
        for (const auto &[name, value] : expected)
            QCOMPARE(run.sheets().property(name), resolved(value, run.start));
    };
}

Check field(const char *name, const QVariant &value)
{
    return fields({{name, value}});
}


// The relative path is resolved when the check runs, since no window, and so no tree, exists while
// the rows are being listed.
Check folder(const QString &relative)
{
    return [relative](const Run &run) { QCOMPARE(run.w.folder(), run.w.url(relative)); };
}

// The count is the one after the row has run. From one pane, "Add Pane" gives 2, while "Remove
// Pane" is expected to leave 1, so the last pane stays.
Check paneCount(int count)
{
    return [count](const Run &run) { QCOMPARE(run.w.app->paneCount(), count); };
}

struct RowCase
{
    // Used only for the name of the test row and the failure message; the row itself is looked up
    // by title.
    int row; // as numbered in the full list, from 1
    // Must equal the shown title exactly, including the folder names filled in, as in "Jump to git
    // root (app)".
    QString title;
    Check check;
};

QList<RowCase> rowCases()
{
    // Numbers 22 to 31 are left out of this list, because the loop below adds a row for each
    // standard location in that gap.
    QList<RowCase> cases{
        {1, "New Tab", [](const Run &r) {
             // The two tabs of the setup and the new one, which opens on the same folder as the
             // tab it came from.
             QCOMPARE(r.w.pane()->tabs().size(), 3);
             QCOMPARE(r.w.folder(), r.start);
         }},
        {2, "Close Tab", [](const Run &r) { QCOMPARE(r.w.pane()->tabs().size(), 1); }},
        {3, "Add Pane", paneCount(2)},
        {4, "Remove Pane", paneCount(1)},
        {5, "Set Pane Count to 1", paneCount(1)},
        {6, "Set Pane Count to 2", paneCount(2)},
        {7, "Set Pane Count to 3", paneCount(3)},
        {8, "Set Pane Count to 4", paneCount(4)},
        {9, "Toggle Inspector", [](const Run &r) { QVERIFY(r.w.app->inspectorVisible()); }},
        {10, "Toggle Sidebar", [](const Run &r) { QCOMPARE(r.sidebarToggles, 1); }},
        {11, "Swap Panes", [](const Run &r) {
             // With a single pane there is nothing to swap, so the row must leave that pane alone.
             // The real swap is tested in swapWithTwoPanes().
             QCOMPARE(r.w.app->paneCount(), 1);
             QCOMPARE(r.w.app->panes().constFirst()->id(), r.firstPane);
         }},
        {12, "Clipboard History\u2026", field("isClipboardHistoryPresented", true)},
        {13, "Save Workspace\u2026", field("isSaveWorkspacePresented", true)},
        {14, "Load Workspace\u2026", field("isLoadWorkspacePresented", true)},
        {15, "Snippets\u2026", field("isSnippetsPresented", true)},
        {16, "Trash History\u2026", field("isTrashHistoryPresented", true)},
        {17, "Jump to git root (app)", folder("app")},
        {18, "Set as Workspace Root", [](const Run &r) { QCOMPARE(r.w.pane()->workspaceRoot(), r.start); }},
        {19, "Jump to Workspace Root (plain)", folder("plain")},
        {20, "Clear Workspace Root", [](const Run &r) { QVERIFY(r.w.pane()->workspaceRoot().isEmpty()); }},
        {21, "Go to Folder\u2026", field("isGoToFolderPresented", true)},
        {32, "Rename Selected\u2026", field("bulkRenameURLs", startList())},
        {33, "Compress Selected\u2026", field("archiveURLs", startList())},
        {34, "Permissions\u2026", field("permissionsURL", startValue())},
        {35, "Search\u2026", field("searchScopeURL", startValue())},
        {36, "Find Duplicates\u2026", field("duplicatesRoot", startValue())},
        {37, "Folder Sizes\u2026", field("sizesRoot", startValue())},
        {38, "Quick Look", field("quickLookURL", startValue())},
        {39, "Sync Folders\u2026", fields({{"syncLeft", startValue()}, {"syncRight", QUrl()}, {"isSyncPresented", true}})},
        {40, "Create Symbolic Link\u2026",
         fields({{"symlinkSource", startValue()}, {"symlinkPrefersHardLink", false}, {"isSymlinkPresented", true}})},
        {41, "Create Hard Link\u2026",
         fields({{"symlinkSource", startValue()}, {"symlinkPrefersHardLink", true}, {"isSymlinkPresented", true}})},
        {42, "New File\u2026", fields({{"newFileFolder", startValue()}, {"isNewFilePresented", true}})},
        {43, "New File from Template\u2026", fields({{"newFileFolder", startValue()}, {"isNewFromTemplatePresented", true}})},
        {44, "New Folder with Selection", fields({{"newFileFolder", startValue()},
                                                  {"nfwsURLs", QVariant::fromValue(QList<QUrl>())},
                                                  {"isNewFolderWithSelectionPresented", true}})},
        {45, "Stage and Commit\u2026", [](const Run &r) { QCOMPARE(r.sheets().commitRepo(), r.w.url("app")); }},
        {46, "Stashes\u2026", [](const Run &r) { QCOMPARE(r.sheets().stashRepo(), r.w.url("app")); }},
    };
    int row = 22;
    for (StandardLocation location : allCases<StandardLocation>()) {
        // A location may have no folder on this system. Its row is still listed, and value_or()
        // then expects the pane to stay in the starting folder.
        const std::optional<QUrl> place = StandardLocations::url(location);
        cases.append({row++, "Go to " + StandardLocations::displayName(location), [place](const Run &r) {
                          QCOMPARE(r.w.folder(), place.value_or(r.start));
                      }});
    }
    return cases;
}

} // namespace

// Lets QTest carry a Check in a data column and QFETCH take it out again. The macro specialises a
// Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Check)

class PaletteRowsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyRow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<Check>("check");
        for (const RowCase &c : rowCases())
            QTest::addRow("%02d %s", c.row, qPrintable(c.title)) << c.row << c.title << c.check;
    }
    void everyRow()
    {
        QFETCH(int, row);
        QFETCH(QString, title);
        QFETCH(Check, check);
        // Each row gets a window of its own, so panes, tabs and sheet fields changed by one row
        // cannot reach the next.
        PaletteWindow w;
        w.go("app/src");
        // The first tab has already moved to "app/src", so this second tab opens there too, and
        // "Close Tab" has one tab to leave behind.
        w.pane()->newTab(w.folder());
        w.pane()->setWorkspaceRoot(w.url("plain"));
        Run run{w, w.folder(), w.app->panes().constFirst()->id()};
        QObject sidebar;
        // Takes the command over with a counter. The owner is declared after run, so it is
        // destroyed first and the handler is gone before the counter it refers to.
        w.window->actions()->handle(CommandID::toggleSidebar, &sidebar, [&run] { ++run.sidebarToggles; });

        // The full list inside the work tree has 46 rows. Looking up a title before the list has
        // settled could give a position that shifts before Return is pressed.
        w.openSettled(46);
        // Shown by category, so found by its title.
        const int shown = w.shownIndex(title);
        // Must come before the keys: with -1, key() would send no Down at all and Return would run
        // whatever row is selected first.
        QVERIFY2(shown >= 0, qPrintable(QStringLiteral("row %1, %2").arg(row).arg(title)));
        // The selection starts on the first row, so position 7 takes seven presses of Down.
        w.key(Qt::Key_Down, Qt::NoModifier, shown);
        w.key(Qt::Key_Return);
        QVERIFY(!w.app->commandPaletteVisible());
        check(run);
    }

    // With items selected, the selection rows get them (in a stable order) and row 44 its list.
    void selectionRows()
    {
        // "plain" lies outside the work tree, so the settled list has 44 rows here instead of 46.
        PaletteWindow w;
        w.go("plain");
        const QList<QUrl> picked{w.url("plain/a.txt"), w.url("plain/b.txt")};
        SheetState &sheets = *w.window->sheetState();
        const auto run = [&](const QString &title) {
            // The files are handed over in reverse, b.txt before a.txt, and selected anew for each
            // row, so a result in the order of picked does not come from the order given here.
            w.app->setSelectedURLs({picked.at(1), picked.at(0)});
            w.openSettled(44);
            w.key(Qt::Key_Down, Qt::NoModifier, w.shownIndex(title));
            w.key(Qt::Key_Return);
        };
        // Each field is read, then cleared before its sheet is presented.
        run(QStringLiteral("Rename Selected\u2026"));
        QCOMPARE(sheets.bulkRenameURLs(), picked);
        sheets.setBulkRenameURLs({});
        run(QStringLiteral("Permissions\u2026"));
        // This sheet takes a single item: the first in the stable order, a.txt.
        QCOMPARE(sheets.permissionsURL(), picked.at(0));
        sheets.setPermissionsURL({});
        run(QStringLiteral("New Folder with Selection"));
        QList<QUrl> handed = sheets.nfwsURLs();
        // The order of this list is not part of the test, so a copy is sorted before it is
        // compared.
        std::sort(handed.begin(), handed.end(), [](const QUrl &a, const QUrl &b) { return a.toString() < b.toString(); });
        QCOMPARE(handed, picked);
        sheets.setNewFolderWithSelectionPresented(false);
    }

    void swapWithTwoPanes()
    {
        PaletteWindow w;
        w.app->setPaneCount(2);
        const QUuid first = w.app->panes().at(0)->id();
        // The swap starts from the active pane, so the pane at position 0 is made active and must
        // end up at position 1.
        w.app->setActivePaneID(first);
        w.openSettled(44);
        // type() returns only when the delayed query has caught up with the field, so Return acts
        // on the filtered list and not on the full one.
        w.type("swap");
        w.key(Qt::Key_Return);
        QCOMPARE(w.app->panes().at(1)->id(), first);
        QVERIFY(!w.app->commandPaletteVisible());
    }
};

PELK_TEST_CLASS(PaletteRowsTest)
#include "PaletteRowsTest.moc"
