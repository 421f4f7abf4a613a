// The window's commands act on what the active pane's list draws selected: Select All, the
// commands of the Edit menu, Cut, Copy and Paste, with real keys on the real window.
#include "TestRegistry.h"
#include "WindowTestSupport.h"

#include "Models/AppState/FileViewStyle.h"
#include "Models/FileActions/FilePasteboard.h"
#include "Models/Queue/QueueTexts.h"
#include "Models/Queue/QueueViewModel.h"
#include "Views/CommandPalette/CommandPaletteView.h"
#include "Views/Commands/FixedCommands.h"
#include "Views/FileList/ColumnsView.h"
#include "Views/FileList/FileListItemView.h"
#include "Views/FileList/FileListRoles.h"
#include "Views/Queue/QueueStrip.h"
#include "Views/Shell/MainMenu.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>

using namespace Pelk;
using PelkTest::WindowFixture;
using PelkTest::namesOf;

namespace {

QStringList rowNames(const FileListModel *model)
{
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->urlAt(row).fileName();
    names.sort();
    return names;
}

// The rows the view draws selected: by its selection, or for the first browser column (which
// marks the list's selection by colour) by the colour of each row beside its icon.
QStringList drawnSelection(const WindowFixture &f, int pane, const QImage &unselected = {})
{
    QAbstractItemView *rows = f.rows(pane);
    const FileListModel *model = f.controller(pane)->model();
    QStringList names;
    if (f.pane(pane)->viewStyle() != FileViewStyle::columns) {
        for (const QModelIndex &index : rows->selectionModel()->selectedIndexes())
            names << model->urlAt(index.row()).fileName();
    } else {
        const QImage now = rows->viewport()->grab().toImage();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QPoint at(5, rows->visualRect(model->index(row)).center().y());
            if (now.pixel(at) != unselected.pixel(at))
                names << model->urlAt(row).fileName();
        }
    }
    names.sort();
    return names;
}

QAction *editItem(const WindowFixture &f, const QString &title)
{
    QMenu *edit = MainMenu::menu(f.window->menuBar(), QStringLiteral("Edit"));
    for (QAction *action : edit->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

QueueStrip *strip(const WindowFixture &f)
{
    return f.window->findChild<QueueStrip *>();
}

} // namespace

class WindowSelectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // With the left pane active and nothing selected in it, the right pane's selection is not
    // the window's: trash and duplicate are off and their keys do nothing, the strip speaks of
    // the left pane. In the active pane they act on exactly the rows drawn selected.
    void commandsActOnTheActivePane()
    {
        WindowFixture f(2);
        for (const char *name : {"left/l1.txt", "left/l2.txt", "left/l3.txt", "right/r1.txt", "right/r2.txt", "right/r3.txt"})
            f.tree.makeFile(QString::fromLatin1(name), "x");
        QVERIFY(f.show(0, QStringLiteral("left")));
        QVERIFY(f.show(1, QStringLiteral("right")));
        // The right pane's rows selected by the pointer, as a user would.
        QTest::mouseClick(f.list(1)->classicList()->viewport(), Qt::LeftButton, {},
                          f.rows(1)->visualRect(f.controller(1)->model()->index(0)).center());
        QTest::mouseClick(f.list(1)->classicList()->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          f.rows(1)->visualRect(f.controller(1)->model()->index(1)).center());
        QCOMPARE(drawnSelection(f, 1), (QStringList{"r1.txt", "r2.txt"}));
        QCOMPARE(f.app->activePaneID(), f.pane(1)->id());
        QCOMPARE(namesOf(f.app->selectedURLs()), (QStringList{"r1.txt", "r2.txt"}));

        // Back to the left pane by the keyboard: its (empty) selection is the window's.
        WindowFixture::key(Qt::Key_Left, Qt::MetaModifier | Qt::AltModifier);
        QCOMPARE(f.app->activePaneID(), f.pane(0)->id());
        QVERIFY(f.app->selectedURLs().isEmpty());
        QCOMPARE(namesOf(f.controller(1)->selection()), (QStringList{"r1.txt", "r2.txt"}));
        QVERIFY(!f.window->actions()->fixed(QStringLiteral("moveToTrash"))->isEnabled());
        QVERIFY(!f.window->actions()->fixed(QStringLiteral("duplicate"))->isEnabled());
        const QStringList before = f.disk();
        WindowFixture::key(Qt::Key_Backspace, Qt::ControlModifier);
        WindowFixture::key(Qt::Key_D, Qt::ControlModifier);
        WindowFixture::settle(100);
        QCOMPARE(f.disk(), before);
        QTRY_VERIFY(!strip(f)->showsSelection());

        // In the left pane: Shift+Down draws two rows selected; Duplicate copies those two.
        WindowFixture::key(Qt::Key_Down);
        WindowFixture::key(Qt::Key_Down, Qt::ShiftModifier);
        const QStringList drawn = drawnSelection(f, 0);
        QCOMPARE(drawn.size(), 2);
        QCOMPARE(namesOf(f.app->selectedURLs()), drawn);
        QTRY_VERIFY(strip(f)->showsSelection());
        QTRY_VERIFY(strip(f)->paneText().startsWith(QStringLiteral("2 selected")));
        WindowFixture::key(Qt::Key_D, Qt::ControlModifier);
        for (const QString &name : drawn)
            QTRY_VERIFY(f.tree.exists(QStringLiteral("left/") + QString(name).replace(QStringLiteral(".txt"), QStringLiteral(" copy.txt"))));
        QCOMPARE(QDir(f.tree.path(QStringLiteral("right"))).entryList(QDir::Files).size(), 3);
        QCOMPARE(QDir(f.tree.path(QStringLiteral("left"))).entryList(QDir::Files).size(), 5);
    }

    void selectAllInEveryStyle_data()
    {
        QTest::addColumn<FileViewStyle>("style");
        QTest::newRow("list") << FileViewStyle::list;
        QTest::newRow("icons") << FileViewStyle::icons;
        QTest::newRow("columns") << FileViewStyle::columns;
        QTest::newRow("list with columns") << FileViewStyle::listColumns;
    }
    // Ctrl+A after clicking three rows: every row is drawn selected, the window's selection is
    // every row, and Compress (from the Menu key's menu) offers every one.
    void selectAllInEveryStyle()
    {
        QFETCH(FileViewStyle, style);
        WindowFixture f;
        for (int i = 0; i < 12; ++i)
            f.tree.makeFile(QStringLiteral("item-%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x");
        f.tree.makeDir(QStringLiteral("sub"));
        // A name that is not UTF-8 is selected under its own URL.
        f.tree.makeRawFile(QByteArray("caf\xe9.txt"));
        f.pane(0)->setViewStyle(style);
        QVERIFY(f.show(0));
        QAbstractItemView *rows = f.rows(0);
        const FileListModel *model = f.controller(0)->model();
        QCOMPARE(model->rowCount(), 14);
        const QImage unselected = rows->viewport()->grab().toImage();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(model->index(2)).center());
        QTRY_COMPARE(f.app->selectedURLs().size(), 1);

        WindowFixture::key(Qt::Key_A, Qt::ControlModifier);
        WindowFixture::settle();
        const QStringList all = rowNames(model);
        QCOMPARE(namesOf(f.app->selectedURLs()), all);
        QCOMPARE(namesOf(f.controller(0)->selection()), all);
        QCOMPARE(drawnSelection(f, 0, unselected), all);

        WindowFixture::key(Qt::Key_Menu);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QAction *compress = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("Compress…"))
                compress = action;
        }
        QVERIFY(compress);
        compress->trigger();
        menu->close();
        QCOMPARE(namesOf(QSet<QUrl>(f.sheets().archiveURLs().cbegin(), f.sheets().archiveURLs().cend())), all);
        QTRY_VERIFY(f.sheet());
        f.sheet()->reject();
    }

    void cutCopyAndPaste_data()
    {
        QTest::addColumn<FileViewStyle>("style");
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("list, keys") << FileViewStyle::list << false;
        QTest::newRow("icons, keys") << FileViewStyle::icons << false;
        QTest::newRow("columns, keys") << FileViewStyle::columns << false;
        QTest::newRow("list with columns, keys") << FileViewStyle::listColumns << false;
        QTest::newRow("list, Edit menu") << FileViewStyle::list << true;
        QTest::newRow("columns, Edit menu") << FileViewStyle::columns << true;
    }
    // Ctrl+C in one pane, Ctrl+V in the other (an empty folder shown in the style of the row)
    // copies through the transfer queue; Ctrl+X, Ctrl+V moves. The clipboard holds the items
    // as URLs with the desktop's cut marker.
    void cutCopyAndPaste()
    {
        QFETCH(FileViewStyle, style);
        QFETCH(bool, byMenu);
        WindowFixture f(2);
        for (const char *name : {"from/a.txt", "from/b.txt", "from/c.txt"})
            f.tree.makeFile(QString::fromLatin1(name), "payload");
        f.tree.makeDir(QStringLiteral("to"));
        f.tree.makeDir(QStringLiteral("moved"));
        f.pane(1)->setViewStyle(style);
        QVERIFY(f.show(1, QStringLiteral("to")));
        QVERIFY(f.show(0, QStringLiteral("from")));
        f.activate(0);
        f.list(0)->focusRows();
        const auto command = [&](Qt::Key key, const QString &title) {
            if (byMenu)
                editItem(f, title)->trigger();
            else
                WindowFixture::key(key, Qt::ControlModifier);
        };

        f.controller(0)->setSelection(f.urls({QStringLiteral("from/a.txt"), QStringLiteral("from/b.txt")}));
        command(Qt::Key_C, QStringLiteral("Copy"));
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(data->urls().size(), 2);
        QVERIFY(data->hasFormat(QStringLiteral("text/uri-list")));
        QVERIFY(!FilePasteboard::isCut(data));
        WindowFixture::key(Qt::Key_Right, Qt::MetaModifier | Qt::AltModifier); // Focus Next Pane
        QCOMPARE(f.app->activePaneID(), f.pane(1)->id());
        QVERIFY(f.window->actions()->fixed(QStringLiteral("paste"))->isEnabled());
        command(Qt::Key_V, QStringLiteral("Paste"));
        QTRY_VERIFY(f.tree.exists(QStringLiteral("to/a.txt")) && f.tree.exists(QStringLiteral("to/b.txt")));
        QTRY_COMPARE(f.tree.read(QStringLiteral("to/b.txt")), QByteArray("payload"));
        QVERIFY(f.tree.exists(QStringLiteral("from/a.txt")));
        QVERIFY(!f.tree.exists(QStringLiteral("to/c.txt")));

        // Cut in the first pane, paste into another folder of the second: a move, pasted once.
        QVERIFY(f.show(1, QStringLiteral("moved")));
        WindowFixture::key(Qt::Key_Left, Qt::MetaModifier | Qt::AltModifier);
        QCOMPARE(f.app->activePaneID(), f.pane(0)->id());
        f.controller(0)->setSelection({f.url(QStringLiteral("from/c.txt"))});
        command(Qt::Key_X, QStringLiteral("Cut"));
        QVERIFY(FilePasteboard::isCut(QGuiApplication::clipboard()->mimeData()));
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("x-special/gnome-copied-files")));
        WindowFixture::key(Qt::Key_Right, Qt::MetaModifier | Qt::AltModifier);
        command(Qt::Key_V, QStringLiteral("Paste"));
        QTRY_VERIFY(f.tree.exists(QStringLiteral("moved/c.txt")));
        QTRY_VERIFY(!f.tree.exists(QStringLiteral("from/c.txt")));
        QVERIFY(!FilePasteboard::canPaste(QGuiApplication::clipboard()->mimeData()));
        QVERIFY(!f.window->actions()->fixed(QStringLiteral("paste"))->isEnabled());
    }

    // What Paste, Duplicate and New Folder with Selection make is selected and scrolled into
    // sight once the list shows it, in a folder that runs past the window's height; the
    // keys go on from it.
    void newItemsAreSelectedAndShown_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("paste") << "paste";
        QTest::newRow("duplicate") << "duplicate";
        QTest::newRow("new folder, typed name") << "new folder";
    }
    void newItemsAreSelectedAndShown()
    {
        QFETCH(QString, way);
        WindowFixture f;
        for (int i = 0; i < 80; ++i)
            f.tree.makeFile(QStringLiteral("here/row-%1.txt").arg(i, 2, 10, QLatin1Char('0')));
        f.tree.makeFile(QStringLiteral("here/zz.txt"), "last");
        f.tree.makeFile(QStringLiteral("there/zz pasted.txt"), "pasted");
        QVERIFY(f.show(0, QStringLiteral("here")));
        f.list(0)->focusRows();
        QStringList made;
        if (way == QLatin1String("paste")) {
            FilePasteboard::writeFiles(*QGuiApplication::clipboard(), {f.url(QStringLiteral("there/zz pasted.txt"))}, false);
            f.controller(0)->setSelection({f.url(QStringLiteral("here/row-00.txt"))});
            WindowFixture::key(Qt::Key_V, Qt::ControlModifier);
            made << QStringLiteral("here/zz pasted.txt");
        } else if (way == QLatin1String("duplicate")) {
            f.controller(0)->setSelection(f.urls({QStringLiteral("here/zz.txt"), QStringLiteral("here/row-79.txt")}));
            WindowFixture::key(Qt::Key_D, Qt::ControlModifier);
            made << QStringLiteral("here/zz copy.txt") << QStringLiteral("here/row-79 copy.txt");
        } else {
            // By keys alone: the palette's row, then the name typed over the one proposed.
            f.controller(0)->setSelection({});
            WindowFixture::key(Qt::Key_K, Qt::ControlModifier);
            QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
            WindowFixture::type(QStringLiteral("New Folder with"));
            CommandPaletteView *palette = f.window->findChild<CommandPaletteView *>();
            QVERIFY(palette);
            QTRY_COMPARE(palette->debouncedQuery(), QStringLiteral("New Folder with")); // the rows are the query's
            WindowFixture::key(Qt::Key_Return);
            QTRY_VERIFY(f.sheet());
            QApplication::setActiveWindow(f.sheet()); // as the window manager does
            QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
            WindowFixture::type(QStringLiteral("zzz folder"));
            WindowFixture::key(Qt::Key_Return);
            QTRY_VERIFY(!f.sheet());
            QApplication::setActiveWindow(f.window.get()); // as the window manager does
            made << QStringLiteral("here/zzz folder");
        }
        for (const QString &item : std::as_const(made))
            QTRY_VERIFY2(f.tree.exists(item), qPrintable(item));
        QTRY_COMPARE(f.controller(0)->selection(), f.urls(made));
        // In sight: the first of them as the list orders them.
        QAbstractItemView *rows = f.rows(0);
        const QUrl lead = f.controller(0)->leadSelectedURL();
        QTRY_VERIFY(rows->viewport()->rect().intersects(rows->visualRect(f.controller(0)->model()->indexOf(lead))));
        QVERIFY(f.urls(made).contains(lead));
    }
};

// A copy to the other pane onto a name that is taken there is skipped (nothing asks, so the
// queue's policy skips): the strip and the active list say so, once.
class WindowSkipTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aSkippedCopyIsToldOnce()
    {
        WindowFixture f(2);
        for (const char *name : {"src/big.bin", "src/a.txt", "src/b.txt", "src/c.txt", "src/d.txt", "src/free.txt"})
            f.tree.makeFile(QString::fromLatin1(name), "new");
        for (const char *name : {"dst/big.bin", "dst/a.txt", "dst/b.txt", "dst/c.txt", "dst/d.txt"})
            f.tree.makeFile(QString::fromLatin1(name), "old");
        QVERIFY(f.show(1, QStringLiteral("dst")));
        QVERIFY(f.show(0, QStringLiteral("src")));
        f.activate(0);
        f.list(0)->focusRows();
        const QString one = QStringLiteral("1 item skipped: big.bin exists");

        f.controller(0)->setSelection({f.url(QStringLiteral("src/big.bin"))});
        WindowFixture::key(Qt::Key_F5);
        QTRY_COMPARE(strip(f)->notice(), one);
        QTRY_COMPARE(f.controller(0)->actionMessage().value_or(QString()), one);
        QCOMPARE(f.tree.read(QStringLiteral("dst/big.bin")), QByteArray("old"));
        QCOMPARE(QueueViewModel::shared().skippedCount(), 1);
        QVERIFY(QueueTexts::panelSubtitle(0, 0, 0, QueueViewModel::shared().skippedCount()).endsWith(QStringLiteral("1 skipped")));

        // Once: the next transfer (nothing skipped) says nothing more.
        f.controller(0)->dismissActionMessage();
        strip(f)->showNotice(QString());
        f.controller(0)->setSelection({f.url(QStringLiteral("src/free.txt"))});
        WindowFixture::key(Qt::Key_F5);
        QTRY_VERIFY(f.tree.exists(QStringLiteral("dst/free.txt")));
        WindowFixture::settle(100);
        QVERIFY(strip(f)->notice().isEmpty());
        QVERIFY(!f.controller(0)->actionMessage());

        // Several at once are told together.
        f.controller(0)->setSelection(f.urls({QStringLiteral("src/a.txt"), QStringLiteral("src/b.txt"), QStringLiteral("src/c.txt"),
                                              QStringLiteral("src/d.txt")}));
        WindowFixture::key(Qt::Key_F5);
        QTRY_VERIFY(strip(f)->notice().startsWith(QStringLiteral("4 items skipped: ")));
        QVERIFY(strip(f)->notice().endsWith(QStringLiteral(" and 1 more exist")));
        QCOMPARE(f.controller(0)->actionMessage().value_or(QString()), strip(f)->notice());
    }
};

PELK_TEST_CLASS(WindowSelectionTest)
PELK_TEST_CLASS(WindowSkipTest)
#include "WindowSelectionTest.moc"
