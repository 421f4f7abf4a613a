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

// The rows as the view draws them, top to bottom.
QStringList drawnNames(QAbstractItemView *view)
{
    QList<std::pair<int, QString>> rows;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, 0);
        rows.push_back({view->visualRect(index).top() + view->verticalScrollBar()->value(), index.data().toString()});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList names;
    for (const auto &row : rows)
        names << row.second;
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
        for (const FileViewStyle style : {FileViewStyle::list, FileViewStyle::listColumns, FileViewStyle::columns}) {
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

        QTest::keyClick(keys, Qt::Key_End);
        QCOMPARE(selectedNames(f), QStringList{expected.last()});
        QTest::keyClick(keys, Qt::Key_Home);
        QCOMPARE(selectedNames(f), QStringList{expected.first()});
        QTest::keyClick(keys, Qt::Key_Down);
        QTest::keyClick(keys, Qt::Key_Down);
        QCOMPARE(selectedNames(f), QStringList{expected.at(2)});
        if (style != FileViewStyle::columns) { // a browser column selects one row
            QTest::keyClick(keys, Qt::Key_Down, Qt::ShiftModifier);
            QCOMPARE(selectedNames(f), (QStringList{expected.at(2), expected.at(3)}));
        }
        QTest::keyClick(keys, Qt::Key_Up);
        QCOMPARE(selectedNames(f), QStringList{expected.at(style == FileViewStyle::columns ? 1 : 2)});
        QTest::keyClicks(keys, QStringLiteral("m"));
        QCOMPARE(selectedNames(f), QStringList{"m.txt"});
    }

    // The icon grid has no keys of its own: they leave the selection alone.
    void theIconGridTakesNoKeys()
    {
        StyleViewFixture f;
        for (const QString &name : folders)
            f.tree.makeDir(name);
        QVERIFY(f.open(FileViewStyle::icons));
        f.controller()->setSelection({f.url(QStringLiteral("etc"))});
        QTest::keyClick(keyView(f, FileViewStyle::icons), Qt::Key_End);
        QCOMPARE(selectedNames(f), QStringList{"etc"});
    }
};

PELK_TEST_CLASS(FileListRelistKeysTest)
#include "FileListRelistKeysTest.moc"
