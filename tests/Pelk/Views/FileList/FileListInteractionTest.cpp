/*
 * Drives the file list with clicks, keys, a mouse drag and direct controller calls, then checks
 * that controller, model, view and the app's selection agree. Qt Test runs the private slots; a
 * slot ending in _data fills a table, and the slot of the same name without that ending runs once
 * per row. Apart from the base name check, a test builds its own FileListFixture and fills its
 * tree before opening it. Effects that arrive later are polled with the QTRY macros or
 * waitSettled, while a plain QCOMPARE straight after a call also asserts that the effect is
 * immediate. Preferences, sort defaults and preview state come from shared objects, not from the
 * fixture.
 */
#include "TestRegistry.h"
#include "Models/Preferences/PreferencesStore.h"
#include "FileListViewFixture.h"

#include "Views/FileList/FileListColumnHeader.h"
#include "Views/FileList/FileListRoles.h"
#include "Views/ContextMenu/FileContextMenu.h"
#include "Views/FileList/FileRowContextMenu.h"
#include "Views/FileList/FileSearchInlineBar.h"
#include "Views/FileList/InlineRenameField.h"
#include "Views/FileList/ViewStylePickerBar.h"
#include "Views/FileList/FileEmptyState.h"
#include "Views/FileList/FileListStates.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

using namespace Pelk;
using PelkTest::FileListFixture;

namespace {

// One step of a click sequence: the row to click, by file name, and the keys held during the
// click.
struct Click
{
    QString name;
    Qt::KeyboardModifiers modifiers;
};

} // namespace

// addColumn and QFETCH pass the list through Qt's meta-type system, which has to know the type.
// The macro specialises a Qt template, so it stands at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(QList<Click>)

class FileListInteractionTest : public QObject
{
    Q_OBJECT

    // a.txt .. e.txt, shown in that order.
    bool openFiveFiles(FileListFixture &f)
    {
        // The files are made out of order, so an a-to-e display can only come from the list's
        // sorting and not from the order of creation.
        for (const char *name : {"c.txt", "a.txt", "e.txt", "b.txt", "d.txt"})
            f.tree.makeFile(QString::fromLatin1(name), "x");
        // The result is handed back for the caller to wrap in QVERIFY: a QVERIFY in here would
        // leave this helper only, and the test would carry on with a list that never opened.
        return f.open();
    }

private Q_SLOTS:
    // A row pairs a click sequence with the names selected once the last click is done. The steps
    // build on each other, because they run against one open list.
    void clicks_data()
    {
        QTest::addColumn<QList<Click>>("clicks");
        QTest::addColumn<QStringList>("selected");
        const auto none = Qt::NoModifier;
        const auto ctrl = Qt::ControlModifier;
        const auto shift = Qt::ShiftModifier;
        QTest::newRow("plain click selects one") << QList<Click>{{"b.txt", none}, {"d.txt", none}} << QStringList{"d.txt"};
        // The selection goes from b to b,d to b,d,e, and the last Ctrl click on the already
        // selected b takes it out again, leaving d,e.
        QTest::newRow("ctrl adds and removes") << QList<Click>{{"b.txt", none}, {"d.txt", ctrl}, {"e.txt", ctrl}, {"b.txt", ctrl}}
                                               << QStringList{"d.txt", "e.txt"};
        QTest::newRow("shift extends downwards") << QList<Click>{{"b.txt", none}, {"d.txt", shift}}
                                                 << QStringList{"b.txt", "c.txt", "d.txt"};
        QTest::newRow("shift extends upwards") << QList<Click>{{"d.txt", none}, {"a.txt", shift}}
                                               << QStringList{"a.txt", "b.txt", "c.txt", "d.txt"};
        // The anchor is the last row clicked without Shift, not any member of the selection.
        QTest::newRow("shift from the anchor") << QList<Click>{{"a.txt", none}, {"e.txt", ctrl}, {"c.txt", shift}}
                                               << QStringList{"c.txt", "d.txt", "e.txt"};
        // The first Shift click gives c to e. The second measures from c again and replaces that
        // range, so the result is a to c and not a to e.
        QTest::newRow("second shift keeps the anchor") << QList<Click>{{"c.txt", none}, {"e.txt", shift}, {"a.txt", shift}}
                                                       << QStringList{"a.txt", "b.txt", "c.txt"};
        // With no earlier click there is no anchor to extend from, so the clicked row is selected
        // alone.
        QTest::newRow("shift with nothing selected") << QList<Click>{{"c.txt", shift}} << QStringList{"c.txt"};
        // If Shift won, b would be selected as well; only the clicked c is added.
        QTest::newRow("ctrl+shift is ctrl") << QList<Click>{{"a.txt", none}, {"c.txt", ctrl | shift}}
                                            << QStringList{"a.txt", "c.txt"};
    }

    void clicks()
    {
        QFETCH(QList<Click>, clicks);
        QFETCH(QStringList, selected);
        FileListFixture f;
        QVERIFY(openFiveFiles(f));
        // The expected ranges in the table rest on this order, so it is checked before the first
        // click.
        QCOMPARE(PelkTest::shownNames(*f.model()), (QStringList{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
        for (const Click &click : clicks) {
            f.click(click.name, click.modifiers);
            // Checked after each click and not just at the end, so that a step where the app's
            // selection lags behind the controller's is caught even if a later click evens it out.
            QCOMPARE(f.app->selectedURLs(), f.controller()->selection());
        }
        QCOMPARE(f.selectedNames(), selected);
        // The view's own selection shows the same rows.
        QCOMPARE(f.list()->selectionModel()->selectedIndexes().size(), selected.size());
    }

    void shiftClickFollowsDisplayOrderAndFilter()
    {
        FileListFixture f;
        f.tree.makeFile("small.txt", "1");
        // The sizes are 300, 20, 1 and 0 bytes, all different, so sorting by size leaves no ties
        // and the order below is fully determined.
        f.tree.makeFile("big.txt", QByteArray(300, 'x'));
        f.tree.makeFile("mid.log", QByteArray(20, 'x'));
        f.tree.makeFile("tiny.txt", "");
        QVERIFY(f.open());
        f.controller()->setSortOrder({FileListSortKey::size, FileListSortDirection::descending});
        // Rows must have settled before a Shift click, since the range is taken from the rows as
        // they are shown at that moment.
        QVERIFY(PelkTest::waitSettled(*f.model()));
        QCOMPARE(PelkTest::shownNames(*f.model()), (QStringList{"big.txt", "mid.log", "small.txt", "tiny.txt"}));
        f.click("big.txt");
        f.click("small.txt", Qt::ShiftModifier);
        QCOMPARE(f.selectedNames(), (QStringList{"big.txt", "mid.log", "small.txt"}));

        // The filter hides mid.log, which lies between big.txt and small.txt. The range from
        // big.txt to tiny.txt must step over it, so a row out of sight is never selected
        // unnoticed.
        f.controller()->setFilterQuery(QStringLiteral("txt"));
        QVERIFY(PelkTest::waitSettled(*f.model()));
        // A plain click starts a new selection and a new anchor, so nothing from the range chosen
        // before the filter carries over.
        f.click("big.txt");
        f.click("tiny.txt", Qt::ShiftModifier);
        QCOMPARE(f.selectedNames(), (QStringList{"big.txt", "small.txt", "tiny.txt"}));
    }

    void keyboardSelectionReachesTheWindow()
    {
        FileListFixture f;
        QVERIFY(openFiveFiles(f));
        f.click("a.txt");
        // The key moves on from the clicked row, so the mouse click has to set the view's current
        // row as well as the selection.
        QTest::keyClick(f.list(), Qt::Key_Down);
        QCOMPARE(f.selectedNames(), QStringList{"b.txt"});
        QTest::keyClick(f.list(), Qt::Key_A, Qt::ControlModifier);
        // The count is compared on both sides because a key press changes the selection inside the
        // view first, and it must reach the controller and then the app.
        QCOMPARE(f.controller()->selection().size(), 5);
        QCOMPARE(f.app->selectedURLs().size(), 5);
    }

    // An item made by a sheet is selected once its row arrives with the folder's change.
    void selectWhenListedWaitsForTheRow()
    {
        FileListFixture f;
        QVERIFY(openFiveFiles(f));
        f.click("a.txt");
        f.controller()->selectWhenListed(f.url(QStringLiteral("made.txt")));
        // While the row is missing the request only waits: the old selection must stay and must
        // not be cleared ahead of time.
        QCOMPARE(f.selectedNames(), QStringList{"a.txt"});
        f.tree.makeFile(QStringLiteral("made.txt"));
        // The file is created behind the list's back, so the wait covers noticing the folder
        // change, reading it and adding the row; hence the long limit of ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(f.selectedNames(), QStringList{"made.txt"}, 10000);
        QCOMPARE(f.app->selectedURLs(), QSet<QUrl>{f.url(QStringLiteral("made.txt"))});
        // This row is already listed, so the selection changes within the call and a plain
        // QCOMPARE is enough.
        f.controller()->selectWhenListed(f.url(QStringLiteral("b.txt")));
        QCOMPARE(f.selectedNames(), QStringList{"b.txt"});
    }

    void spaceTogglesThePreview()
    {
        FileListFixture f;
        QVERIFY(openFiveFiles(f));
        SheetState &sheets = SheetState::shared();
        QTest::keyClick(f.list(), Qt::Key_Space);
        QVERIFY(sheets.quickLookURL().isEmpty()); // nothing selected: left to the list
        f.click("c.txt");
        QTest::keyClick(f.list(), Qt::Key_Space);
        QCOMPARE(sheets.quickLookURL(), f.url("c.txt"));
        // The same key with the same selection closes the preview, which shows as an empty URL.
        QTest::keyClick(f.list(), Qt::Key_Space);
        QVERIFY(sheets.quickLookURL().isEmpty());
    }

    void returnRenamesOneLocalItem()
    {
        FileListFixture f;
        f.tree.makeFile("report.final.pdf", "x");
        f.tree.makeFile("other.txt", "y");
        QVERIFY(f.open());
        f.click("report.final.pdf");
        f.click("other.txt", Qt::ControlModifier);
        QTest::keyClick(f.list(), Qt::Key_Return);
        QVERIFY(f.controller()->renamingURL().isEmpty()); // two selected: nothing

        // A plain click brings the selection down from two rows to one, the only count for which
        // Return starts a rename here.
        f.click("report.final.pdf");
        QTest::keyClick(f.list(), Qt::Key_Return);
        QCOMPARE(f.controller()->renamingURL(), f.url("report.final.pdf"));
        // The controller knows of the rename at once, but the editor widget inside the list may
        // appear later, so it is polled for before its pointer is fetched.
        QTRY_VERIFY(f.list()->findChild<InlineRenameField *>());
        auto *field = f.list()->findChild<InlineRenameField *>();
        QCOMPARE(field->text(), QStringLiteral("report.final.pdf"));
        // Only the part before the last extension is selected, so typing replaces the name and
        // keeps ".pdf".
        QTRY_COMPARE(field->selectedText(), QStringLiteral("report.final"));
        QVERIFY(f.model()->indexOf(f.url("report.final.pdf")).data(FileListRole::Renaming).toBool());
        // Space belongs to the field while it edits.
        QTest::keyClick(f.list(), Qt::Key_Space);
        QVERIFY(SheetState::shared().quickLookURL().isEmpty());

        // Without this the typed text would replace only the selected "report.final" and give
        // "summary.pdf.pdf".
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("summary.pdf"));
        QTest::keyClick(field, Qt::Key_Return);
        // The rename state ends as soon as Return is handled, while the change on disk is waited
        // for separately.
        QVERIFY(f.controller()->renamingURL().isEmpty());
        QTRY_VERIFY(f.tree.exists(QStringLiteral("summary.pdf")));
        QVERIFY(!f.tree.exists(QStringLiteral("report.final.pdf")));
        // The list reads the folder again (not the snapshot taken before the rename) and the
        // renamed item stays selected.
        QTRY_VERIFY(f.model()->containsEntry(f.url("summary.pdf")) && !f.model()->containsEntry(f.url("report.final.pdf")));
        // The selection is checked after the reload has finished, because reading the folder again
        // is the step that could drop the renamed item from it.
        QVERIFY(f.waitLoaded(f.url()));
        QCOMPARE(f.selectedNames(), QStringList{"summary.pdf"});
        QCOMPARE(f.app->selectedURLs(), QSet<QUrl>{f.url("summary.pdf")});
    }

    // Lengths count the characters selected when a rename starts. "report.final" is 12 of the 16
    // in "report.final.pdf". A leading dot starts no extension, so ".gitignore" gives all 10, and
    // a trailing dot has nothing behind it, so "notes." gives all 6.
    void baseNameSelection_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("length");
        QTest::newRow("extension") << "report.final.pdf" << 12;
        QTest::newRow("dot file") << ".gitignore" << 10;
        QTest::newRow("no extension") << "README" << 6;
        QTest::newRow("trailing dot") << "notes." << 6;
    }

    void baseNameSelection()
    {
        QFETCH(QString, name);
        QFETCH(int, length);
        QCOMPARE(InlineRenameField::baseNameLength(name), length);
    }

    // A rename that cannot be done leaves every file as it was and says why in a message the
    // user dismisses; the rows stay.
    void renameRefusals_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("taken") << "b.txt" << QStringLiteral("A file or folder named \u201Cb.txt\u201D already exists here.");
        // The slash alone is reason to refuse: nothing named escaped.txt exists, so this row
        // cannot pass by way of the "already exists" check.
        QTest::newRow("a path, not a name") << "../escaped.txt" << QStringLiteral("Filename cannot contain '/'.");
        QTest::newRow("reserved") << ".." << QStringLiteral("Filename '..' is reserved.");
    }

    void renameRefusals()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        FileListFixture f;
        f.tree.makeFile("a.txt", "A");
        f.tree.makeFile("b.txt", "B");
        QVERIFY(f.open());
        f.click("a.txt");
        QTest::keyClick(f.list(), Qt::Key_Return);
        // The draft is set before the commit, because commitRename takes only the URL of the item
        // and reads the new name from the controller.
        f.controller()->setRenameDraft(typed);
        f.controller()->commitRename(f.url("a.txt"));
        QTRY_VERIFY(f.controller()->actionMessage().has_value());
        QCOMPARE(*f.controller()->actionMessage(), message);
        QVERIFY(f.view->actionMessage()->isVisible());
        // A refused rename shows its message next to the rows; the error state that stands for a
        // folder that cannot be shown must not appear.
        QVERIFY(!f.view->showsError());
        QCOMPARE(f.model()->entryCount(), 2);
        QCOMPARE(f.tree.read("a.txt"), QByteArray("A"));
        QCOMPARE(f.tree.read("b.txt"), QByteArray("B"));
        // This is where "../escaped.txt" would land if the typed text were joined to the folder's
        // path: one level above the test tree.
        QVERIFY(!QFile::exists(QDir(f.tree.root()).filePath("../escaped.txt")));
        f.view->actionMessage()->dismissButton()->click();
        // Dismissing clears the controller's message as well as hiding the widget, otherwise the
        // two would disagree.
        QVERIFY(!f.controller()->actionMessage());
        QVERIFY(!f.view->actionMessage()->isVisible());
    }

    // The message of a refused rename takes room above the rows: the row being renamed, at
    // the bottom of the list, stays in sight.
    void refusedRenameKeepsTheRowInSight()
    {
        FileListFixture f;
        // Numbers are padded to two digits, file-00 to file-59, so name order equals number order
        // and file-59.txt is the bottom row. Sixty rows are meant to overflow the view, so that
        // there is something to scroll.
        for (int i = 0; i < 60; ++i)
            f.tree.makeFile(QStringLiteral("file-%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x");
        QVERIFY(f.open());
        f.list()->setFocus();
        QTest::keyClick(f.list(), Qt::Key_End);
        const QUrl last = f.url(QStringLiteral("file-59.txt"));
        QTRY_COMPARE(f.app->selectedURLs(), QSet<QUrl>{last});
        // True only if the whole row lies inside the viewport; a row cut off at the edge counts as
        // out of sight, and so does one without a valid rectangle.
        const auto inSight = [&f, &last] {
            const QRect row = f.list()->visualRect(f.model()->indexOf(last));
            return row.isValid() && f.list()->viewport()->rect().contains(row);
        };
        QVERIFY(inSight());
        f.controller()->startRename(last);
        // This name is taken by the first file, so the commit is bound to be refused and to bring
        // up the message.
        f.controller()->setRenameDraft(QStringLiteral("file-00.txt"));
        f.controller()->commitRename(last);
        QTRY_VERIFY(f.view->actionMessage()->isVisible());
        QTRY_VERIFY(inSight());
        // The poll above stops at the first moment the row is in sight. Running the pending events
        // and looking again catches a late layout pass that would push it out.
        QCoreApplication::processEvents();
        QVERIFY(inSight());
    }

    void renameEndsQuietly()
    {
        FileListFixture f;
        f.tree.makeFile("a.txt", "A");
        QVERIFY(f.open());
        f.click("a.txt");
        QTest::keyClick(f.list(), Qt::Key_Return);
        QTRY_VERIFY(f.list()->findChild<InlineRenameField *>());
        QTest::keyClick(f.list()->findChild<InlineRenameField *>(), Qt::Key_Escape);
        QVERIFY(f.controller()->renamingURL().isEmpty());
        // The field may be removed later than the rename state is cleared, so its absence is
        // polled for.
        QTRY_VERIFY(!f.list()->findChild<InlineRenameField *>());
        // Neither an unchanged name nor one of blanks only counts as a failed rename: both end
        // without a message and leave the file alone.
        for (const QString &draft : {QStringLiteral("a.txt"), QStringLiteral("   ")}) {
            f.controller()->startRename(f.url("a.txt"));
            f.controller()->setRenameDraft(draft);
            f.controller()->commitRename(f.url("a.txt"));
            QVERIFY(!f.controller()->actionMessage());
        }
        QVERIFY(f.tree.exists("a.txt"));
    }

    void filterBar()
    {
        FileListFixture f;
        f.tree.makeDir("Sub");
        f.tree.makeFile("Alpha.txt");
        f.tree.makeFile("beta.md");
        QVERIFY(f.open());
        FileSearchInlineBar *bar = f.view->filterBar();
        QVERIFY(!bar->isExpanded());
        QTest::keyClick(f.list(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar->isExpanded() && f.controller()->isFilterExpanded());
        // Typed in capitals to show that matching ignores case: "ALP" finds Alpha.txt.
        QTest::keyClicks(bar->field(), QStringLiteral("ALP"));
        QVERIFY(PelkTest::waitSettled(*f.model()));
        QCOMPARE(PelkTest::shownNames(*f.model()), QStringList{"Alpha.txt"});

        // No name contains this text, so the empty state takes the place of the list. The query
        // has outer spaces so that the check on the payload shows it is reported as typed, not
        // trimmed.
        bar->field()->setText(QStringLiteral(" zz "));
        QVERIFY(PelkTest::waitSettled(*f.model()));
        QCOMPARE(f.view->currentBody(), f.view->emptyState());
        QCOMPARE(f.view->emptyState()->reason().kind, FileEmptyState::Reason::Kind::filterHidEverything);
        QCOMPARE(f.view->emptyState()->reason().payload, QStringLiteral(" zz "));

        // Another folder starts unfiltered; the bar stays open.
        QVERIFY(f.navigate("Sub"));
        // Both the controller's query and the bar's text are checked, since clearing just one
        // would leave the bar showing a filter that is not applied.
        QCOMPARE(f.controller()->filterQuery(), QString());
        QCOMPARE(bar->query(), QString());
        QVERIFY(bar->isExpanded());
        QTRY_COMPARE(f.view->currentBody(), f.view->emptyState());
        // Sub has no items, so the reason must change from the filter to the folder itself; an old
        // query still in force would give the wrong reason.
        QCOMPARE(f.view->emptyState()->reason().kind, FileEmptyState::Reason::Kind::folderEmpty);
    }

    // The column header writes the two shared sort defaults; an unknown stored key sorts by
    // name, and a change of the defaults from elsewhere re-sorts the list.
    void sortDefaults()
    {
        FileListFixture f;
        UserDefaults &defaults = UserDefaults::standard();
        // Both defaults are stored before the list opens, so the unknown values are what it starts
        // from. The direction "sideways" falls back to ascending.
        defaults.setString(FileListSortSettings::keyDefaultsKey, QStringLiteral("colour"));
        defaults.setString(FileListSortSettings::directionDefaultsKey, QStringLiteral("sideways"));
        f.tree.makeFile("file10.txt", QByteArray(5, 'x'));
        f.tree.makeFile("file2.txt", QByteArray(50, 'x'));
        f.tree.makeDir("zeta");
        QVERIFY(f.open());
        // The folder comes first although z sorts after f, and digits compare as numbers, so file2
        // stands before file10.
        QCOMPARE(PelkTest::shownNames(*f.model()), (QStringList{"zeta", "file2.txt", "file10.txt"}));

        // Header cells are told apart by accessible name, which also pins the text a screen reader
        // gets.
        const auto cells = f.view->columnHeader()->findChildren<QAbstractButton *>();
        QAbstractButton *size = nullptr;
        for (QAbstractButton *cell : cells) {
            if (cell->accessibleName() == QStringLiteral("Sort by Size"))
                size = cell;
        }
        QVERIFY(size);
        size->click();
        QCOMPARE(defaults.stringValue(FileListSortSettings::keyDefaultsKey), QStringLiteral("size"));
        // The first click on Size starts with the largest: 50 bytes, then 5. The folder goes last
        // here, whereas sorting by name puts it on top.
        QCOMPARE(defaults.stringValue(FileListSortSettings::directionDefaultsKey), QStringLiteral("descending"));
        QVERIFY(PelkTest::waitSettled(*f.model()));
        QCOMPARE(PelkTest::shownNames(*f.model()), (QStringList{"file2.txt", "file10.txt", "zeta"}));
        // A second click on the column already in use only turns the direction round.
        size->click();
        QCOMPARE(defaults.stringValue(FileListSortSettings::directionDefaultsKey), QStringLiteral("ascending"));

        // Written straight to the defaults, not through the header, so the list has to notice the
        // change by itself. It arrives as two writes, and only the settled order after both is
        // compared.
        defaults.setString(FileListSortSettings::keyDefaultsKey, QStringLiteral("name"));
        defaults.setString(FileListSortSettings::directionDefaultsKey, QStringLiteral("descending"));
        QVERIFY(PelkTest::waitSettled(*f.model()));
        QCOMPARE(PelkTest::shownNames(*f.model()), (QStringList{"zeta", "file10.txt", "file2.txt"}));
        PELK_CHECK_INVARIANTS(*f.model());
    }

    void stylePicker()
    {
        FileListFixture f;
        f.tree.makeFile("a.txt");
        QVERIFY(f.open());
        ViewStylePickerBar *bar = f.view->styleBar();
        QVERIFY(!bar->iconSizePicker()->isVisible());
        QVERIFY(f.view->columnHeader()->isVisible());
        QCOMPARE(bar->styleButton(FileViewStyle::columns)->toolTip(), QStringLiteral("Columns"));
        QCOMPARE(bar->styleButton(FileViewStyle::listColumns)->toolTip(), QStringLiteral("List + Columns"));

        bar->styleButton(FileViewStyle::icons)->click();
        QCOMPARE(f.pane()->viewStyle(), FileViewStyle::icons);
        // The icon size choice and the column header trade places: the picker belongs to the icon
        // grid, the header to the styles that show a list.
        QVERIFY(bar->iconSizePicker()->isVisible());
        QVERIFY(!f.view->columnHeader()->isVisible());
        QCOMPARE(bar->iconSizePicker()->count(), 3);
        bar->iconSizePicker()->setCurrentIndex(2);
        // QComboBox sends activated only when a user picks an entry, not on setCurrentIndex, so
        // the signal is emitted by hand to stand for the user's choice.
        Q_EMIT bar->iconSizePicker()->activated(2);
        QCOMPARE(f.pane()->iconSize(), IconGridSize::large);

        bar->styleButton(FileViewStyle::listColumns)->click();
        QVERIFY(!bar->iconSizePicker()->isVisible());
        QVERIFY(f.view->columnHeader()->isVisible());
        // Leaving the icon style hides the picker but must not reset the size chosen in it.
        QCOMPARE(f.pane()->iconSize(), IconGridSize::large);
        bar->styleButton(FileViewStyle::list)->click();
        QCOMPARE(f.view->currentBody(), f.list());
    }

    // Dragging one row of a selection dims the whole selection; after the delay the grabbed
    // row comes back, the others while they are still selected stay dimmed until the drag
    // ends. An unselected row dims alone.
    void dragMarks()
    {
        FileListFixture f;
        QVERIFY(openFiveFiles(f));
        f.controller()->setDragReleaseDelay(0); // the 0.8 s of the list, without waiting for it
        f.click("a.txt");
        f.click("b.txt", Qt::ControlModifier);
        f.click("c.txt", Qt::ControlModifier);
        // Collects the names whose Dragging role is set, in row order, so expected lists are
        // written in display order.
        auto dimmed = [&f] {
            QStringList names;
            for (int row = 0; row < f.model()->rowCount(); ++row) {
                if (f.model()->index(row).data(FileListRole::Dragging).toBool())
                    names << f.model()->entryAt(row).name();
            }
            return names;
        };
        f.controller()->beginDrag(f.url("b.txt"));
        // Read before events run again: with a delay of 0 the grabbed row would come back on the
        // next turn of the event loop, and b.txt would be missing here.
        QCOMPARE(dimmed(), (QStringList{"a.txt", "b.txt", "c.txt"}));
        QTRY_COMPARE(dimmed(), (QStringList{"a.txt", "c.txt"}));
        f.controller()->endDrag();
        QCOMPARE(dimmed(), QStringList{});
        f.controller()->beginDrag(f.url("e.txt"));
        // e.txt is outside the selection a,b,c, so those three stay undimmed. Being the grabbed
        // row itself, e.txt comes back after the delay and nothing is left dimmed.
        QCOMPARE(dimmed(), QStringList{"e.txt"});
        QTRY_COMPARE(dimmed(), QStringList{});
        f.controller()->endDrag();
        // The grid's drag carries its cell alone, selected or not.
        f.controller()->beginDrag(f.url("a.txt"), false);
        QCOMPARE(dimmed(), QStringList{"a.txt"});
        f.controller()->endDrag();
    }

    // What assistive technologies say a row does, from the model and through the list.
    void accessibilityHints()
    {
        FileListFixture f;
        f.tree.makeDir("Folder");
        f.tree.makeFile("a.txt");
        QVERIFY(f.open());
        const QModelIndex folder = f.model()->indexOf(f.url("Folder"));
        const QModelIndex file = f.model()->indexOf(f.url("a.txt"));
        QCOMPARE(folder.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Double-tap to open folder"));
        QCOMPARE(file.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Double-tap to open"));
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(f.list());
        QVERIFY(list && list->childCount() == 2);
        QStringList hints;
        for (int i = 0; i < list->childCount(); ++i)
            hints << list->child(i)->text(QAccessible::Description);
        // Sorted so that the check does not depend on the order in which the list offers its
        // children.
        hints.sort();
        QCOMPARE(hints, (QStringList{"Double-tap to open", "Double-tap to open folder"}));
    }

    void contextMenuTargets()
    {
        FileListFixture f;
        f.tree.makeDir("Folder");
        f.tree.makeFile("Folder/inside.bin", QByteArray(1500, 'x'));
        f.tree.makeFile("a.txt");
        f.tree.makeFile("b.txt");
        QVERIFY(f.open());
        f.click("a.txt");
        f.click("b.txt", Qt::ControlModifier);
        // A menu opened on a selected row acts on the whole selection; opened on any other row it
        // acts on that row alone and, as checked below, leaves the selection as it is.
        QCOMPARE(f.controller()->currentTargets(f.url("a.txt")).size(), 2);
        QCOMPARE(f.controller()->currentTargets(f.url("Folder")), QList<QUrl>{f.url("Folder")});
        QCOMPARE(f.selectedNames(), (QStringList{"a.txt", "b.txt"}));

        auto actionTitles = [&f](const FileEntry &entry) {
            const FileContextMenuFacts facts = FileContextMenu::gather(entry, DesktopEntryCatalog::read());
            // The unique_ptr deletes the menu when the lambda returns, so the titles are copied
            // out and no QAction pointer leaves it.
            std::unique_ptr<QMenu> menu(FileRowContextMenu::make(entry, *f.controller(), f.view.get(), facts));
            QStringList titles;
            for (QAction *action : menu->actions())
                titles << action->text();
            return titles;
        };
        const FileEntry folder = *f.model()->entry(f.url("Folder"));
        QVERIFY(actionTitles(folder).contains(QStringLiteral("Calculate Size")));
        QVERIFY(!actionTitles(*f.model()->entry(f.url("a.txt"))).contains(QStringLiteral("Calculate Size")));
        // A copy of the local folder's entry with nothing but the URL changed, so the missing
        // action can only be due to the remote address.
        FileEntry remote = folder;
        remote.setURL(QUrl(QStringLiteral("pelk-sftp://host/Folder")));
        QVERIFY(!actionTitles(remote).contains(QStringLiteral("Calculate Size")));

        const QUrl sized = f.url("Folder"); // a named value: coroutine arguments are never temporaries
        f.controller()->calculateFolderSize(sized);
        // The -1 marks a size not known yet, which keeps it apart from a real size of 0. The sum
        // is the 1500 bytes of inside.bin.
        QTRY_COMPARE(f.model()->folderSize(f.url("Folder")).value_or(-1), qint64(1500));
        QVERIFY(!f.controller()->isFolderSizeInFlight(f.url("Folder")));
        QTRY_COMPARE(f.model()->folderItemCount(f.url("Folder")).value_or(-1), 1);
    }

    // A folder row counts what the list would show inside it: dot files and names its .hidden
    // file lists only while hidden items are shown, and the count follows the setting.
    void folderCountsLeaveOutHiddenItemsUnlessShown()
    {
        FileListFixture f;
        Pelk::PreferencesStore::shared().setShowHiddenFiles(false);
        f.tree.makeDir("Folder");
        for (const char *name : {"Folder/a.txt", "Folder/listed.txt", "Folder/.dotfile", "Folder/b.txt"})
            f.tree.makeFile(QString::fromLatin1(name), "x");
        f.tree.makeFile("Folder/.hidden", "listed.txt\n");
        QVERIFY(f.open());
        // Of the five files, .dotfile and .hidden drop out for their leading dot and listed.txt
        // because .hidden names it; a.txt and b.txt remain. With hidden items shown all five
        // count, .hidden included.
        QTRY_COMPARE(f.model()->folderItemCount(f.url("Folder")).value_or(-1), 2);
        Pelk::PreferencesStore::shared().setShowHiddenFiles(true);
        QTRY_COMPARE(f.model()->folderItemCount(f.url("Folder")).value_or(-1), 5);
        Pelk::PreferencesStore::shared().setShowHiddenFiles(false);
        QTRY_COMPARE(f.model()->folderItemCount(f.url("Folder")).value_or(-1), 2);
    }

    // A press on a row that stands half out of sight neither scrolls the rows nor picks another
    // row: the drag that follows carries the row drawn under the pointer.
    void aPressNeverMovesTheRowsAndTheDragTakesTheRowUnderIt()
    {
        FileListFixture f;
        for (int i = 0; i < 60; ++i)
            f.tree.makeFile(QStringLiteral("app-%1").arg(i, 4, 10, QLatin1Char('0')), "x");
        QVERIFY(f.open());
        // A small window makes the sixty rows overflow, so the scroll bar has a range; the short
        // wait lets the new layout take effect before that range is read.
        f.view->resize(500, 400);
        QTest::qWait(20);
        QScrollBar *bar = f.list()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2 + 7); // no row boundary at the edges
        // The last row in sight, half of it below the edge.
        QModelIndex partial;
        // QRect::bottom() is the last pixel row inside, so a bottom equal to the viewport height
        // is already out of sight. In a viewport 300 high, a row from 290 to 313 matches, while
        // one from 276 to 299 just fits and does not.
        for (int row = 0; row < f.model()->rowCount(); ++row) {
            const QRect rect = f.list()->visualRect(f.model()->index(row));
            if (rect.top() < f.list()->viewport()->height() && rect.bottom() >= f.list()->viewport()->height())
                partial = f.model()->index(row);
        }
        QVERIFY(partial.isValid());
        const QUrl pressedURL = f.model()->urlAt(partial.row());
        const QRect pressedRect = f.list()->visualRect(partial);
        // Three pixels below the row's top, because the centre of a row that is cut off may lie
        // outside the viewport.
        const QPoint at(pressedRect.center().x(), pressedRect.top() + 3);
        const int before = bar->value();
        QTest::mousePress(f.list()->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(bar->value(), before);
        QCOMPARE(f.list()->indexAt(at), partial);

        // The drag: what it dims, as it starts, is what it carries.
        QStringList dimmed;
        // The marks are gathered as they are set, since the drag may run a loop of its own and be
        // over before control comes back here. A name is noted once, however often the model
        // reports a change.
        const QMetaObject::Connection watch = connect(f.model(), &QAbstractItemModel::dataChanged, this, [&] {
            for (int row = 0; row < f.model()->rowCount(); ++row) {
                const QString name = f.model()->urlAt(row).fileName();
                if (f.model()->index(row).data(FileListRole::Dragging).toBool() && !dimmed.contains(name))
                    dimmed << name;
            }
        });
        // Wherever a drag runs its own loop, Escape ends it.
        QTimer::singleShot(50, f.list(), [&f] { QTest::keyClick(f.list(), Qt::Key_Escape); });
        const QPoint to = at + QPoint(0, 30);
        // A move event names no button of its own but must report the left one as held, otherwise
        // it would be a mere hover and start no drag. The 30 pixels are more than Qt's usual start
        // distance of 10.
        QMouseEvent move(QEvent::MouseMove, to, f.list()->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(f.list()->viewport(), &move);
        QTRY_VERIFY(!dimmed.isEmpty());
        // The lambda holds references to locals of this test, so it is disconnected as soon as it
        // has done its work.
        disconnect(watch);
        QCOMPARE(dimmed, QStringList{pressedURL.fileName()});
        QCOMPARE(bar->value(), before);
        // Pairs with the press above, so that no button is left held down for the tests that
        // follow.
        QTest::mouseRelease(f.list()->viewport(), Qt::LeftButton, {}, at + QPoint(0, 30));
    }
};

// The Q_OBJECT class is defined in a .cpp, so moc's output for it has to be included here, after
// the class; without it the meta-object code would be missing at link time.
PELK_TEST_CLASS(FileListInteractionTest)
#include "FileListInteractionTest.moc"
