/*
 * Drives the columns browser in an open file view by clicks and keys, and checks which columns are
 * open, what is selected and previewed, and which column has the keys. init() builds a small
 * folder tree and opens it, the tests act on the column lists, and browserViolation() compares
 * neighbouring columns after a step. Rows may arrive later than the click that asks for them, so
 * tests wait before they look; two tests hold the listings back and answer them by hand. The last
 * tests call the row delegate and the icon cell directly.
 */
#include "TestRegistry.h"
#include "StyleViewFixture.h"

#include "Views/FileList/BrowserColumn.h"
#include "Views/FileList/ColumnRowDelegate.h"
#include "Views/FileList/ColumnsView.h"
#include "Views/FileList/FileListRoles.h"
#include "Views/FileList/IconCell.h"
#include "Views/FileList/FileListModel.h"
#include "Views/QuickLook/PreviewPanel.h"

#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QSignalSpy>

using namespace Pelk;
using namespace PelkTest;

namespace {

// The open folders stay marked from left to right: each column marks the folder of the next,
// the last one the previewed file; each opened column is a folder of the one before it.
QString browserViolation(const ColumnsView *browser)
{
    // An empty result means that the rules hold; otherwise the text names the first one broken.
    // With the columns root, A and A/B, column 0 has to mark A and column 1 has to mark A/B. A
    // single column gives the loop nothing to compare.
    const int count = browser->columnCount();
    for (int depth = 0; depth + 1 < count; ++depth) {
        if (browser->column(depth)->highlightedURL() != browser->columnURL(depth + 1))
            return QStringLiteral("column %1 does not mark the folder of column %2").arg(depth).arg(depth + 1);
        // Removing the file name and then the slash left behind gives the parent folder: A/B
        // becomes A, which must be the URL of the column before.
        if (browser->columnURL(depth + 1).adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash) != browser->columnURL(depth))
            return QStringLiteral("column %1 is no folder of column %2").arg(depth + 1).arg(depth);
    }
    if (!browser->previewURL().isEmpty() && browser->column(count - 1)->highlightedURL() != browser->previewURL())
        return QStringLiteral("the last column does not mark the previewed file");
    if (browser->previewPanel()->isVisible() != !browser->previewURL().isEmpty())
        return QStringLiteral("the preview column's visibility does not follow the previewed file");
    return {};
}

// A macro rather than a function, because QVERIFY2 returns from the function it stands in: this
// way the test itself stops, with the violation as its message.
#define CHECK_BROWSER(browser)                                                                     \
    do {                                                                                           \
        const QString violation = browserViolation(browser);                                       \
        QVERIFY2(violation.isEmpty(), qPrintable(violation));                                      \
    } while (false)

} // namespace

class ColumnsViewTest : public QObject
{
    Q_OBJECT
private:
    std::optional<StyleViewFixture> fixture;
    // Not owned: init() takes it from the fixture's view, so it is of use only until cleanup() or
    // a change of the view style.
    ColumnsView *browser = nullptr;

    // Selects the row named `name` in the column at `depth`; a folder's column is waited for.
    bool select(int depth, const QString &path)
    {
        // The spy has to exist before the click, because the signal may come while the click is
        // still being handled. A signal already counted makes the wait unnecessary; otherwise a
        // timeout of ten seconds makes the result false.
        QSignalSpy loaded(browser, &ColumnsView::columnLoaded);
        if (!clickRow(browser->columnList(depth), fixture->url(path)))
            return false;
        // A file opens no column, so there is no signal to wait for.
        if (!QFileInfo(fixture->tree.path(path)).isDir())
            return true;
        return loaded.count() > 0 || loaded.wait(10000);
    }

    // Every opened column has its rows (each folder of the tree holds something).
    bool columnsListed() const
    {
        for (int depth = 1; depth < browser->columnCount(); ++depth) {
            if (browser->columnEntries(depth).isEmpty())
                return false;
        }
        return true;
    }

    // The column whose list has the keys, -1 when none has.
    int keyColumn() const
    {
        // QApplication::focusWidget() is null while no window of the program is active, and then
        // the answer is -1. Tests that ask for the key column activate the view first.
        for (int depth = 0; depth < browser->columnCount(); ++depth) {
            if (QApplication::focusWidget() == browser->columnList(depth))
                return depth;
        }
        return -1;
    }

    QList<QUrl> columnFolders() const
    {
        QList<QUrl> folders;
        for (int depth = 0; depth < browser->columnCount(); ++depth)
            folders << browser->columnURL(depth);
        return folders;
    }

private Q_SLOTS:
    void init()
    {
        // The tree is laid out before open(), so the root's first listing has A, C and f.txt. A,
        // A/B and C each hold something, which columnsListed() relies on to tell a listed column
        // from one still waiting.
        StyleViewFixture &f = fixture.emplace();
        f.tree.makeFile(QStringLiteral("A/B/deep.txt"), "d");
        f.tree.makeFile(QStringLiteral("A/a1.txt"), "a");
        f.tree.makeFile(QStringLiteral("A/.secret"), "s");
        f.tree.makeFile(QStringLiteral("C/c1.txt"), "c");
        f.tree.makeFile(QStringLiteral("f.txt"), "f");
        QVERIFY(f.open(FileViewStyle::columns));
        browser = f.body<ColumnsView>();
        // A failed check here keeps Qt Test from running the test function, so the tests can use
        // browser without checking it for null.
        QVERIFY(browser);
        QCOMPARE(browser->columnCount(), 1);
    }

    void cleanup() { fixture.reset(); }

    void selectFolderOpensItsColumn()
    {
        QVERIFY(select(0, "A"));
        QCOMPARE(browser->columnCount(), 2);
        QCOMPARE(browser->columnURL(1), fixture->url("A"));
        QCOMPARE(namesOf(browser->columnEntries(1)), (QStringList{"B", "a1.txt"}));
        QCOMPARE(fixture->controller()->selection(), QSet<QUrl>{fixture->url("A")});
        QCOMPARE(fixture->app->selectedURLs(), QSet<QUrl>{fixture->url("A")});
        CHECK_BROWSER(browser);
    }

    // An opened column lists its names in the file list's natural order, folders first.
    void openedColumnsUseTheNaturalNameOrder()
    {
        // Plain text order would put data-10 and data-19 before data-2; here the numbers count by
        // value. The folder zeta still comes before the files, although its name would sort last.
        for (const char *name : {"data-10", "data-2", "Data-1", "data-19"})
            fixture->tree.makeFile(QStringLiteral("N/") + QLatin1String(name), "x");
        fixture->tree.makeDir(QStringLiteral("N/zeta"));
        // N is made after the view was opened, so its row appears only once the view has noticed
        // the change. The click needs that row.
        QTRY_VERIFY(fixture->controller()->model()->rowOf(fixture->url("N")) >= 0);
        QVERIFY(select(0, "N"));
        QCOMPARE(namesOf(browser->columnEntries(1)), (QStringList{"zeta", "Data-1", "data-2", "data-10", "data-19"}));
    }

    void selections_data()
    {
        // In columns an empty string is the root folder; in preview it means that no file is
        // previewed.
        QTest::addColumn<QStringList>("steps"); // "depth:path"
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("preview");
        QTest::newRow("a folder in the last column appends one")
            << QStringList{"0:A", "1:A/B"} << QStringList{"", "A", "A/B"} << "";
        QTest::newRow("another folder in the same column replaces it")
            << QStringList{"0:A", "0:C"} << QStringList{"", "C"} << "";
        // A opens column 1 and A/B opens column 2; choosing a1.txt in column 1 then closes column
        // 2, so the root and A remain.
        QTest::newRow("a file closes the deeper columns and previews")
            << QStringList{"0:A", "1:A/B", "1:A/a1.txt"} << QStringList{"", "A"} << "A/a1.txt";
        QTest::newRow("a file in the first column") << QStringList{"0:A", "0:f.txt"} << QStringList{""} << "f.txt";
        QTest::newRow("a folder after a file drops the preview")
            << QStringList{"0:f.txt", "0:C"} << QStringList{"", "C"} << "";
        QTest::newRow("a file at the third level")
            << QStringList{"0:A", "1:A/B", "2:A/B/deep.txt"} << QStringList{"", "A", "A/B"} << "A/B/deep.txt";
    }

    void selections()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, columns);
        QFETCH(QString, preview);
        QString last;
        for (const QString &step : std::as_const(steps)) {
            // Splits at the first colon: "1:A/B" gives depth 1 and path A/B. After the loop, last
            // holds the path of the final step.
            last = step.section(QLatin1Char(':'), 1);
            QVERIFY2(select(step.section(QLatin1Char(':'), 0, 0).toInt(), last), qPrintable(step));
            CHECK_BROWSER(browser);
        }
        QList<QUrl> expected;
        for (const QString &path : std::as_const(columns))
            expected << fixture->url(path);
        QCOMPARE(columnFolders(), expected);
        QCOMPARE(browser->previewURL(), preview.isEmpty() ? QUrl() : fixture->url(preview));
        // The caller's selection is exactly the row selected last, a folder's included.
        QCOMPARE(fixture->controller()->selection(), QSet<QUrl>{fixture->url(last)});
    }

    // The arrows alone walk the tree, as a column browser does: Down moves in the column that
    // has the keys, Right goes into the selected folder (its first row selected), Left back to
    // the column before with the folder selected and its column open.
    void arrowKeys_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<int>("keysIn"); // the column with the keys
        QTest::newRow("down selects the first folder") << QStringList{"Down"} << QStringList{"", "A"} << "A" << "" << 0;
        QTest::newRow("right goes into it") << QStringList{"Down", "Right"} << QStringList{"", "A", "A/B"} << "A/B" << "" << 1;
        // Down selects A, the first Right selects A/B in column 1, the second selects deep.txt in
        // column 2. A file opens no column, so three remain.
        QTest::newRow("three levels deep") << QStringList{"Down", "Right", "Right"} << QStringList{"", "A", "A/B"}
                                           << "A/B/deep.txt" << "A/B/deep.txt" << 2;
        QTest::newRow("down in the entered column")
            << QStringList{"Down", "Right", "Down"} << QStringList{"", "A"} << "A/a1.txt" << "A/a1.txt" << 1;
        QTest::newRow("left back one level") << QStringList{"Down", "Right", "Right", "Left"} << QStringList{"", "A", "A/B"}
                                             << "A/B" << "" << 1;
        QTest::newRow("left back to the first column")
            << QStringList{"Down", "Right", "Right", "Left", "Left"} << QStringList{"", "A"} << "A" << "" << 0;
        QTest::newRow("right again after left")
            << QStringList{"Down", "Right", "Left", "Right"} << QStringList{"", "A", "A/B"} << "A/B" << "" << 1;
        QTest::newRow("left in the first column stays")
            << QStringList{"Down", "Left"} << QStringList{"", "A"} << "A" << "" << 0;
        // The root lists A, C and f.txt, so three Downs reach the file. The columns opened for A
        // and C are closed by then, and Right has no folder to enter.
        QTest::newRow("right on a file stays") << QStringList{"Down", "Down", "Down", "Right"} << QStringList{""}
                                               << "f.txt" << "f.txt" << 0;
        QTest::newRow("down after left moves in the first column")
            << QStringList{"Down", "Right", "Left", "Down"} << QStringList{"", "C"} << "C" << "" << 0;
    }

    void arrowKeys()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, columns);
        QFETCH(QString, selected);
        QFETCH(QString, preview);
        QFETCH(int, keysIn);
        // QApplication::focusWidget() needs an active window, so the test waits for one before it
        // gives the focus to the first list.
        fixture->view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fixture->view.get()));
        browser->columnList(0)->setFocus();
        QTRY_COMPARE(keyColumn(), 0);
        const QHash<QString, Qt::Key> named{{"Down", Qt::Key_Down}, {"Left", Qt::Key_Left}, {"Right", Qt::Key_Right}};
        for (const QString &key : std::as_const(keys)) {
            // Looked up anew for each key, because Right and Left move the focus to another
            // column.
            QWidget *focused = QApplication::focusWidget();
            QVERIFY2(focused, qPrintable(key));
            QTest::keyClick(focused, named.value(key));
            QVERIFY2(waitFor([this] { return columnsListed(); }), qPrintable(key));
            CHECK_BROWSER(browser);
        }
        QList<QUrl> expected;
        for (const QString &path : std::as_const(columns))
            expected << fixture->url(path);
        QCOMPARE(columnFolders(), expected);
        QCOMPARE(fixture->controller()->selection(), QSet<QUrl>{fixture->url(selected)});
        QCOMPARE(browser->previewURL(), preview.isEmpty() ? QUrl() : fixture->url(preview));
        QCOMPARE(keyColumn(), keysIn);
    }

    // Right into a folder whose rows are not in yet: the keys go there at once, and its first
    // row is selected when they arrive.
    void rightBeforeTheRowsArrive()
    {
        fixture->view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fixture->view.get()));
        // The lister is swapped after the root was opened, so the listings of columns opened from
        // here on stay in pending until answer() is called.
        HeldListings held;
        browser->setLister(held.lister());
        browser->columnList(0)->setFocus();
        QTest::keyClick(browser->columnList(0), Qt::Key_Down);
        QCOMPARE(held.pending.size(), 1);
        QTest::keyClick(browser->columnList(0), Qt::Key_Right);
        QTRY_COMPARE(keyColumn(), 1);
        // Column 1 has no rows to select yet, so the selection stays on A although the keys have
        // already moved.
        QCOMPARE(fixture->controller()->selection(), QSet<QUrl>{fixture->url("A")});
        held.answer(fixture->url("A"));
        // Selecting A/B when the rows arrive opens its column too, which makes three columns. Its
        // listing is held in turn, and the last line of the test answers it.
        QTRY_COMPARE(fixture->controller()->selection(), QSet<QUrl>{fixture->url("A/B")});
        QCOMPARE(columnFolders(), (QList<QUrl>{fixture->url(QString()), fixture->url("A"), fixture->url("A/B")}));
        QCOMPARE(keyColumn(), 1);
        held.answer(fixture->url("A/B"));
    }

    // A listing that comes back after its column was closed changes nothing, in either order.
    void lateListingIsDropped_data()
    {
        QTest::addColumn<bool>("olderAnswersFirst");
        QTest::newRow("older answers first") << true;
        QTest::newRow("older answers last") << false;
    }

    void lateListingIsDropped()
    {
        QFETCH(bool, olderAnswersFirst);
        HeldListings held;
        browser->setLister(held.lister());
        // select() would wait here for a columnLoaded that cannot come while the listings are
        // held. The click on C replaces the column of A, so the request for A is outdated though
        // both are still pending.
        QVERIFY(clickRow(browser->columnList(0), fixture->url("A")));
        QVERIFY(clickRow(browser->columnList(0), fixture->url("C")));
        QCOMPARE(held.pending.size(), 2);
        QSignalSpy loaded(browser, &ColumnsView::columnLoaded);
        for (const QString &folder : olderAnswersFirst ? QStringList{"A", "C"} : QStringList{"C", "A"})
            held.answer(fixture->url(folder));
        QVERIFY(waitFor([&] { return loaded.count() == 1; }));
        // One more round of events gives a signal from the dropped answer a chance to arrive
        // before the count is checked again.
        QCoreApplication::processEvents();
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(columnFolders(), (QList<QUrl>{fixture->url(QString()), fixture->url("C")}));
        QCOMPARE(namesOf(browser->columnEntries(1)), QStringList{"c1.txt"});
    }

    void doubleClickOnFolderMovesTheTab()
    {
        QVERIFY(select(0, "A"));
        // The double click lands in the second column, yet it makes A/B the tab's folder: the
        // browser starts over with A/B as its root and a single column.
        QVERIFY(clickRow(browser->columnList(1), fixture->url("A/B"), {}, true));
        QCOMPARE(fixture->tab()->url(), fixture->url("A/B"));
        QVERIFY(fixture->waitLoaded(fixture->url("A/B")));
        QCOMPARE(browser->rootURL(), fixture->url("A/B"));
        QCOMPARE(browser->columnCount(), 1);
        QVERIFY(browser->previewURL().isEmpty());
    }

    void doubleClickOnFileShowsItsPreview()
    {
        QVERIFY(clickRow(browser->columnList(0), fixture->url("f.txt"), {}, true));
        QCOMPARE(SheetState::shared().quickLookURL(), fixture->url("f.txt"));
        QCOMPARE(fixture->tab()->url(), fixture->url(QString()));
    }

    void hiddenItemsFollowTheDefault_data()
    {
        QTest::addColumn<bool>("showHidden");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("hidden") << false << QStringList{"B", "a1.txt"};
        QTest::newRow("shown") << true << QStringList{"B", ".secret", "a1.txt"};
        // (in listing order: folders first, then by name)
    }

    void hiddenItemsFollowTheDefault()
    {
        QFETCH(bool, showHidden);
        QFETCH(QStringList, names);
        // The default changes while the view is already open, so the root is waited for before A
        // is selected and its names are compared.
        UserDefaults::standard().setBool(QStringLiteral("showHidden"), showHidden);
        QVERIFY(fixture->waitLoaded(fixture->url(QString())));
        QVERIFY(select(0, "A"));
        QCOMPARE(namesOf(browser->columnEntries(1)), names);
    }

    // Leaving the style throws the columns away; coming back starts from the tab's folder.
    void leavingTheStyleForgetsTheColumns()
    {
        QVERIFY(select(0, "A"));
        fixture->pane()->setViewStyle(FileViewStyle::list);
        fixture->pane()->setViewStyle(FileViewStyle::columns);
        // Asked for again because the old browser went with the style; the member browser must not
        // be used past this point.
        auto *fresh = fixture->body<ColumnsView>();
        QVERIFY(fresh);
        QCOMPARE(fresh->columnCount(), 1);
        QCOMPARE(fresh->rootURL(), fixture->url(QString()));
    }

    void rowDetails_data()
    {
        QTest::addColumn<bool>("isDirectory");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("dated");
        QTest::addColumn<QString>("detail");
        QTest::newRow("folder without a date") << true << qint64(0) << false << "Folder";
        QTest::newRow("folder with a date") << true << qint64(0) << true << "3/4/24";
        QTest::newRow("file without a date") << false << qint64(12000) << false << "12 KB";
        QTest::newRow("file with a date") << false << qint64(12000) << true << "12 KB \u00B7 3/4/24";
    }

    void rowDetails()
    {
        QFETCH(bool, isDirectory);
        QFETCH(qint64, size);
        QFETCH(bool, dated);
        QFETCH(QString, detail);
        FileEntry e = entry(QStringLiteral("x"), isDirectory, size);
        // Only the day shows: 4 March 2024 reads 3/4/24, month first, and the time is left out.
        if (dated)
            e.setModifiedDate(QDateTime(QDate(2024, 3, 4), QTime(9, 41)));
        QCOMPARE(ColumnRowDelegate::detail(e), detail);
    }

    // A name holding a line break draws on one line, as the list draws it: the break shows as
    // a space, in a browser row and in an icon's label alike.
    void namesWithLineBreaksDrawOnOneLine_data()
    {
        QTest::addColumn<QString>("brk");
        QTest::newRow("line feed") << QStringLiteral("\n");
        QTest::newRow("carriage return") << QStringLiteral("\r");
        QTest::newRow("line separator") << QStringLiteral("\u2028");
        QTest::newRow("paragraph separator") << QStringLiteral("\u2029");
    }
    void namesWithLineBreaksDrawOnOneLine()
    {
        QFETCH(QString, brk);
        // The two entries differ only in their names, so equal pictures mean that the break was
        // drawn just like a space.
        const FileEntry broken = entry(QStringLiteral("new") + brk + QStringLiteral("line.txt"), false, 10);
        const FileEntry spaced = entry(QStringLiteral("new line.txt"), false, 10);
        const auto browserRow = [](const FileEntry &row) {
            QStandardItemModel model(1, 1);
            model.setData(model.index(0, 0), QVariant::fromValue(row), FileListRole::Entry);
            ColumnRowDelegate delegate;
            QStyleOptionViewItem option;
            option.font = QApplication::font();
            option.palette = QApplication::palette();
            // The picture takes its size from sizeHint(), so a row made taller by the break would
            // fail the comparison too.
            option.rect = QRect(QPoint(0, 0), delegate.sizeHint(option, model.index(0, 0)));
            QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage has undefined pixels; without the fill, spots left unpainted could
            // differ between two equal rows.
            image.fill(Qt::white);
            QPainter painter(&image);
            delegate.paint(&painter, option, model.index(0, 0));
            return image;
        };
        QCOMPARE(browserRow(broken), browserRow(spaced));

        const IconCell cell(IconGridSize::large, QApplication::font());
        QCOMPARE(cell.labelLines(broken.name()), QStringList{spaced.name()});
        const auto iconLabel = [&cell](const FileEntry &item) {
            const QRect slot(0, 0, 160, cell.slotHeight());
            QImage image(slot.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            cell.paint(&painter, slot, item, {}, nullptr, QApplication::palette());
            return image;
        };
        QCOMPARE(iconLabel(broken), iconLabel(spaced));
    }
};

PELK_TEST_CLASS(ColumnsViewTest)
#include "ColumnsViewTest.moc"
