// The menu of a list's empty area (a right-click beside the rows, the Menu key with nothing
// selected) is the menu of the folder the user stands in: it acts inside that folder, and
// nothing in it trashes, deletes, renames or moves the folder from under the pane.
#include "TestRegistry.h"
#include "WindowTestSupport.h"

#include "Models/AppState/FileViewStyle.h"

#include <QContextMenuEvent>
#include <QMenu>

using namespace Pelk;
using PelkTest::WindowFixture;

namespace {

// Every entry's title, submenus' entries included.
QStringList titles(const QMenu *menu)
{
    QStringList all;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        all << action->text();
        if (action->menu())
            all << titles(action->menu());
    }
    return all;
}

QAction *entry(const QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

QMenu *openedMenu()
{
    QMenu *menu = nullptr;
    // Shown once the folder's facts are gathered off the main thread.
    if (!QTest::qWaitFor([&menu] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }))
        return nullptr;
    return menu;
}

// A right-click at a point of the rows' viewport.
void rightClick(QAbstractItemView *rows, QPoint at)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, rows->viewport()->mapToGlobal(at));
    QApplication::sendEvent(rows->viewport(), &event);
}

} // namespace

class EmptyAreaMenuTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void actsInsideTheShownFolderOnly_data()
    {
        QTest::addColumn<FileViewStyle>("style");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("list, right-click beside the rows") << FileViewStyle::list << false;
        QTest::newRow("list, Menu key with nothing selected") << FileViewStyle::list << true;
        QTest::newRow("icons, right-click beside the cells") << FileViewStyle::icons << false;
        QTest::newRow("list with columns, Menu key with nothing selected") << FileViewStyle::listColumns << true;
    }
    void actsInsideTheShownFolderOnly()
    {
        QFETCH(FileViewStyle, style);
        QFETCH(bool, byKey);
        WindowFixture f;
        f.tree.makeFile(QStringLiteral("shown/a.txt"), "a");
        f.tree.makeFile(QStringLiteral("shown/b.txt"), "b");
        f.pane(0)->setViewStyle(style);
        QVERIFY(f.show(0, QStringLiteral("shown")));
        f.list(0)->focusRows();
        QVERIFY(f.app->selectedURLs().isEmpty());
        QAbstractItemView *rows = f.rows(0);
        if (byKey)
            WindowFixture::key(Qt::Key_Menu);
        else
            rightClick(rows, QPoint(rows->viewport()->width() - 4, rows->viewport()->height() - 4));
        QMenu *menu = openedMenu();
        QVERIFY(menu);
        const QStringList shown = titles(menu);
        for (const QString &forbidden : {QStringLiteral("Move to Trash"), QStringLiteral("Delete Immediately…"), QStringLiteral("Rename"),
                                         QStringLiteral("Bulk Rename…"), QStringLiteral("Cut"), QStringLiteral("Duplicate"),
                                         QStringLiteral("Compress…"), QStringLiteral("Make Alias")})
            QVERIFY2(!shown.contains(forbidden), qPrintable(forbidden));
        for (const QString &kept : {QStringLiteral("New File…"), QStringLiteral("Paste"), QStringLiteral("Open in Terminal"),
                                    QStringLiteral("Get Info"), QStringLiteral("Sort by"), QStringLiteral("View as"),
                                    QStringLiteral("Show Hidden Files"), QStringLiteral("Copy Path")})
            QVERIFY2(shown.contains(kept), qPrintable(kept));

        // Its entries name the folder on show.
        entry(menu, QStringLiteral("Get Info"))->trigger();
        menu->close();
        QCOMPARE(f.sheets().getInfoURL(), f.url(QStringLiteral("shown")));
        QTRY_VERIFY(f.sheet());
        f.sheet()->reject();
        QTRY_VERIFY(!f.sheet());
        QVERIFY(f.tree.exists(QStringLiteral("shown/a.txt")));
        QCOMPARE(f.pane(0)->activeTab()->url(), f.url(QStringLiteral("shown")));
    }

    // A row's own menu still offers what acts on that row.
    void aRowsMenuStillActsOnTheRow()
    {
        WindowFixture f;
        f.tree.makeFile(QStringLiteral("shown/a.txt"), "a");
        QVERIFY(f.show(0, QStringLiteral("shown")));
        QAbstractItemView *rows = f.rows(0);
        const QModelIndex row = f.controller(0)->model()->indexOf(f.url(QStringLiteral("shown/a.txt")));
        rightClick(rows, rows->visualRect(row).center());
        QMenu *menu = openedMenu();
        QVERIFY(menu);
        QVERIFY(entry(menu, QStringLiteral("Move to Trash")));
        QVERIFY(entry(menu, QStringLiteral("Rename")));
        menu->close();
    }
};

PELK_TEST_CLASS(EmptyAreaMenuTest)
#include "EmptyAreaMenuTest.moc"
