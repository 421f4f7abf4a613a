/*
 * Checks the column header of the file list: a click on a title writes the sort order to the user
 * defaults, a change of the defaults comes back as orderChanged, and the titles keep to the
 * columns that FileRowLayout gives the rows. The sort tests go through the shared defaults, which
 * init() clears before each of them. The geometry tests compare the titles' edges with cells
 * computed for the same width, first on a header alone, then in a whole list view, and last beside
 * a list that is hidden and shown.
 */
#include "FileListViewFixture.h"
#include "TestRegistry.h"

#include "Platform/UserDefaults.h"
#include "Views/FileList/FileListColumnHeader.h"
#include "Views/FileList/FileListSort.h"
#include "Views/FileList/FileRowLayout.h"
#include "Views/FileList/HeaderCellButton.h"

#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Pelk;

// Lets the enums travel in a QVariant, as the test data columns need; it has to stand outside any
// namespace and before the first such use.
Q_DECLARE_METATYPE(Pelk::FileListSortKey)
Q_DECLARE_METATYPE(Pelk::FileListSortDirection)

namespace {
// The names under which the order is stored. The tests also write raw strings under them, to store
// values that no enum case has.
const QString keyKey = QStringLiteral("fileList.sortKey");
const QString directionKey = QStringLiteral("fileList.sortDirection");

// Gives null when no title has the key.
HeaderCellButton *cellFor(FileListColumnHeader &header, FileListSortKey key)
{
    for (HeaderCellButton *cell : header.findChildren<HeaderCellButton *>()) {
        if (cell->key() == key)
            return cell;
    }
    return nullptr;
}

// Reads the key from the title marked active, not from header.order(), so it tells what the user
// sees. With no title active it gives name.
FileListSortKey activeKey(FileListColumnHeader &header)
{
    for (HeaderCellButton *cell : header.findChildren<HeaderCellButton *>()) {
        if (cell->isActive())
            return cell->key();
    }
    return FileListSortKey::name;
}
} // namespace

// The header reads and writes the shared sort order in the user defaults.
class FileListColumnHeaderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test and each data row. The defaults are shared, so an order
    // left by one row would otherwise be the starting point of the next.
    void init()
    {
        UserDefaults::standard().remove(keyKey);
        UserDefaults::standard().remove(directionKey);
    }

    // A click on the active column flips its direction; a click on another one starts it in that
    // column's own direction, ascending for name and kind, descending for size and modified. An
    // empty stored string means that nothing is written.
    void clicksWriteTheDefaults_data()
    {
        QTest::addColumn<QString>("storedKey");
        QTest::addColumn<QString>("storedDirection");
        QTest::addColumn<FileListSortKey>("clicked");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("direction");
        QTest::newRow("nothing stored, size: largest first") << "" << "" << FileListSortKey::size << "size" << "descending";
        QTest::newRow("size again flips") << "size" << "descending" << FileListSortKey::size << "size" << "ascending";
        QTest::newRow("kind after modified") << "modified" << "descending" << FileListSortKey::kind << "kind" << "ascending";
        QTest::newRow("modified: newest first") << "name" << "ascending" << FileListSortKey::modified << "modified" << "descending";
        QTest::newRow("name flips") << "name" << "ascending" << FileListSortKey::name << "name" << "descending";
        QTest::newRow("name from descending size") << "size" << "descending" << FileListSortKey::name << "name" << "ascending";
        // Only the key falls back: "date" with "descending" reads as name descending, so the click
        // on name flips it to ascending.
        QTest::newRow("unknown key reads as name") << "date" << "descending" << FileListSortKey::name << "name" << "ascending";
        // "down" reads as ascending, and kind is already the sorted column, so the click flips it
        // to descending.
        QTest::newRow("unknown direction reads as ascending") << "kind" << "down" << FileListSortKey::kind << "kind" << "descending";
    }

    void clicksWriteTheDefaults()
    {
        QFETCH(QString, storedKey);
        QFETCH(QString, storedDirection);
        QFETCH(FileListSortKey, clicked);
        QFETCH(QString, key);
        QFETCH(QString, direction);
        UserDefaults &defaults = UserDefaults::standard();
        // An empty string is not stored, so that the first data row tests missing values and not
        // empty ones.
        if (!storedKey.isEmpty())
            defaults.setString(keyKey, storedKey);
        if (!storedDirection.isEmpty())
            defaults.setString(directionKey, storedDirection);

        // Made after the defaults are written, so that it starts from the stored order.
        FileListColumnHeader header;
        header.resize(700, 28);
        header.show();
        HeaderCellButton *cell = cellFor(header, clicked);
        QVERIFY(cell);
        QTest::mouseClick(cell, Qt::LeftButton);
        // Nothing waits between the click and these checks: the defaults and the titles must both
        // be up to date when mouseClick returns.
        QCOMPARE(defaults.stringValue(keyKey), key);
        QCOMPARE(defaults.stringValue(directionKey), direction);
        QCOMPARE(rawValue(activeKey(header)), key);
        QCOMPARE(cell->accessibleDescription(), direction);
    }

    void followsChangesMadeElsewhere()
    {
        FileListColumnHeader header;
        QSignalSpy changed(&header, &FileListColumnHeader::orderChanged);
        QCOMPARE(activeKey(header), FileListSortKey::name);
        QCOMPARE(cellFor(header, FileListSortKey::size)->accessibleDescription(), QStringLiteral("off"));

        FileListSortSettings::store({FileListSortKey::modified, FileListSortDirection::descending});
        // wait() counts only signals that come after it is called, so the change has to arrive
        // through the event loop and not from within store().
        QVERIFY(changed.wait());
        QCOMPARE(activeKey(header), FileListSortKey::modified);
        QCOMPARE(header.order().direction, FileListSortDirection::descending);
        QCOMPARE(cellFor(header, FileListSortKey::modified)->accessibleName(), QStringLiteral("Sort by Modified"));
        // Key and direction both changed, yet they are announced once.
        QCOMPARE(changed.count(), 1);

        // Only the key is replaced. An unknown one reads as name, which differs from modified, so
        // the order changes and is announced again.
        UserDefaults::standard().setString(keyKey, QStringLiteral("bogus"));
        QVERIFY(changed.wait());
        QCOMPARE(activeKey(header), FileListSortKey::name);
        QCOMPARE(changed.count(), 2);
    }

    // The titles stand over the row cells at every width.
    void cellsLineUpWithTheRows()
    {
        FileListColumnHeader header;
        for (const int width : {420, 700, 1300}) {
            header.resize(width, 28);
            header.setTrailingInset(0);
            const FileRowLayout::Cells row = FileRowLayout::cells(QRectF(0, 0, width, 20), 24);
            QCOMPARE(cellFor(header, FileListSortKey::size)->geometry().left(), int(row.size.left()));
            QCOMPARE(cellFor(header, FileListSortKey::kind)->geometry().left(), int(row.kind.left()));
            // QRect::right() is the last pixel inside, QRectF::right() the edge after it: a cell
            // at 100 that is 50 wide gives 149 and 150. Hence the + 1.
            QCOMPARE(cellFor(header, FileListSortKey::modified)->geometry().right() + 1, int(row.modified.right()));
        }
        header.setTrailingInset(12);
        // The header is still 1300 wide from the last round of the loop; with an inset of 12 it
        // has to match rows that are 1288 wide.
        const FileRowLayout::Cells row = FileRowLayout::cells(QRectF(0, 0, 1300 - 12, 20), 16);
        QCOMPARE(cellFor(header, FileListSortKey::modified)->geometry().right() + 1, int(row.modified.right()));
        QCOMPARE(cellFor(header, FileListSortKey::name)->geometry().left(), int(row.name.left()));
    }

    // A narrow list (a pane of four, a window with the inspector) keeps its name column and
    // leaves out the columns that do not fit from the right, the titles and the rows alike,
    // and never scrolls sideways while the name fits.
    void narrowListsLeaveColumnsOutFromTheRight_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<FileListSortKey>>("titles");
        using K = FileListSortKey;
        // The titles are listed in the order allCases gives the keys, since the test compares the
        // lists in order.
        QTest::newRow("wide") << 900 << QList<K>{K::name, K::size, K::kind, K::modified};
        QTest::newRow("a pane of four") << 420 << QList<K>{K::name, K::size, K::kind};
        QTest::newRow("narrower") << 300 << QList<K>{K::name, K::size};
    }

    void narrowListsLeaveColumnsOutFromTheRight()
    {
        QFETCH(int, width);
        QFETCH(QList<FileListSortKey>, titles);
        PelkTest::FileListFixture f;
        // Three rows fit the height, so no vertical scroll bar takes width from the viewport; the
        // long names test that text does not make the list scroll sideways.
        for (int i = 0; i < 3; ++i)
            f.tree.makeFile(QStringLiteral("file %1 with a rather long name.txt").arg(i), "x");
        QVERIFY(f.open());
        f.view->resize(width, 400);
        // The resize reaches the viewport through the layouts, perhaps later, so the width is
        // waited for.
        QTRY_COMPARE(f.list()->viewport()->width(), width);
        QCOMPARE(f.list()->horizontalScrollBar()->maximum(), 0);

        FileListColumnHeader *header = f.view->columnHeader();
        QList<FileListSortKey> shown;
        // Starts at -1 so that a first title at 0 passes the check for overlaps.
        int previousRight = -1;
        for (const FileListSortKey key : allCases<FileListSortKey>()) {
            HeaderCellButton *cell = cellFor(*header, key);
            if (!cell->isVisible())
                continue;
            shown << key;
            // right() is the last pixel of the title before, so a title that begins on the very
            // next pixel passes.
            QVERIFY2(cell->geometry().left() > previousRight, "titles overlap");
            previousRight = cell->geometry().right();
        }
        QCOMPARE(shown, titles);
        QVERIFY(cellFor(*header, FileListSortKey::name)->width() >= FileRowLayout::minimumNameWidth);
        // The last title ends inside the header: at width 420 its last pixel may be 419 at most.
        QVERIFY(previousRight < header->width());

        // The rows draw the same columns: their cells are the header's, and a left-out one is empty.
        const FileRowLayout::Cells row = FileRowLayout::cells(QRectF(0, 0, width, 20), 16);
        QCOMPARE(!row.modified.isEmpty(), titles.contains(FileListSortKey::modified));
        QCOMPARE(!row.kind.isEmpty(), titles.contains(FileListSortKey::kind));
        QCOMPARE(!row.size.isEmpty(), titles.contains(FileListSortKey::size));
        // The last argument, 16 or 24, must not decide whether the modified column fits, or lists
        // of equal width would show different columns.
        QCOMPARE(FileRowLayout::cells(QRectF(0, 0, width, 20), 24).modified.isEmpty(), row.modified.isEmpty());

        // Narrower than any list gets (its bars have a least width): the name alone, at its least.
        const FileRowLayout::Cells nameOnly = FileRowLayout::cells(QRectF(0, 0, 200, 20), 16);
        QVERIFY(nameOnly.size.isEmpty() && nameOnly.kind.isEmpty() && nameOnly.modified.isEmpty());
        QVERIFY(nameOnly.name.width() >= FileRowLayout::minimumNameWidth);
    }

    // While the empty state stands in for the rows, the hidden list's stale viewport does not
    // squeeze the titles; they line up again once the rows show.
    void hiddenRowsLeaveTheTitlesWhole()
    {
        // Header and list are children of the window and are deleted with it.
        QWidget window;
        window.resize(900, 400);
        auto *header = new FileListColumnHeader(&window);
        header->setGeometry(0, 0, 900, 28);
        auto *rows = new QListView(&window);
        rows->setGeometry(0, 28, 900, 372);
        rows->hide();
        // Followed while the list is still hidden, so its viewport must not count yet: the titles
        // are expected to take the full 900.
        header->followViewport(rows);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const FileRowLayout::Cells whole = FileRowLayout::cells(QRectF(0, 0, 900, 20), 24);
        QCOMPARE(cellFor(*header, FileListSortKey::modified)->geometry().right() + 1, int(whole.modified.right()));

        // A scroll bar that is always on makes the viewport narrower than the list, so once the
        // rows show, the last title has to end further left.
        rows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        rows->show();
        QTRY_VERIFY(cellFor(*header, FileListSortKey::modified)->geometry().right() + 1 < int(whole.modified.right()));
        // Hidden again, the list still has its narrow viewport, but the titles must go back to the
        // full width.
        rows->hide();
        QTRY_COMPARE(cellFor(*header, FileListSortKey::modified)->geometry().right() + 1, int(whole.modified.right()));
    }
};

PELK_TEST_CLASS(FileListColumnHeaderTest)
#include "FileListColumnHeaderTest.moc"
