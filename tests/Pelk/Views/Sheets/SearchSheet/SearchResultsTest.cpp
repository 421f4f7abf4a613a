/*
 * Checks how search hits become a grouped list and how that list is shown. Paths turned into hits
 * are appended to a SearchResultsModel, which sorts them into folder sections, each under a header
 * row. Sizes, kinds and dates come in a second step, when readFacts looks at the URLs and
 * applyFacts puts what it found on the rows. The view tests put a SearchResultsView over such a
 * model and look at its empty state and at the header pinned while scrolling. Row numbers count
 * the headers too, so the first hit is row 1.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/FileNameCodec.h"
#include "Views/Sheets/SearchSheet/SearchResultsModel.h"
#include "Views/Sheets/SearchSheet/SearchResultsView.h"
#include "Views/Sheets/SearchSheet/SearchRowTexts.h"

#include <QScrollBar>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace Pelk;

namespace {

// Goes through FileNameCodec::fileUrl, so a path made of raw bytes gets the same URL here as in
// the readFacts call whose facts later have to find its row.
QList<SearchResult> results(const QStringList &paths)
{
    QList<SearchResult> list;
    for (const QString &path : paths)
        list.push_back(SearchResult{FileNameCodec::fileUrl(path), 1.0, std::nullopt});
    return list;
}

// Each header with its count, then its rows, as the list shows them.
QStringList shown(const SearchResultsModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        if (index.data(SearchResultsModel::IsHeaderRole).toBool())
            rows << QStringLiteral("[%1 %2]").arg(index.data().toString()).arg(index.data(SearchResultsModel::CountRole).toInt());
        else
            rows << index.data().toString();
    }
    return rows;
}

} // namespace

class SearchResultsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void groupsByFolderInTheUsersOrder()
    {
        const QString home = QDir::homePath();
        SearchResultsModel model;
        // "three" comes in a second batch but has to join "one" under the existing "b" section, so
        // append must regroup, not just add rows at the end.
        model.append(results({home + "/b/one", home + "/A/two", home + "/top", QStringLiteral("/root-file")}));
        model.append(results({home + "/b/three", home + "/a/four"}));
        // Sections by path ignoring case ("A" and "a" compare equal and keep their first order);
        // rows in arrival order; the home folder as "~", the root as "/".
        QCOMPARE(shown(model), (QStringList{"[/ 1]", "root-file", "[~ 1]", "top", "[~/A 1]", "two", "[~/a 1]", "four", "[~/b 2]",
                                            "one", "three"}));
        const auto groups = model.groupedResults();
        QCOMPARE(groups.size(), 5);
        // The group carries the folder's real URL, not the "~/b" its header shows.
        QCOMPARE(groups.at(4).first, QUrl::fromLocalFile(home + "/b"));
        // The headers stand at rows 0, 2, 4, 6 and 8, so row 10 ("three") belongs to the one at 8,
        // two rows up.
        QCOMPARE(model.headerRowOf(10), 8);
        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }

    void displayPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("home itself") << "/home/ann" << "~";
        QTest::newRow("inside home") << "/home/ann/Documents/x" << "~/Documents/x";
        // Starting with the characters of "/home/ann" is not enough: the match has to end at a
        // path separator, or this would read "~a/x".
        QTest::newRow("only the same letters") << "/home/anna/x" << "/home/anna/x";
        QTest::newRow("root") << "/" << "/";
        QTest::newRow("elsewhere") << "/srv/data" << "/srv/data";
    }
    void displayPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QCOMPARE(SearchRowTexts::displayPath(QUrl::fromLocalFile(path), QStringLiteral("/home/ann")), shown);
    }

    void rowsShowWhatIsKnown()
    {
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("a/file.txt"), QByteArray(1500, 'x'));
        const QString folder = tree.makeDir(QStringLiteral("a/folder"));
        const QString gone = tree.path(QStringLiteral("a/gone.txt"));
        tree.setModified(QStringLiteral("a/file.txt"), QDateTime(QDate(2024, 5, 29), QTime(12, 0)));
        SearchResultsModel model;
        // A fixed clock keeps the relative date stable: noon on 29 May to noon on 1 June is
        // exactly three days.
        model.setNow([] { return QDateTime(QDate(2024, 6, 1), QTime(12, 0)); });
        model.append(results({file, folder, gone}));
        const QList<QUrl> urls{QUrl::fromLocalFile(file), QUrl::fromLocalFile(folder), QUrl::fromLocalFile(gone)};
        model.applyFacts(SearchResultsModel::readFacts(urls));
        const auto row = [&model](int r, int role) { return model.index(r).data(role); };
        QCOMPARE(row(1, Qt::DisplayRole).toString(), QStringLiteral("file.txt"));
        QCOMPARE(row(1, SearchResultsModel::SizeTextRole).toString(), QStringLiteral("2 KB"));
        QCOMPARE(row(1, SearchResultsModel::DateTextRole).toString(), QStringLiteral("3 days ago"));
        QCOMPARE(row(2, SearchResultsModel::IsDirectoryRole).toBool(), true);
        QVERIFY(row(2, SearchResultsModel::SizeTextRole).toString().isEmpty());
        QCOMPARE(row(3, Qt::DisplayRole).toString(), QStringLiteral("gone.txt"));
        // The missing file keeps its row and name, but with nothing read about it, it counts as no
        // folder and has an empty size and date.
        QCOMPARE(row(3, SearchResultsModel::IsDirectoryRole).toBool(), false);
        QVERIFY(row(3, SearchResultsModel::SizeTextRole).toString().isEmpty());
        QVERIFY(row(3, SearchResultsModel::DateTextRole).toString().isEmpty());
        QCOMPARE(row(0, Qt::ToolTipRole).toString(), QStringLiteral("Double-click to reveal in the file manager"));
    }

    // A hit whose name (or folder's name) is not UTF-8 is looked at under its own bytes: its
    // size and kind are known, and its folder's header shows the name as the list does.
    void hitsNamedInBytesThatAreNotUtf8()
    {
        // The byte 0xE9 on its own is not valid UTF-8, so these names would be lost in ordinary
        // decoding.
        PelkTest::TempTree tree;
        const QString folder = tree.makeRawDir("d\xe9");
        const QString file = tree.makeRawFile("d\xe9/caf\xe9.txt", QByteArray(1500, 'x'));
        const QString sub = tree.makeRawDir("d\xe9/sub\xe9");
        SearchResultsModel model;
        model.append(results({file, sub}));
        model.applyFacts(SearchResultsModel::readFacts({FileNameCodec::fileUrl(file), FileNameCodec::fileUrl(sub)}));
        const auto row = [&model](int r, int role) { return model.index(r).data(role); };
        QCOMPARE(row(0, SearchResultsModel::UrlRole).toUrl(), FileNameCodec::fileUrl(folder));
        // U+FFFD stands in for the byte in the text, while UrlRole above still leads to the real
        // folder. Only the end is compared, as the temporary path before it varies.
        QVERIFY(row(0, Qt::DisplayRole).toString().endsWith(QStringLiteral("/d\uFFFD")));
        QCOMPARE(row(1, SearchResultsModel::SizeTextRole).toString(), QStringLiteral("2 KB"));
        QCOMPARE(row(2, SearchResultsModel::IsDirectoryRole).toBool(), true);
    }

    void emptyStateOnlyWhenIdle()
    {
        SearchResultsModel model;
        SearchResultsView view(&model);
        QVERIFY(view.showsEmptyState());
        // The empty text needs both no rows and no running search; each condition is broken in
        // turn.
        view.setRunning(true);
        QVERIFY(!view.showsEmptyState());
        view.setRunning(false);
        model.append(results({QStringLiteral("/x/y")}));
        QVERIFY(!view.showsEmptyState());
        QCOMPARE(SearchResultsView::emptyText(), QStringLiteral("No results yet \u2014 enter a query above."));
    }

    void headersStayPinned()
    {
        QStringList paths;
        for (int i = 0; i < 40; ++i)
            paths << QStringLiteral("/data/first/f%1").arg(i, 2, 10, QLatin1Char('0'));
        paths << QStringLiteral("/data/second/g");
        SearchResultsModel model;
        model.append(results(paths));
        SearchResultsView view(&model);
        view.resize(500, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.pinnedHeaderRow(), -1); // the first header is in its own place
        // Far enough down that the first header has left its place while its 40 rows still fill
        // the 200 pixel view, so row 0 is pinned.
        view.verticalScrollBar()->setValue(300);
        QCOMPARE(view.pinnedHeaderRow(), 0);
        QSignalSpy reveal(&view, &SearchResultsView::revealRequested);
        // At y = 5 the pinned header covers the row scrolled beneath it, so the double-click has
        // to reach the header and reveal its folder, not a file.
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, QPoint(50, 5));
        QCOMPARE(reveal.size(), 1);
        QCOMPARE(reveal.first().first().toUrl(), QUrl::fromLocalFile(QStringLiteral("/data/first")));
    }
};

PELK_TEST_CLASS(SearchResultsTest)
#include "SearchResultsTest.moc"
