#include "TestRegistry.h"
#include "FileListViewFixture.h"

#include "Views/FileList/FileListColumnHeader.h"
#include "Views/FileList/FileListInput.h"
#include "Views/FileList/FileRowLayout.h"
#include "Views/FileList/FileSearchInlineBar.h"
#include "Views/FileList/InlineRenameField.h"
#include "Views/FileList/ListColumnsView.h"
#include "Views/FileList/ViewStylePickerBar.h"
#include "Views/Sheets/PreviewOverlay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>

using namespace Pelk;
using PelkTest::FileListFixture;

namespace {

// Whether the keyboard focus is on the widget or inside it.
bool focusIn(const QWidget *widget)
{
    QWidget *focused = QApplication::focusWidget();
    return focused && widget && (focused == widget || widget->isAncestorOf(focused));
}

bool rowInSight(QAbstractItemView *view, const QModelIndex &index)
{
    return index.isValid() && view->viewport()->rect().contains(view->visualRect(index));
}

QAbstractButton *headerCell(FileListView &view, const QString &title)
{
    for (QAbstractButton *cell : view.columnHeader()->findChildren<QAbstractButton *>()) {
        if (cell->accessibleName() == QStringLiteral("Sort by ") + title)
            return cell;
    }
    return nullptr;
}

} // namespace

// The file list from the keyboard: the filter bar, Escape, the focus, the rows kept in sight,
// and the inline rename left by a click; all with key and mouse events on the real view.
class FileListKeyboardTest : public QObject
{
    Q_OBJECT

    // Opens the folder and makes the list's window the active one, with the rows focused.
    bool openActive(FileListFixture &f)
    {
        if (!f.open())
            return false;
        f.view->activateWindow();
        if (!QTest::qWaitForWindowActive(f.view.get()))
            return false;
        f.list()->setFocus();
        return QTest::qWaitFor([&f] { return f.list()->hasFocus(); });
    }

private Q_SLOTS:
    // However the bar is closed, the filter goes with it and the arrow keys work on the rows.
    void closingTheFilterBar_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("ctrl+f in the field") << "ctrl+f";
        QTest::newRow("escape in the field") << "escape in the field";
        QTest::newRow("escape in the rows") << "escape in the rows";
        QTest::newRow("hide button") << "hide button";
    }

    void closingTheFilterBar()
    {
        QFETCH(QString, how);
        FileListFixture f;
        for (const char *name : {"a.txt", "b.log", "c.txt"})
            f.tree.makeFile(QString::fromLatin1(name), "x");
        QVERIFY(openActive(f));
        FileSearchInlineBar *bar = f.view->filterBar();
        f.click("a.txt");
        QTest::keyClick(f.list(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar->isExpanded());
        QTRY_VERIFY(bar->field()->hasFocus());
        QTest::keyClicks(bar->field(), QStringLiteral("txt"));
        QVERIFY(PelkTest::waitSettled(*f.model()));
        QCOMPARE(f.model()->rowCount(), 2);

        if (how == QLatin1String("ctrl+f")) {
            QTest::keyClick(bar->field(), Qt::Key_F, Qt::ControlModifier);
        } else if (how == QLatin1String("escape in the field")) {
            QTest::keyClick(bar->field(), Qt::Key_Escape, Qt::ShiftModifier);
            QVERIFY(bar->isExpanded()); // Shift+Escape is not Escape
            QTest::keyClick(bar->field(), Qt::Key_Escape);
        } else if (how == QLatin1String("escape in the rows")) {
            f.list()->setFocus();
            QTRY_VERIFY(f.list()->hasFocus());
            QTest::keyClick(f.list(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(bar->hideButton(), Qt::LeftButton);
        }
        QVERIFY(!bar->isExpanded() && !f.controller()->isFilterExpanded());
        QCOMPARE(f.controller()->filterQuery(), QString());
        QCOMPARE(bar->query(), QString());
        QVERIFY(PelkTest::waitSettled(*f.model()));
        QCOMPARE(f.model()->rowCount(), 3);
        QTRY_VERIFY(f.list()->hasFocus());
        QTest::keyClick(f.list(), Qt::Key_Down);
        QCOMPARE(f.selectedNames(), QStringList{"b.log"});
    }

    // Escape closes one thing at a time, the topmost first: the preview, then the filter bar.
    void escapeClosesThePreviewBeforeTheFilter()
    {
        FileListFixture f;
        for (const char *name : {"a.txt", "ab.txt", "b.txt"})
            f.tree.makeFile(QString::fromLatin1(name), "x");
        QVERIFY(openActive(f));
        PreviewOverlay overlay(SheetState::shared(), f.view.get()); // the window hosts it over the list
        SheetState &sheets = SheetState::shared();
        QTest::keyClick(f.list(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(f.view->filterBar()->field()->hasFocus());
        QTest::keyClicks(f.view->filterBar()->field(), QStringLiteral("a"));
        QTest::keyClick(f.view->filterBar()->field(), Qt::Key_Down); // from the field to the rows
        QTRY_VERIFY(f.list()->hasFocus());
        QVERIFY(f.view->filterBar()->isExpanded());
        f.click("ab.txt");
        QTest::keyClick(f.list(), Qt::Key_Space);
        QCOMPARE(sheets.quickLookURL(), f.url("ab.txt"));
        QVERIFY(overlay.isVisible());
        QTRY_VERIFY(focusIn(&overlay));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(sheets.quickLookURL().isEmpty());
        QVERIFY(!overlay.isVisible());
        QVERIFY(f.view->filterBar()->isExpanded());
        QCOMPARE(f.controller()->filterQuery(), QStringLiteral("a"));
        QTRY_VERIFY(f.list()->hasFocus()); // back where it was

        QTest::keyClick(f.list(), Qt::Key_Escape);
        QVERIFY(!f.view->filterBar()->isExpanded());
        QTest::keyClick(f.list(), Qt::Key_Escape); // nothing left to close
        QVERIFY(f.list()->hasFocus());
        QVERIFY(!f.view->input()->canEscape());
    }

    // The selection follows what is shown: a filter takes hidden rows out of it, and out of
    // the window's selection.
    void filteredOutRowsLeaveTheSelection()
    {
        FileListFixture f;
        for (const char *name : {"apple.txt", "banana.txt", "cherry.txt"})
            f.tree.makeFile(QString::fromLatin1(name), "x");
        QVERIFY(openActive(f));
        f.click("apple.txt");
        f.click("banana.txt", Qt::ControlModifier);
        f.click("cherry.txt", Qt::ControlModifier);
        f.controller()->setFilterExpanded(true);
        QTest::keyClicks(f.view->filterBar()->field(), QStringLiteral("an"));
        QVERIFY(PelkTest::waitSettled(*f.model()));
        QTRY_COMPARE(f.selectedNames(), QStringList{"banana.txt"});
        QCOMPARE(f.app->selectedURLs(), QSet<QUrl>{f.url("banana.txt")});
        QCOMPARE(f.list()->selectionModel()->selectedIndexes().size(), 1);
        // Emptying the filter brings the rows back, not their old selection.
        f.view->filterBar()->setQuery(QString());
        QVERIFY(PelkTest::waitSettled(*f.model()));
        QCOMPARE(f.selectedNames(), QStringList{"banana.txt"});
    }

    // A click elsewhere commits the draft as Return does, and the list has Return and Space
    // again.
    void renameFieldLeftByAClickCommits()
    {
        FileListFixture f;
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            f.tree.makeFile(QString::fromLatin1(name), "x");
        QVERIFY(openActive(f));
        f.click("a.txt");
        QTest::keyClick(f.list(), Qt::Key_Return);
        QTRY_VERIFY(f.list()->findChild<InlineRenameField *>());
        auto *field = f.list()->findChild<InlineRenameField *>();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("renamed.txt"));
        QTest::keyClick(field, Qt::Key_Down); // stays in the field: the row keeps its selection
        QCOMPARE(f.selectedNames(), QStringList{"a.txt"});
        QCOMPARE(field->text(), QStringLiteral("renamed.txt"));

        f.click("c.txt");
        QVERIFY(!f.controller()->isRenaming());
        QTRY_VERIFY(f.tree.exists(QStringLiteral("renamed.txt")));
        QVERIFY(!f.tree.exists(QStringLiteral("a.txt")));
        QTRY_VERIFY(!f.list()->findChild<InlineRenameField *>());
        QTRY_VERIFY(f.model()->containsEntry(f.url("renamed.txt")));
        QVERIFY(f.waitLoaded(f.url()));
        QVERIFY(!f.controller()->actionMessage()); // committed once, not once more as it closed
        QCOMPARE(f.selectedNames(), QStringList{"c.txt"});
        QVERIFY(f.list()->hasFocus());
        QTest::keyClick(f.list(), Qt::Key_Space);
        QCOMPARE(SheetState::shared().quickLookURL(), f.url("c.txt"));
        QTest::keyClick(f.list(), Qt::Key_Space);
        QTest::keyClick(f.list(), Qt::Key_Return);
        QCOMPARE(f.controller()->renamingURL(), f.url("c.txt"));
    }

    // Switching the style from the keyboard leaves the keys with the rows of the new style.
    void switchingTheStyleKeepsTheFocusOnTheRows_data()
    {
        QTest::addColumn<FileViewStyle>("style");
        QTest::newRow("icons") << FileViewStyle::icons;
        QTest::newRow("columns") << FileViewStyle::columns;
        QTest::newRow("list with columns") << FileViewStyle::listColumns;
    }

    void switchingTheStyleKeepsTheFocusOnTheRows()
    {
        QFETCH(FileViewStyle, style);
        FileListFixture f;
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            f.tree.makeFile(QString::fromLatin1(name), "x");
        QVERIFY(openActive(f));
        f.click("a.txt");
        QToolButton *button = f.view->styleBar()->styleButton(style);
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(f.pane()->viewStyle(), style);
        QTRY_VERIFY(focusIn(f.view->styleBody()));
        QVERIFY(!button->hasFocus());
        // The next row: below in a list, to the right in the grid (all three cells on a line).
        QTest::keyClick(QApplication::focusWidget(), style == FileViewStyle::icons ? Qt::Key_Right : Qt::Key_Down);
        QTRY_COMPARE(f.selectedNames(), QStringList{"b.txt"});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(SheetState::shared().quickLookURL(), f.url("b.txt"));
        SheetState::shared().setQuickLookURL(QUrl());

        f.view->styleBar()->styleButton(FileViewStyle::list)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.view->styleBar()->styleButton(FileViewStyle::list), Qt::Key_Space);
        QTRY_VERIFY(f.list()->hasFocus());
    }

    // The selected row is scrolled into sight after a sort, after the filter closes and after
    // a rename moves it.
    void selectedRowStaysInSight_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("sort") << "sort";
        QTest::newRow("closing the filter") << "filter";
        QTest::newRow("rename") << "rename";
    }

    void selectedRowStaysInSight()
    {
        QFETCH(QString, change);
        FileListFixture f;
        for (int i = 0; i < 120; ++i)
            f.tree.makeFile(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x");
        QVERIFY(openActive(f));
        QUrl selected = f.url("f005.txt");
        if (change == QLatin1String("sort")) {
            f.click("f005.txt");
            headerCell(*f.view, QStringLiteral("Name"))->click(); // descending: f005 near the end
        } else if (change == QLatin1String("filter")) {
            selected = f.url("f115.txt");
            f.list()->scrollTo(f.model()->indexOf(selected));
            f.click("f115.txt");
            QTest::keyClick(f.list(), Qt::Key_F, Qt::ControlModifier);
            QTest::keyClicks(f.view->filterBar()->field(), QStringLiteral("f11"));
            QVERIFY(PelkTest::waitSettled(*f.model()));
            QCOMPARE(f.model()->rowCount(), 10);
            QTest::keyClick(f.view->filterBar()->field(), Qt::Key_Escape);
        } else {
            selected = f.url("z-last.txt");
            f.click("f005.txt");
            QTest::keyClick(f.list(), Qt::Key_Return);
            QTRY_VERIFY(f.list()->findChild<InlineRenameField *>());
            auto *field = f.list()->findChild<InlineRenameField *>();
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("z-last.txt"));
            QTest::keyClick(field, Qt::Key_Return);
            QTRY_VERIFY(f.model()->containsEntry(selected));
        }
        QVERIFY(PelkTest::waitSettled(*f.model()));
        QCOMPARE(f.controller()->selection(), QSet<QUrl>{selected});
        QVERIFY(f.model()->rowOf(selected) > 100);
        QTRY_VERIFY(rowInSight(f.list(), f.model()->indexOf(selected)));
        QCOMPARE(f.list()->currentIndex(), f.model()->indexOf(selected));
    }

    // With the vertical scroll bar showing, the titles still stand over their columns.
    void headerStaysOverTheRows_data()
    {
        QTest::addColumn<FileViewStyle>("style");
        QTest::newRow("list") << FileViewStyle::list;
        QTest::newRow("list with columns") << FileViewStyle::listColumns;
    }

    void headerStaysOverTheRows()
    {
        QFETCH(FileViewStyle, style);
        FileListFixture f;
        for (int i = 0; i < 80; ++i)
            f.tree.makeFile(QStringLiteral("file %1.txt").arg(i), "x");
        f.pane()->setViewStyle(style);
        QVERIFY(f.open());
        QAbstractItemView *rows = style == FileViewStyle::list
                                      ? static_cast<QAbstractItemView *>(f.list())
                                      : f.view->findChild<ListColumnsView *>()->upperList();
        QTRY_VERIFY(rows->verticalScrollBar()->isVisible());
        QCoreApplication::processEvents();
        const QRect row = rows->visualRect(rows->model()->index(0, 0));
        const QRectF rowGlobal(rows->viewport()->mapToGlobal(row.topLeft()), QSizeF(row.size()));
        const FileRowLayout::Cells cells = FileRowLayout::cells(rowGlobal, FileRowLayout::headerIconSlot);
        const std::pair<QString, QRectF> columns[] = {{QStringLiteral("Size"), cells.size},
                                                      {QStringLiteral("Kind"), cells.kind},
                                                      {QStringLiteral("Modified"), cells.modified}};
        for (const auto &[title, cell] : columns) {
            QAbstractButton *titleCell = headerCell(*f.view, title);
            QVERIFY(titleCell);
            const QRect header(titleCell->mapToGlobal(QPoint(0, 0)), titleCell->size());
            QVERIFY2(std::abs(header.left() - cell.left()) <= 1 && std::abs(header.right() + 1 - cell.right()) <= 1,
                     qPrintable(QStringLiteral("%1: header %2..%3, rows %4..%5")
                                    .arg(title)
                                    .arg(header.left())
                                    .arg(header.right() + 1)
                                    .arg(cell.left())
                                    .arg(cell.right())));
        }
    }
};

PELK_TEST_CLASS(FileListKeyboardTest)
#include "FileListKeyboardTest.moc"
