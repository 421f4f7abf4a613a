#include "StyleViewFixture.h"
#include "TestRegistry.h"

#include "Views/FileList/ColumnsView.h"
#include "Views/FileList/FileListItemView.h"
#include "Views/FileList/FileListModel.h"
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
};

PELK_TEST_CLASS(FileListRelistKeysTest)
#include "FileListRelistKeysTest.moc"
