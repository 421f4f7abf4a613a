// The palette driven from the keyboard and the pointer in a main window: the highlight, the
// debounce, running rows, and every way of closing it.
#include "TestRegistry.h"
#include "PaletteTestSupport.h"

#include "Models/Shortcuts/ShortcutStore.h"
#include "Views/CommandPalette/PaletteRowDelegate.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QListView>

#include <algorithm>

using namespace Pelk;
using PelkTest::PaletteWindow;

namespace {

// Sends one key press to the field as the window would and says whether anything took it.
bool pressTaken(QWidget *field, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
    return press.isAccepted();
}

QPoint rowPoint(const CommandPaletteView &view, int row, bool onHeader = false)
{
    const QModelIndex index = view.model()->index(row);
    const QRect item = view.list()->visualRect(index);
    const bool header = index.data(PaletteListModel::HeaderRole).toBool();
    return onHeader ? QPoint(item.center().x(), item.top() + 4) : PaletteRowDelegate::rowRect(item, header).center();
}

} // namespace

class PaletteKeysTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each keystroke moves the highlight to the first row at once, before the list follows;
    // Down stops at the last row and Up at the first.
    void highlightMovesAndStops()
    {
        PaletteWindow w;
        w.go("plain");
        CommandPaletteView *view = w.openSettled(44);
        QVERIFY(view->searchField()->hasFocus());
        w.key(Qt::Key_Down, Qt::NoModifier, 3);
        QCOMPARE(view->selectedIndex(), 3);
        QVERIFY(view->model()->index(3).data(PaletteListModel::HighlightedRole).toBool());
        QTest::keyClick(view->searchField(), Qt::Key_S);
        QCOMPARE(view->selectedIndex(), 0);
        QCOMPARE(view->debouncedQuery(), QString());
        QTRY_COMPARE(view->debouncedQuery(), QStringLiteral("s"));

        w.key(Qt::Key_Backspace);
        QCOMPARE(view->model()->rowCount(), 44); // clearing shows every row at once
        w.key(Qt::Key_Down, Qt::NoModifier, 60);
        QCOMPARE(view->selectedIndex(), 43);
        QTRY_VERIFY(view->list()->visualRect(view->model()->index(43)).bottom() <= view->list()->viewport()->height());
        w.key(Qt::Key_Up, Qt::NoModifier, 60);
        QCOMPARE(view->selectedIndex(), 0);
        QVERIFY(w.app->commandPaletteVisible());
    }

    // Page Down and Page Up move the highlight a listful at a time, the row reached in sight,
    // and stop at the ends.
    void pagesMoveTheHighlight()
    {
        PaletteWindow w;
        w.go("plain");
        CommandPaletteView *view = w.openSettled(44);
        QListView *list = view->list();
        int inSight = 0;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            if (list->viewport()->rect().contains(list->visualRect(view->model()->index(row))))
                ++inSight;
        }
        QVERIFY(inSight > 3 && inSight < 44);
        w.key(Qt::Key_PageDown);
        const int page = view->selectedIndex();
        QVERIFY2(page >= inSight - 3 && page <= inSight, qPrintable(QStringLiteral("%1 of %2").arg(page).arg(inSight)));
        QTRY_VERIFY(list->viewport()->rect().contains(list->visualRect(view->model()->index(page))));
        w.key(Qt::Key_PageDown);
        QCOMPARE(view->selectedIndex(), std::min(2 * page, 43));
        // Back up a listful of the rows now in sight (section headers make rows differ in height).
        w.key(Qt::Key_PageUp);
        const int back = view->selectedIndex();
        QVERIFY2(back < 2 * page && back >= page - 3, qPrintable(QStringLiteral("%1 after %2").arg(back).arg(2 * page)));
        w.key(Qt::Key_PageDown, Qt::NoModifier, 20);
        QCOMPARE(view->selectedIndex(), 43);
        QTRY_VERIFY(list->viewport()->rect().contains(list->visualRect(view->model()->index(43))));
        w.key(Qt::Key_PageUp, Qt::NoModifier, 20);
        QCOMPARE(view->selectedIndex(), 0);
        w.key(Qt::Key_Return); // the row reached is the one that runs
        QCOMPARE(w.pane()->tabs().size(), 2);
    }

    // Return runs the highlighted row of the list as shown, then the palette closes; within the
    // debounce the list shown is still the previous filter's.
    void returnRunsTheRowShown()
    {
        PaletteWindow w;
        w.go("plain");
        CommandPaletteView *view = w.openSettled(44);
        w.type("pane count");
        w.key(Qt::Key_Down);
        w.key(Qt::Key_Return);
        QVERIFY(!w.app->commandPaletteVisible());
        QCOMPARE(w.app->paneCount(), 2);

        view = w.openSettled(44);
        QCOMPARE(view->searchField()->text(), QString()); // a new palette
        QCOMPARE(view->selectedIndex(), 0);
        QTest::keyClicks(view->searchField(), "load workspace");
        w.key(Qt::Key_Return); // before the list followed: the first row of the whole list
        QVERIFY(!w.app->commandPaletteVisible());
        QCOMPARE(w.pane()->tabs().size(), 2);
        QVERIFY(!w.window->sheetState()->isLoadWorkspacePresented());
    }

    // With no row the palette says so where the rows stand, as the launcher does, and the
    // field keeps the keys; Up and Down pass on and Return does nothing.
    void noMatch()
    {
        PaletteWindow w;
        w.go("plain");
        CommandPaletteView *view = w.openSettled(44);
        QCOMPARE(view->shownBody(), static_cast<QWidget *>(view->list()));
        w.type("no such command");
        QCOMPARE(view->model()->rowCount(), 0);
        QVERIFY(view->shownBody() != view->list());
        QVERIFY(view->shownBody()->isAncestorOf(view->emptyText()));
        QTRY_VERIFY(view->emptyText()->isVisible());
        QCOMPARE(view->emptyText()->text(), QStringLiteral("No matches for \u201Cno such command\u201D"));
        QVERIFY(view->searchField()->hasFocus());
        QVERIFY(!pressTaken(view->searchField(), Qt::Key_Down));
        QVERIFY(!pressTaken(view->searchField(), Qt::Key_Up));
        w.key(Qt::Key_Return);
        QVERIFY(w.app->commandPaletteVisible());
        QCOMPARE(w.pane()->tabs().size(), 1);
        w.key(Qt::Key_Backspace, Qt::NoModifier, 15); // an empty field shows every row at once
        QCOMPARE(view->shownBody(), static_cast<QWidget *>(view->list()));
        QVERIFY(view->searchField()->hasFocus());
        QVERIFY(pressTaken(view->searchField(), Qt::Key_Down));
        QCOMPARE(view->selectedIndex(), 1);
    }

    // Everything that closes the palette clears the window's flag; the keys go back where they
    // were typed before.
    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("backdrop click") << "backdrop";
        QTest::newRow("click beside the panel") << "margin";
        QTest::newRow("accessibility action") << "dismiss";
        QTest::newRow("its command key") << "command";
        QTest::newRow("its command key, rebound") << "rebound";
    }
    void closing()
    {
        QFETCH(QString, how);
        PaletteWindow w;
        w.go("plain");
        if (how == "rebound")
            ShortcutStore::shared().set(KeyShortcut{QStringLiteral("p"), Modifiers{Modifiers::command | Modifiers::shift}},
                                        CommandID::openCommandPalette);
        QWidget *typedBefore = QApplication::focusWidget();
        QVERIFY(typedBefore);
        CommandPaletteView *view = w.openSettled(44);
        if (how == "escape") {
            w.key(Qt::Key_Escape);
        } else if (how == "backdrop") {
            QTest::mouseClick(w.window->workArea()->paletteLayer(), Qt::LeftButton, {}, QPoint(5, 5));
        } else if (how == "margin") {
            QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(3, 3));
        } else if (how == "dismiss") {
            QAccessibleInterface *palette = QAccessible::queryAccessibleInterface(view);
            QVERIFY(palette && palette->actionInterface());
            QCOMPARE(palette->text(QAccessible::Name), QStringLiteral("Command palette"));
            palette->actionInterface()->doAction(QStringLiteral("Dismiss"));
        } else if (how == "command") {
            w.key(Qt::Key_K, Qt::ControlModifier);
        } else {
            w.key(Qt::Key_K, Qt::ControlModifier); // the old key is only a key of the field now
            QVERIFY(w.app->commandPaletteVisible());
            w.key(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        }
        QVERIFY(!w.app->commandPaletteVisible());
        QVERIFY(!w.window->workArea()->paletteLayer()->isVisible());
        QCOMPARE(QApplication::focusWidget(), typedBefore);
        ShortcutStore::shared().resetAll();

        // The command key opens it again, empty.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
        QVERIFY(w.app->commandPaletteVisible());
        QVERIFY(w.palette() != view);
        QCOMPARE(w.palette()->searchField()->text(), QString());
    }

    // A click runs the row under the pointer whatever is highlighted; a click on a header does
    // nothing and a press never moves the highlight.
    void clicks()
    {
        PaletteWindow w;
        w.go("plain");
        CommandPaletteView *view = w.openSettled(44);
        w.key(Qt::Key_Down);
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, rowPoint(*view, 2, true));
        QVERIFY(w.app->commandPaletteVisible());
        QCOMPARE(view->selectedIndex(), 1);
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, rowPoint(*view, 2)); // Add Pane
        QVERIFY(!w.app->commandPaletteVisible());
        QCOMPARE(w.app->paneCount(), 2);
        QCOMPARE(w.pane()->tabs().size(), 1);
    }
};

PELK_TEST_CLASS(PaletteKeysTest)
#include "PaletteKeysTest.moc"
