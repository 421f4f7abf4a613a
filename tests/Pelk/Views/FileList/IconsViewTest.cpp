/*
 * Exercises the icon grid of a file list with real mouse and key events: selecting, opening,
 * previewing, the context menu, key movement, dragging, and the geometry and labels of the cells.
 * QtTest calls init() before each test and each data row, so every run starts with a fresh folder
 * of five entries and an unshared selection. Input goes to the grid or its viewport, and the
 * result is read from the controller, the app state or the shared SheetState. Layout rules are
 * gathered in gridViolation(), which is run over many sizes and widths.
 */
#include "TestRegistry.h"
#include "StyleViewFixture.h"

#include "Views/FileList/IconsView.h"
#include "Views/FileViews/FileIconResolver.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

using namespace Pelk;
using namespace PelkTest;

namespace {

// Turns names into a set of URLs, because a selection has no order; comparing lists would fail on
// order alone.
QSet<QUrl> urlsOf(const StyleViewFixture &f, const QStringList &names)
{
    QSet<QUrl> urls;
    for (const QString &name : names)
        urls.insert(f.url(name));
    return urls;
}

// Every row's cell lies in its own slot's column band, is found again at its centre, no two
// cells of a line overlap, and all cells are as wide as one another (selected tiles line up).
QString gridViolation(IconsView *grid)
{
    // Stops at the first broken rule and returns it as text for QVERIFY2; an empty string means
    // that no rule was broken.
    const int rows = grid->model()->rowCount();
    QRect previous;
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = grid->model()->index(row, 0);
        const QRect cell = grid->visualRect(index);
        // slotRect() counts from the top of the content and visualRect() from the top of the
        // viewport, so the scroll offset is taken off before the two are compared.
        const QRect slot = grid->slotRect(row).translated(0, -grid->verticalScrollBar()->value());
        // The tops must match exactly, but sideways only the cell's centre has to lie within the
        // slot.
        if (cell.top() != slot.top() || cell.center().x() < slot.left() || cell.center().x() > slot.right())
            return QStringLiteral("cell %1 outside its slot").arg(row);
        if (cell.width() > labelMaxWidth(grid->gridIconSize()) + 2 * IconCell::padding)
            return QStringLiteral("cell %1 wider than its label allows").arg(row);
        // Comparing each cell with the one before is enough to prove that all widths are equal.
        if (row > 0 && cell.width() != previous.width())
            return QStringLiteral("cell %1 is %2 wide, cell %3 %4").arg(row).arg(cell.width()).arg(row - 1).arg(previous.width());
        if (grid->indexAt(cell.center()) != index)
            return QStringLiteral("cell %1 not found at its centre").arg(row);
        // The first cell of a line is skipped, as the cell before it ends the line above. With 3
        // columns, row 3 is not compared with row 2, but row 4 is compared with row 3.
        if (row % grid->gridColumns() != 0 && previous.intersects(cell))
            return QStringLiteral("cells %1 and %2 overlap").arg(row - 1).arg(row);
        previous = cell;
    }
    return {};
}

} // namespace

class IconsViewTest : public QObject
{
    Q_OBJECT
private:
    // An optional, so that init() can build the fixture anew and cleanup() can destroy it between
    // tests.
    std::optional<StyleViewFixture> fixture;
    // Belongs to the fixture's view and is valid only from init() to cleanup(); each init()
    // fetches it again.
    IconsView *grid = nullptr;

private Q_SLOTS:
    void init()
    {
        StyleViewFixture &f = fixture.emplace();
        for (const char *name : {"a.txt", "b.txt", "c.txt", "photo.png"})
            f.tree.makeFile(QString::fromLatin1(name), "x");
        // Creates the folder along with the file in it, which gives the fifth row.
        f.tree.makeFile(QStringLiteral("Folder/inside.txt"), "y");
        QVERIFY(f.open(FileViewStyle::icons));
        // Must follow open(), which puts the view into the icon style; only then is there a grid
        // to fetch.
        grid = f.body<IconsView>();
        QVERIFY(grid);
    }

    void cleanup() { fixture.reset(); }

    void clicks_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("clicked"); // empty: the empty space below the cells
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("after");
        // Held as plain ints because the column is an int; clicks() turns them back into keyboard
        // modifiers.
        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("plain click selects the cell alone") << QStringList{} << "b.txt" << none << QStringList{"b.txt"};
        QTest::newRow("plain click on a selected cell among others")
            << QStringList{"a.txt", "b.txt", "c.txt"} << "b.txt" << none << QStringList{"b.txt"};
        QTest::newRow("ctrl-click removes a selected cell")
            << QStringList{"a.txt", "b.txt"} << "b.txt" << ctrl << QStringList{"a.txt"};
        QTest::newRow("ctrl-click adds an unselected cell")
            << QStringList{"a.txt"} << "c.txt" << ctrl << QStringList{"a.txt", "c.txt"};
        // Were a range selected, b.txt would be in the result too; here Shift acts like a plain
        // click.
        QTest::newRow("shift-click selects no range")
            << QStringList{"a.txt"} << "c.txt" << int(Qt::ShiftModifier) << QStringList{"c.txt"};
        QTest::newRow("click on empty space clears") << QStringList{"a.txt"} << "" << none << QStringList{};
    }

    void clicks()
    {
        StyleViewFixture &f = *fixture;
        QFETCH(QStringList, before);
        QFETCH(QString, clicked);
        QFETCH(int, modifiers);
        QFETCH(QStringList, after);
        // Set through the controller rather than by clicks, so that the click under test is the
        // only one.
        f.controller()->setSelection(urlsOf(f, before));
        // Five pixels in from the lower left corner. This relies on the few cells not reaching the
        // bottom of the viewport.
        if (clicked.isEmpty())
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(5, grid->viewport()->height() - 5));
        else
            QVERIFY(clickRow(grid, f.url(clicked), Qt::KeyboardModifiers(modifiers)));
        QCOMPARE(f.controller()->selection(), urlsOf(f, after));
        // The app's selection has to follow the controller's, as other parts read it from there.
        QCOMPARE(f.app->selectedURLs(), urlsOf(f, after));
    }

    void doubleClickOpensFolderInTab()
    {
        StyleViewFixture &f = *fixture;
        QVERIFY(clickRow(grid, f.url("Folder"), {}, true));
        QCOMPARE(f.tab()->url(), f.url("Folder"));
        QVERIFY(f.waitLoaded(f.url("Folder")));
        QCOMPARE(shownNames(*f.controller()->model()), QStringList{"inside.txt"});
        // A folder opens in the tab and must not bring up the preview as well.
        QVERIFY(SheetState::shared().quickLookURL().isEmpty());
    }

    void doubleClickShowsFilePreview()
    {
        StyleViewFixture &f = *fixture;
        QVERIFY(clickRow(grid, f.url("b.txt"), {}, true));
        QCOMPARE(SheetState::shared().quickLookURL(), f.url("b.txt"));
        // An empty name stands for the fixture's own folder: the tab has not gone anywhere.
        QCOMPARE(f.tab()->url(), f.url(QString()));
    }

    void rightClickKeepsSelection()
    {
        StyleViewFixture &f = *fixture;
        f.controller()->setSelection(urlsOf(f, {"a.txt", "b.txt"}));
        // c.txt is outside the selection, so a right click that selected its cell would show up in
        // the last check.
        const QPoint at = grid->visualRect(f.controller()->model()->indexOf(f.url("c.txt"))).center();
        // Sent directly as a context menu event, with the point given both in the viewport and on
        // the screen.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &event);
        QTRY_VERIFY(grid->findChild<QMenu *>()); // once the item's facts are gathered
        grid->findChild<QMenu *>()->close();
        QCOMPARE(f.controller()->selection(), urlsOf(f, {"a.txt", "b.txt"}));
    }

    // The arrow keys move through the cells as they stand on screen, Shift extends, and Space
    // shows the preview of the cell reached.
    void keysMoveThroughTheCells()
    {
        StyleViewFixture &f = *fixture;
        // Key handling and the focus check below need an active window.
        f.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
        const QStringList order = shownNames(*f.controller()->model());
        // The moves below are worked out from this order, with the folder ahead of the files.
        QCOMPARE(order, (QStringList{"Folder", "a.txt", "b.txt", "c.txt", "photo.png"}));
        f.pane()->setIconSize(IconGridSize::large);
        // Just wide enough for three large cells: padding on both sides, three minimum widths and
        // the two gaps between them. The difference between grid and viewport is added because the
        // columns are laid out in the viewport, which is narrower by any frame or scroll bar.
        f.view->resize(2 * IconsView::gridPadding + 3 * cellMinimumWidth(IconGridSize::large) + 2 * IconsView::columnSpacing
                           + grid->width() - grid->viewport()->width(),
                       700);
        QTRY_COMPARE(grid->gridColumns(), 3); // Folder a.txt b.txt / c.txt photo.png
        QVERIFY(clickRow(grid, f.url("a.txt")));
        QTRY_VERIFY(grid->hasFocus());
        // Sorted, since a set gives its items in no fixed order; capitals sort first, so "Folder"
        // comes before "a.txt".
        const auto selected = [&f] {
            QStringList names;
            for (const QUrl &url : f.controller()->selection())
                names << url.fileName();
            names.sort();
            return names;
        };
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(selected(), QStringList{"b.txt"});
        QTest::keyClick(grid, Qt::Key_Down); // below b.txt there is no cell: the last one
        QCOMPARE(selected(), QStringList{"photo.png"});
        // Up goes back one whole line: photo.png is cell 4, and 4 - 3 = 1 is a.txt.
        QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(selected(), QStringList{"a.txt"});
        // Extends from a.txt, the cell reached last, to its left neighbour and keeps both.
        QTest::keyClick(grid, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(selected(), (QStringList{"Folder", "a.txt"}));
        QTest::keyClick(grid, Qt::Key_End);
        QCOMPARE(selected(), QStringList{"photo.png"});
        QCOMPARE(f.app->selectedURLs(), QSet<QUrl>{f.url("photo.png")});
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(SheetState::shared().quickLookURL(), f.url("photo.png"));
        QTest::keyClick(grid, Qt::Key_Return); // no inline rename in the grid
        QVERIFY(!f.controller()->isRenaming());
    }

    void iconSizeSetsTheGrid_data()
    {
        QTest::addColumn<IconGridSize>("size");
        QTest::addColumn<int>("fontPixels");
        QTest::newRow("small") << IconGridSize::small << 11;
        QTest::newRow("medium") << IconGridSize::medium << 11;
        QTest::newRow("large") << IconGridSize::large << 17;
    }

    void iconSizeSetsTheGrid()
    {
        StyleViewFixture &f = *fixture;
        QFETCH(IconGridSize, size);
        QFETCH(int, fontPixels);
        f.pane()->setIconSize(size);
        QCOMPARE(grid->gridIconSize(), size);
        // Thumbnails have to be asked for at the new side length, or they would not fit the
        // resized cells.
        QCOMPARE(grid->iconResolver()->thumbnailSide(), qreal(iconSide(size)));
        const int width = grid->viewport()->width();
        const int minimum = cellMinimumWidth(size);
        // n columns need n minimum widths, n - 1 gaps and the padding on both sides; solved for n,
        // one gap moves to the width. Say the minimum is 100 and padding and gap are 10: a width
        // of 350 gives (350 - 20 + 10) / 110 = 3 columns, which need 340.
        const int columns = (width - 2 * IconsView::gridPadding + IconsView::columnSpacing) / (minimum + IconsView::columnSpacing);
        QCOMPARE(grid->gridColumns(), columns);
        QVERIFY(grid->columnWidth() >= minimum);
        // The columns share the spare width: together they fill the row but for rounding.
        const int used = columns * grid->columnWidth() + (columns - 1) * IconsView::columnSpacing + 2 * IconsView::gridPadding;
        // Whole pixels are shared out evenly, so fewer pixels than there are columns can be left.
        // In the same example each column is 103 wide, 349 of the 350 pixels are used and 1 is
        // left, which is less than 3.
        QVERIFY(width - used >= 0 && width - used < columns);
        const IconCell cell(size, grid->font());
        QCOMPARE(cell.font().pixelSize(), fontPixels);
        QCOMPARE(grid->slotRect(0).height(), cell.slotHeight());
        const QString violation = gridViolation(grid);
        QVERIFY2(violation.isEmpty(), qPrintable(violation));
    }

    void gridInvariantsAtManyWidths()
    {
        StyleViewFixture &f = *fixture;
        for (int i = 0; i < 60; ++i)
            f.tree.makeFile(QStringLiteral("file %1 with a name long enough to wrap onto two lines.txt").arg(i), "z");
        FileListModel *rows = f.controller()->model();
        // The 60 new files and the 5 from init(). Without the wait the grid would be checked while
        // rows are still being added.
        QVERIFY(waitFor([rows] { return rows->rowCount() == 65; })); // re-listed on the change
        for (const IconGridSize size : allCases<IconGridSize>()) {
            f.pane()->setIconSize(size);
            // From a viewport with hardly any room for cells to one with many columns, so that
            // both ends of the column formula are met.
            for (const int width : {90, 200, 517, 1000, 1600}) {
                f.view->resize(width, 600);
                // Lets pending resize and layout events run, so that the rectangles checked belong
                // to the new width.
                QCoreApplication::processEvents();
                const QString violation = gridViolation(grid);
                QVERIFY2(violation.isEmpty(), qPrintable(QStringLiteral("%1 at %2: %3").arg(rawValue(size)).arg(width).arg(violation)));
            }
        }
    }

    void longNameWrapsThenShortensInTheMiddle()
    {
        const IconCell cell(IconGridSize::small, grid->font());
        const QString name = QStringLiteral("the beginning of a very long file name that goes on and on to its end.txt");
        const QStringList lines = cell.labelLines(name);
        QCOMPARE(lines.size(), 2);
        QVERIFY(name.startsWith(lines[0]));
        // U+2026 is the ellipsis, a single character, so the text after it starts at dots + 1.
        const qsizetype dots = lines[1].indexOf(QChar(0x2026));
        // Above 0, not just found: some text has to stand before the ellipsis on the second line.
        QVERIFY(dots > 0);
        // Trimmed because the space at which the name was wrapped is shown on neither line.
        QVERIFY(name.mid(lines[0].size()).trimmed().startsWith(lines[1].left(dots))); // goes on from line one
        QVERIFY(name.endsWith(lines[1].mid(dots + 1)));                               // keeps the end
        QCOMPARE(cell.labelLines(QStringLiteral("a.txt")), QStringList{"a.txt"});
    }

    // A dragged cell is dimmed while its drag runs and no longer once it has ended.
    void dragDimsTheCellUntilItEnds()
    {
        StyleViewFixture &f = *fixture;
        FileListModel *rows = f.controller()->model();
        // The dragged URLs as they stood at each change of the model. The mark is gone again by
        // the time the checks run, so it can be seen only in this record.
        QList<QSet<QUrl>> marks;
        connect(rows, &QAbstractItemModel::dataChanged, this, [&] { marks.push_back(rows->draggingURLs()); });
        const QPoint from = grid->visualRect(rows->indexOf(f.url("a.txt"))).center();
        // Should the platform run the drag in a loop of its own, the button comes up here.
        QTimer::singleShot(200, grid, [&] { QTest::mouseRelease(grid->window()->windowHandle(), Qt::LeftButton, {}, QPoint(1, 1)); });
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, from);
        // 30 pixels each way is well past Qt's usual distance for starting a drag, so this one
        // move is enough to begin it.
        QTest::mouseMove(grid->viewport(), from + QPoint(30, 30));
        // The first check proves that the cell was marked during the drag, the second that the
        // mark was taken away at its end.
        QVERIFY(marks.contains(QSet<QUrl>{f.url("a.txt")}));
        QVERIFY(rows->draggingURLs().isEmpty());
        QVERIFY(f.controller()->selection().isEmpty()); // a drag is no click
    }
};

PELK_TEST_CLASS(IconsViewTest)
#include "IconsViewTest.moc"
