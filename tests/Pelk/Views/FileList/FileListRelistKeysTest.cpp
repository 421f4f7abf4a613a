#include "StyleViewFixture.h"
#include "TestRegistry.h"

#include "Views/FileList/ColumnsView.h"
#include "Views/FileList/FileListItemView.h"
#include "Views/FileList/FileListModel.h"
#include "Views/FileList/FileListRoles.h"
#include "Views/FileList/IconsView.h"
#include "Views/FileList/ListColumnsView.h"

#include <QListView>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

using namespace Pelk;
using PelkTest::StyleViewFixture;

namespace {

const QStringList folders{"bin", "boot", "etc", "home", "lib", "usr", "var"};
const QStringList files{"a.txt", "m.txt", "zeta.txt"};

// How the list is given its folder again.
enum class Relist {
    change,   // a file appears: the listing's differences
    reversed, // the same entries again, in another order, as a whole new set of rows
};

// The view of the style that takes the keys.
QAbstractItemView *keyView(StyleViewFixture &f, FileViewStyle style)
{
    switch (style) {
    case FileViewStyle::list:
        return f.view->classicList();
    case FileViewStyle::listColumns:
        return f.body<ListColumnsView>()->upperList();
    case FileViewStyle::columns:
        return f.body<ColumnsView>()->columnList(0);
    case FileViewStyle::icons:
        return f.body<IconsView>();
    }
    return nullptr;
}

QStringList selectedNames(const StyleViewFixture &f)
{
    QStringList names;
    for (const QUrl &url : f.controller()->selection())
        names << url.fileName();
    names.sort();
    return names;
}

// The rows as the view draws them: top to bottom, and left to right along a line of cells.
QStringList drawnNames(QAbstractItemView *view)
{
    struct Drawn
    {
        int top;
        int left;
        QString name;
    };
    QList<Drawn> rows;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, 0);
        const QRect at = view->visualRect(index);
        rows.push_back({at.top() + view->verticalScrollBar()->value(), at.left(), index.data().toString()});
    }
    std::sort(rows.begin(), rows.end(), [](const Drawn &a, const Drawn &b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    QStringList names;
    for (const Drawn &row : rows)
        names << row.name;
    return names;
}

} // namespace

class FileListRelistKeysTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // After the folder is listed again, in whatever order and by whatever road, the keys move
    // through the rows as they are drawn: End, Home, arrows, Shift-extension and typing.
    void keysFollowTheDrawnOrder_data()
    {
        QTest::addColumn<int>("styleValue");
        QTest::addColumn<int>("relistValue");
        for (const FileViewStyle style :
             {FileViewStyle::list, FileViewStyle::listColumns, FileViewStyle::columns, FileViewStyle::icons}) {
            QTest::newRow(qPrintable(rawValue(style) + QStringLiteral(", a change")))
                << int(style) << int(Relist::change);
            QTest::newRow(qPrintable(rawValue(style) + QStringLiteral(", reordered")))
                << int(style) << int(Relist::reversed);
        }
    }

    void keysFollowTheDrawnOrder()
    {
        QFETCH(int, styleValue);
        QFETCH(int, relistValue);
        const auto style = FileViewStyle(styleValue);
        const auto relist = Relist(relistValue);
        StyleViewFixture f;
        for (const QString &name : folders)
            f.tree.makeDir(name);
        for (const QString &name : files)
            f.tree.makeFile(name, "x");
        QVERIFY(f.open(style));
        QAbstractItemView *keys = keyView(f, style);
        QVERIFY(keys);
        QVERIFY(PelkTest::clickRow(keys, f.url(QStringLiteral("etc"))));
        QCOMPARE(selectedNames(f), QStringList{"etc"});

        QStringList expected = folders + files;
        FileListModel *model = f.controller()->model();
        if (relist == Relist::change) {
            f.tree.makeFile(QStringLiteral("n.txt"), "x");
            f.controller()->relist();
            expected = folders + QStringList{"a.txt", "m.txt", "n.txt", "zeta.txt"};
        } else {
            QList<FileEntry> again = model->entries();
            std::reverse(again.begin(), again.end());
            model->setEntries(again);
        }
        QVERIFY(PelkTest::waitFor([&] {
            return !f.controller()->isLoading() && model->isSettled() && model->rowCount() == expected.size();
        }));
        keys = keyView(f, style);
        QCOMPARE(drawnNames(keys), expected);

        // The grid's next cell is to the right; a list's next row is below.
        const bool grid = style == FileViewStyle::icons;
        const Qt::Key next = grid ? Qt::Key_Right : Qt::Key_Down;
        const Qt::Key previous = grid ? Qt::Key_Left : Qt::Key_Up;
        QTest::keyClick(keys, Qt::Key_End);
        QCOMPARE(selectedNames(f), QStringList{expected.last()});
        QTest::keyClick(keys, Qt::Key_Home);
        QCOMPARE(selectedNames(f), QStringList{expected.first()});
        QTest::keyClick(keys, next);
        QTest::keyClick(keys, next);
        QCOMPARE(selectedNames(f), QStringList{expected.at(2)});
        if (style != FileViewStyle::columns) { // a browser column selects one row
            QTest::keyClick(keys, next, Qt::ShiftModifier);
            QCOMPARE(selectedNames(f), (QStringList{expected.at(2), expected.at(3)}));
        }
        QTest::keyClick(keys, previous);
        QCOMPARE(selectedNames(f), QStringList{expected.at(style == FileViewStyle::columns ? 1 : 2)});
        QTest::keyClicks(keys, QStringLiteral("m"));
        QCOMPARE(selectedNames(f), QStringList{"m.txt"});
    }

    // With the focus ring on a row and nothing selected (a folder just entered), the first
    // arrow key selects that row, not the next one; Home, End and Page Down select where they
    // land, even the row they started on. In a folder of one row every key selects it; after
    // that the row's keys act on it (Space previews it).
    void firstKeySelectsTheRingRow_data()
    {
        QTest::addColumn<int>("styleValue");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("selected");
        const struct
        {
            const char *name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            const char *ofThree; // what it selects among a.txt, b.txt and c.txt
        } keys[] = {{"Down", Qt::Key_Down, {}, "a.txt"},
                    {"Up", Qt::Key_Up, {}, "a.txt"},
                    {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier, "a.txt"},
                    {"Home", Qt::Key_Home, {}, "a.txt"},
                    {"End", Qt::Key_End, {}, "c.txt"},
                    {"Page Down", Qt::Key_PageDown, {}, "c.txt"},
                    {"Right", Qt::Key_Right, {}, "a.txt"}};
        for (const FileViewStyle style : {FileViewStyle::list, FileViewStyle::listColumns, FileViewStyle::icons}) {
            for (const auto &key : keys) {
                // A list moves up and down; Right is the grid's, which also takes Down and End.
                const bool grid = style == FileViewStyle::icons;
                if (key.key == Qt::Key_Right ? !grid : grid && key.key != Qt::Key_Down && key.key != Qt::Key_End)
                    continue;
                for (const int count : {1, 3}) {
                    QTest::addRow("%s, %s, %d row%s", qPrintable(rawValue(style)), key.name, count, count == 1 ? "" : "s")
                        << int(style) << count << int(key.key) << int(key.modifiers)
                        << QString::fromLatin1(count == 1 ? "a.txt" : key.ofThree);
                }
            }
        }
    }

    void firstKeySelectsTheRingRow()
    {
        QFETCH(int, styleValue);
        QFETCH(int, rowCount);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, selected);
        const auto style = FileViewStyle(styleValue);
        StyleViewFixture f;
        for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
            if (f.tree.makeFile(QString::fromLatin1(name), "x").isEmpty() || --rowCount == 0)
                break;
        }
        QVERIFY(f.open(style));
        f.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
        QAbstractItemView *keys = keyView(f, style);
        QVERIFY(keys);
        keys->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(keys->hasFocus() && keys->currentIndex().isValid());
        QCOMPARE(keys->currentIndex().data(FileListRole::Entry).value<FileEntry>().name(), QStringLiteral("a.txt"));
        QVERIFY(f.controller()->selection().isEmpty());

        QTest::keyClick(keys, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(selectedNames(f), QStringList{selected});
        QCOMPARE(f.app->selectedURLs(), QSet<QUrl>{f.url(selected)});
        QTest::keyClick(keys, Qt::Key_Space);
        QCOMPARE(SheetState::shared().quickLookURL(), f.url(selected));
    }
};

PELK_TEST_CLASS(FileListRelistKeysTest)
#include "FileListRelistKeysTest.moc"
