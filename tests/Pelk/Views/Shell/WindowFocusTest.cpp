// Where the keyboard is in the window: in the active list at start and after every move of
// the user's, around the window with Tab (every stop showing it), and the menu the keyboard
// opens.
#include "TestRegistry.h"
#include "WindowTestSupport.h"

#include "Views/AddressBarView/AddressBarView.h"
#include "Views/FileList/FileListItemView.h"
#include "Views/FileList/FileListRoles.h"
#include "Views/FileList/HeaderCellButton.h"
#include "Views/FileList/ViewStylePickerBar.h"
#include "Views/GoToFolder/GoToFolderSheet.h"
#include "Views/Navigation/PathBreadcrumbView.h"
#include "Views/Navigation/SegmentChip.h"
#include "Views/Tabs/DraggableTabChip.h"
#include "Views/ToolbarContent/PelkToolbar.h"

#include "Platform/WorkPool.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>

using namespace Pelk;
using PelkTest::WindowFixture;

namespace {

// Whether the keyboard is on the rows of the active pane, with a current row to show it.
bool focusOnActiveRows(const WindowFixture &f)
{
    const int active = int(f.app->panes().indexOf(f.app->activePane()));
    QAbstractItemView *rows = f.rows(active);
    return rows && QApplication::focusWidget() == rows && rows->currentIndex().isValid();
}

// Down works in the focused rows: it selects the row with the focus ring when none is
// selected, else it moves on to the next row.
bool downMovesTheRows(const WindowFixture &f)
{
    const int active = int(f.app->panes().indexOf(f.app->activePane()));
    QAbstractItemView *rows = f.rows(active);
    const QModelIndex before = rows->currentIndex();
    const bool noneSelected = !rows->selectionModel()->hasSelection();
    WindowFixture::key(Qt::Key_Down);
    const QModelIndex after = rows->currentIndex();
    if (!after.isValid() || !rows->selectionModel()->isSelected(after))
        return false;
    return noneSelected ? after == before : after != before;
}

QImage look(QWidget *widget)
{
    return widget->grab().toImage();
}

} // namespace

namespace {
// The widgets that take the keyboard while it lives.
struct FocusTrail : QObject
{
    QList<QPointer<QWidget>> widgets;
    FocusTrail() { qApp->installEventFilter(this); }
    ~FocusTrail() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType())
            widgets.append(static_cast<QWidget *>(watched));
        return false;
    }
};
} // namespace

class WindowFocusTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // At start, before anything is clicked, the arrows move in the active list.
    void theListHasTheKeysAtStart()
    {
        WindowFixture f;
        QVERIFY(f.waitLoaded(0, f.pane(0)->activeTab()->url()));
        QTRY_VERIFY(focusOnActiveRows(f) || f.controller(0)->model()->rowCount() == 0);
        for (int i = 0; i < 4; ++i)
            f.tree.makeFile(QStringLiteral("f%1.txt").arg(i));
        WindowFixture g;
        g.pane(0)->activeTab()->navigate(f.url());
        QVERIFY(g.waitLoaded(0, f.url()));
        QTRY_VERIFY(focusOnActiveRows(g));
        QVERIFY(downMovesTheRows(g));
    }

    void theListHasTheKeysAfterEachMove_data()
    {
        QTest::addColumn<QString>("move");
        QTest::newRow("address bar") << "address bar";
        QTest::newRow("address bar, Escape") << "address bar, Escape";
        QTest::newRow("Go to Folder") << "Go to Folder";
        QTest::newRow("two panes") << "two panes";
        QTest::newRow("one pane") << "one pane";
        QTest::newRow("Focus Next Pane") << "Focus Next Pane";
        QTest::newRow("Focus Previous Pane") << "Focus Previous Pane";
    }
    // Each move ends with the keyboard on the active list's rows, their current row drawn
    // with its focus ring, and Down working there.
    void theListHasTheKeysAfterEachMove()
    {
        QFETCH(QString, move);
        WindowFixture f(move == QLatin1String("one pane") ? 2 : move.startsWith(QLatin1String("Focus")) ? 3 : 1);
        for (const char *name : {"a/1.txt", "a/2.txt", "a/3.txt", "b/1.txt", "b/2.txt", "b/3.txt"})
            f.tree.makeFile(QString::fromLatin1(name));
        for (int pane = 0; pane < f.app->paneCount(); ++pane)
            QVERIFY(f.show(pane, QStringLiteral("a")));
        f.activate(0);
        f.list(0)->focusRows();
        QTRY_VERIFY(focusOnActiveRows(f));

        if (move.startsWith(QLatin1String("address bar"))) {
            WindowFixture::key(Qt::Key_L, Qt::ControlModifier);
            QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
            if (move.endsWith(QLatin1String("Escape"))) {
                WindowFixture::key(Qt::Key_Escape);
            } else {
                QApplication::focusWidget()->setProperty("text", QString());
                WindowFixture::type(f.tree.path(QStringLiteral("b")));
                WindowFixture::key(Qt::Key_Return);
                QVERIFY(f.waitLoaded(0, f.url(QStringLiteral("b"))));
            }
        } else if (move == QLatin1String("Go to Folder")) {
            WindowFixture::key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
            QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
            WindowFixture::type(f.tree.path(QStringLiteral("b")));
            WindowFixture::key(Qt::Key_Return);
            QTRY_VERIFY(!f.sheet());
            QApplication::setActiveWindow(f.window.get()); // as the window manager does
            QVERIFY(f.waitLoaded(0, f.url(QStringLiteral("b"))));
        } else if (move == QLatin1String("two panes")) {
            WindowFixture::key(Qt::Key_2, Qt::ControlModifier);
            QTRY_COMPARE(f.window->paneContainer()->paneViews().size(), 2);
        } else if (move == QLatin1String("one pane")) {
            WindowFixture::key(Qt::Key_1, Qt::ControlModifier);
            QTRY_COMPARE(f.window->paneContainer()->paneViews().size(), 1);
        } else if (move == QLatin1String("Focus Next Pane")) {
            WindowFixture::key(Qt::Key_Right, Qt::MetaModifier | Qt::AltModifier);
            QCOMPARE(f.app->activePaneID(), f.pane(1)->id());
        } else {
            WindowFixture::key(Qt::Key_Left, Qt::MetaModifier | Qt::AltModifier);
            QCOMPARE(f.app->activePaneID(), f.pane(2)->id());
        }
        QTRY_VERIFY2(focusOnActiveRows(f), qPrintable(QDebug::toString(QApplication::focusWidget()) + QDebug::toString(f.rows(int(f.app->panes().indexOf(f.app->activePane())))) + QDebug::toString(QApplication::activeWindow())));
        QVERIFY(downMovesTheRows(f));
    }

    // After a change of view style the keyboard goes on from the selected row, not from the
    // first one: Down selects the row after it.
    void aNewStyleKeepsTheKeysOnTheSelectedRow_data()
    {
        QTest::addColumn<FileViewStyle>("style");
        QTest::newRow("columns") << FileViewStyle::columns;
        QTest::newRow("icons") << FileViewStyle::icons;
        QTest::newRow("list with columns") << FileViewStyle::listColumns;
    }
    void aNewStyleKeepsTheKeysOnTheSelectedRow()
    {
        QFETCH(FileViewStyle, style);
        WindowFixture f;
        for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
            f.tree.makeFile(QString::fromLatin1(name));
        QVERIFY(f.show(0));
        f.list(0)->focusRows();
        QTRY_VERIFY(focusOnActiveRows(f));
        const QUrl chosen = f.url(QStringLiteral("c.txt"));
        f.rows(0)->setCurrentIndex(f.controller(0)->model()->indexOf(chosen)); // the keyboard's way
        QTRY_COMPARE(f.controller(0)->selection(), QSet<QUrl>{chosen});

        f.pane(0)->setViewStyle(style);
        QTRY_VERIFY(focusOnActiveRows(f));
        QTRY_COMPARE(f.rows(0)->currentIndex().data(FileListRole::Entry).value<FileEntry>().url(), chosen);
        WindowFixture::key(style == FileViewStyle::icons ? Qt::Key_Right : Qt::Key_Down);
        QTRY_COMPARE(f.controller(0)->selection(), QSet<QUrl>{f.url(QStringLiteral("d.txt"))});
    }

    // Into a folder and out again by keys alone: Ctrl+O enters a folder of one row, where the
    // focus ring stands unselected; Down selects that row; Ctrl+Up goes back and selects the
    // folder it came from, so Ctrl+Down goes in again.
    void inAndOutByKeys()
    {
        WindowFixture f;
        for (const char *name : {"outer/one/only.txt", "outer/two/x.txt", "outer/three.txt"})
            f.tree.makeFile(QString::fromLatin1(name));
        QVERIFY(f.show(0, QStringLiteral("outer")));
        f.list(0)->focusRows();
        QTRY_VERIFY(focusOnActiveRows(f));
        f.controller(0)->setSelection({f.url(QStringLiteral("outer/one"))});

        WindowFixture::key(Qt::Key_O, Qt::ControlModifier);
        QVERIFY(f.waitLoaded(0, f.url(QStringLiteral("outer/one"))));
        QTRY_VERIFY(focusOnActiveRows(f));
        QVERIFY(f.controller(0)->selection().isEmpty());
        WindowFixture::key(Qt::Key_Down);
        QCOMPARE(f.controller(0)->selection(), QSet<QUrl>{f.url(QStringLiteral("outer/one/only.txt"))});
        QCOMPARE(f.app->selectedURLs(), f.controller(0)->selection());

        WindowFixture::key(Qt::Key_Up, Qt::ControlModifier);
        QVERIFY(f.waitLoaded(0, f.url(QStringLiteral("outer"))));
        QTRY_COMPARE(f.controller(0)->selection(), QSet<QUrl>{f.url(QStringLiteral("outer/one"))});
        QTRY_COMPARE(f.rows(0)->currentIndex().data(FileListRole::Entry).value<FileEntry>().url(), f.url(QStringLiteral("outer/one")));
        WindowFixture::key(Qt::Key_Down); // the keys go on from there
        QCOMPARE(f.controller(0)->selection().size(), 1);
        QVERIFY(!f.controller(0)->selection().contains(f.url(QStringLiteral("outer/one"))));
        WindowFixture::key(Qt::Key_Up);
        WindowFixture::key(Qt::Key_Down, Qt::ControlModifier);
        QVERIFY(f.waitLoaded(0, f.url(QStringLiteral("outer/one"))));
    }

    // Tab goes around the window and reaches the address bar, the tab chips, the view-style
    // picker and the column titles; every stop looks different while it has the focus.
    void tabReachesEveryControlAndEachShowsIt()
    {
        WindowFixture f;
        for (int i = 0; i < 4; ++i)
            f.tree.makeFile(QStringLiteral("f%1.txt").arg(i));
        QVERIFY(f.show(0));
        f.list(0)->focusRows();
        QTRY_VERIFY(focusOnActiveRows(f));
        QList<QWidget *> stops;
        for (int i = 0; i < 60; ++i) {
            QWidget *before = QApplication::focusWidget();
            const QImage focused = look(before);
            WindowFixture::key(Qt::Key_Tab);
            QWidget *after = QApplication::focusWidget();
            QVERIFY(after && after != before);
            QVERIFY2(look(before) != focused, qPrintable(QString::fromLatin1(before->metaObject()->className()) + QLatin1Char(' ')
                                                          + before->accessibleName()));
            if (stops.contains(after))
                break;
            stops << after;
        }
        const auto reached = [&stops](auto test) { return std::any_of(stops.begin(), stops.end(), test); };
        QVERIFY(reached([](QWidget *w) { return qobject_cast<PathBreadcrumbView *>(w) != nullptr; }));
        QVERIFY(reached([](QWidget *w) { return qobject_cast<DraggableTabChip *>(w) != nullptr; }));
        QVERIFY(reached([](QWidget *w) { return qobject_cast<HeaderCellButton *>(w) != nullptr; }));
        QVERIFY(reached([&f](QWidget *w) { return f.list(0)->styleBar()->isAncestorOf(w); }));
        QVERIFY(reached([&f](QWidget *w) { return w == f.rows(0); }));
        // Return on the address bar's stop edits the path.
        while (!qobject_cast<PathBreadcrumbView *>(QApplication::focusWidget()))
            WindowFixture::key(Qt::Key_Tab);
        WindowFixture::key(Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), f.window->toolbar()->addressBar()->field());
    }

    // The Menu key and Shift+F10 open the selected row's menu at the row, and the folder's
    // menu when nothing is selected.
    void keyboardOpensTheContextMenu_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::newRow("Menu") << QKeyCombination(Qt::Key_Menu);
        QTest::newRow("Shift+F10") << QKeyCombination(Qt::ShiftModifier, Qt::Key_F10);
    }
    void keyboardOpensTheContextMenu()
    {
        QFETCH(QKeyCombination, key);
        WindowFixture f(1, {780, 560}); // inside the screen: the menu stands where it is asked to
        for (int i = 0; i < 30; ++i)
            f.tree.makeFile(QStringLiteral("row-%1.txt").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(f.show(0));
        f.list(0)->focusRows();
        QAbstractItemView *rows = f.rows(0);
        const QModelIndex last = f.controller(0)->model()->index(1); // room below it for the menu
        rows->setCurrentIndex(last); // the keyboard's way: the row comes into sight, selected
        QTRY_COMPARE(f.controller(0)->selection().size(), 1);
        const QUrl selected = *f.controller(0)->selection().cbegin();

        WindowFixture::key(key);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        const QRect row(rows->viewport()->mapToGlobal(rows->visualRect(f.controller(0)->model()->indexOf(selected)).topLeft()),
                        rows->visualRect(last).size());
        // At the row: it starts inside the row's width and spans the row's lower edge (the
        // screen may push a tall menu up).
        QVERIFY2(menu->x() > row.left() && menu->x() < row.right() && menu->geometry().top() <= row.bottom() + 2
                     && menu->geometry().bottom() >= row.bottom(),
                 qPrintable(QDebug::toString(row) + QDebug::toString(menu->geometry())));
        const auto getInfo = [](QMenu *m) {
            for (QAction *action : m->actions()) {
                if (action->text() == QStringLiteral("Get Info"))
                    return action;
            }
            return static_cast<QAction *>(nullptr);
        };
        getInfo(menu)->trigger();
        menu->close();
        QCOMPARE(f.sheets().getInfoURL(), selected);
        QTRY_VERIFY(f.sheet());
        f.sheet()->reject();
        QTRY_VERIFY(!f.sheet());
        QApplication::setActiveWindow(f.window.get()); // as the window manager does

        f.controller(0)->setSelection({});
        f.list(0)->focusRows();
        WindowFixture::key(key);
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        getInfo(menu)->trigger();
        menu->close();
        QCOMPARE(f.sheets().getInfoURL(), f.url());
        QTRY_VERIFY(f.sheet());
        f.sheet()->reject();
    }

    // Closing Quick Look gives the keys back to the pane it was opened from: that pane stays
    // the active one with its selection, whichever pane comes first.
    void quickLookGivesTheKeysBackToItsPane_data()
    {
        QTest::addColumn<int>("pane");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("second pane, Escape") << 1 << true;
        QTest::newRow("second pane, Space") << 1 << false;
        QTest::newRow("first pane, Escape") << 0 << true;
    }
    void quickLookGivesTheKeysBackToItsPane()
    {
        QFETCH(int, pane);
        QFETCH(bool, byEscape);
        WindowFixture f(2);
        f.tree.makeFile(QStringLiteral("left/l.txt"), "l");
        f.tree.makeFile(QStringLiteral("right/r.txt"), "r");
        QVERIFY(f.show(0, QStringLiteral("left")));
        QVERIFY(f.show(1, QStringLiteral("right")));
        f.activate(pane);
        f.list(pane)->focusRows();
        const QUrl file = f.url(pane == 0 ? QStringLiteral("left/l.txt") : QStringLiteral("right/r.txt"));
        f.controller(pane)->setSelection({file});
        QTRY_COMPARE(f.app->selectedURLs(), QSet<QUrl>{file});
        QTRY_VERIFY(f.rows(pane)->hasFocus());

        WindowFixture::key(Qt::Key_Space);
        QTRY_COMPARE(f.sheets().quickLookURL(), file);
        // Every widget the keys pass through on the way back (a pane that takes the keys, even
        // for a moment, becomes the active one).
        FocusTrail trail;
        WindowFixture::key(byEscape ? Qt::Key_Escape : Qt::Key_Space);
        QTRY_VERIFY(f.sheets().quickLookURL().isEmpty());
        for (const QPointer<QWidget> &took : std::as_const(trail.widgets))
            QVERIFY2(took && f.paneView(pane)->isAncestorOf(took), took ? took->metaObject()->className() : "gone");
        QCOMPARE(f.app->activePaneID(), f.pane(pane)->id());
        QCOMPARE(f.app->selectedURLs(), QSet<QUrl>{file});
        QTRY_VERIFY(f.rows(pane)->hasFocus());
    }

    // X11 reports the Menu key twice over (a keyboard context menu event, then the key), and a
    // user may press it again while the menu is still being made: one menu comes, and one
    // Escape closes it.
    void theMenuKeyOpensOneMenu()
    {
        WindowFixture f(1, {780, 560});
        f.tree.makeFile(QStringLiteral("a.txt"), "a");
        QVERIFY(f.show(0));
        f.list(0)->focusRows();
        QAbstractItemView *rows = f.rows(0);
        rows->setCurrentIndex(f.controller(0)->model()->index(0));
        QTRY_COMPARE(f.controller(0)->selection().size(), 1);

        QContextMenuEvent fromX11(QContextMenuEvent::Keyboard, QPoint(4, 4), rows->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(rows, &fromX11);
        WindowFixture::key(Qt::Key_Menu);
        WindowFixture::key(Qt::Key_Menu);
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        // Every menu asked for has had its facts gathered and been shown by now.
        QTRY_COMPARE(WorkPool::io()->activeThreadCount(), 0);
        QCoreApplication::processEvents();
        const auto shownMenus = [] {
            int shown = 0;
            for (QWidget *top : QApplication::topLevelWidgets())
                shown += top->objectName() == QLatin1String("fileContextMenu") && top->isVisible();
            return shown;
        };
        QCOMPARE(shownMenus(), 1);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape); // the menu has the keys
        QTRY_COMPARE(shownMenus(), 0);
        QVERIFY(!QApplication::activePopupWidget());

        // Once it is gone the key brings it back.
        WindowFixture::key(Qt::Key_Menu);
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        QApplication::activePopupWidget()->close();
    }
};

// A folder entered anew starts at its top, however it is entered; Back and Forward come back to
// where each folder was left.
class WindowScrollTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aNewFolderStartsAtTheTop_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("address bar") << "address bar";
        QTest::newRow("Go to Folder") << "Go to Folder";
        QTest::newRow("breadcrumb") << "breadcrumb";
        QTest::newRow("double click") << "double click";
        QTest::newRow("new tab") << "new tab";
    }
    void aNewFolderStartsAtTheTop()
    {
        QFETCH(QString, way);
        WindowFixture f;
        for (int i = 0; i < 150; ++i) {
            f.tree.makeFile(QStringLiteral("top-%1.txt").arg(i, 3, 10, QLatin1Char('0')));
            f.tree.makeFile(QStringLiteral("deep/one-%1.txt").arg(i, 3, 10, QLatin1Char('0')));
            f.tree.makeFile(QStringLiteral("deep/two/two-%1.txt").arg(i, 3, 10, QLatin1Char('0')));
        }
        QVERIFY(f.show(0, QStringLiteral("deep")));
        f.list(0)->focusRows();
        WindowFixture::key(Qt::Key_End); // the keyboard scrolls to the last rows
        const auto bar = [&f] { return f.rows(0)->verticalScrollBar(); };
        QTRY_VERIFY(bar()->value() > 1000);

        QUrl entered;
        int left = bar()->value();
        if (way == QLatin1String("address bar")) {
            entered = f.url(QStringLiteral("deep/two"));
            WindowFixture::key(Qt::Key_L, Qt::ControlModifier);
            QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
            QApplication::focusWidget()->setProperty("text", QString());
            WindowFixture::type(entered.toLocalFile());
            WindowFixture::key(Qt::Key_Return);
        } else if (way == QLatin1String("Go to Folder")) {
            entered = f.url(QStringLiteral("deep/two"));
            WindowFixture::key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
            QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
            WindowFixture::type(entered.toLocalFile());
            WindowFixture::key(Qt::Key_Return);
            QTRY_VERIFY(!f.sheet());
            QApplication::setActiveWindow(f.window.get());
        } else if (way == QLatin1String("breadcrumb")) {
            entered = f.url();
            PathBreadcrumbView *crumbs = nullptr;
            QTRY_VERIFY((crumbs = f.window->findChild<PathBreadcrumbView *>()));
            const QList<SegmentChip *> chips = crumbs->chips();
            QVERIFY(chips.size() >= 2);
            QTest::mouseClick(chips.at(chips.size() - 2), Qt::LeftButton); // the folder above
        } else if (way == QLatin1String("double click")) {
            entered = f.url(QStringLiteral("deep/two"));
            const QModelIndex row = f.controller(0)->model()->indexOf(entered);
            f.rows(0)->scrollTo(row);
            left = bar()->value();
            QTest::mouseDClick(f.rows(0)->viewport(), Qt::LeftButton, {}, f.rows(0)->visualRect(row).center());
        } else {
            entered = f.url(QStringLiteral("deep"));
            WindowFixture::key(Qt::Key_T, Qt::ControlModifier);
            QCOMPARE(f.pane(0)->tabs().size(), 2);
        }
        QVERIFY(f.waitLoaded(0, entered));
        QTRY_COMPARE(bar()->value(), 0);
        if (way == QLatin1String("new tab"))
            return;

        // Back to where the first folder was left, forward to where the second was.
        WindowFixture::key(Qt::Key_End);
        QTRY_VERIFY(bar()->value() > 500);
        const int second = bar()->value();
        WindowFixture::key(Qt::Key_BracketLeft, Qt::ControlModifier);
        QVERIFY(f.waitLoaded(0, f.url(QStringLiteral("deep"))));
        QTRY_COMPARE(bar()->value(), left);
        WindowFixture::key(Qt::Key_BracketRight, Qt::ControlModifier);
        QVERIFY(f.waitLoaded(0, entered));
        QTRY_COMPARE(bar()->value(), second);
    }
};

PELK_TEST_CLASS(WindowFocusTest)
PELK_TEST_CLASS(WindowScrollTest)
#include "WindowFocusTest.moc"
