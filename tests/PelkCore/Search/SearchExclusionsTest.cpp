/*
 * Tests how exclusion patterns prune the file walk, and the rule that only the part of a path
 * below the searched folder is held against them. Pattern text is parsed into exclusions, a walk
 * runs with them over a temporary tree, and the sorted relative paths are compared with the
 * expected ones. The rule is also tested directly on path strings, without a walk.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Search/BruteForceBackend.h"
#include "Search/SearchExclusions.h"

#include <QTest>

using namespace Pelk;

namespace {

// Joins the batches into one list, since how the walk divides its hits does not matter here.
QCoro::Task<QList<SearchResult>> drain(SearchStream stream)
{
    QList<SearchResult> all;
    while (auto batch = co_await stream.next())
        all += *batch;
    co_return all;
}

// Every file the walk finds below root, as paths relative to it.
QStringList walked(const PelkTest::TempTree &tree, const QString &root, const SearchExclusions &excluded)
{
    // Without text or filters the query accepts every file, so whatever is absent from the result
    // was excluded.
    SearchQuery query;
    query.scope = SearchScope::currentFolder(tree.url(root));
    const BruteForceBackend walk;
    SearchStream stream = walk.run(query, excluded);
    const QList<SearchResult> hits = blockingWait(drain(std::move(stream)));
    QStringList paths;
    // Cuts the root and the slash after it: with root "/t/p", "/t/p/src/a.txt" becomes
    // "src/a.txt".
    for (const SearchResult &hit : hits)
        paths << hit.url.toLocalFile().mid(tree.path(root).size() + 1);
    paths.sort();
    return paths;
}

} // namespace

class SearchExclusionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theWalkSkipsWhatIsExcluded_data()
    {
        QTest::addColumn<QString>("patterns");
        QTest::addColumn<QStringList>("found");
        // In the order of a case-sensitive sort, so "Vendor" comes before "node_modules".
        const QStringList all{"Vendor/x/a.txt", "node_modules/lib/a.txt", "out.o", "src/a.txt", "src/b.o",
                              "vendor/cache/a.txt", "vendor/keep.txt"};
        QTest::newRow("nothing") << "" << all;
        // Excluding a folder by name removes everything beneath it, not just the folder's own
        // entry.
        QTest::newRow("a folder name") << "node_modules"
                                       << QStringList{"Vendor/x/a.txt", "out.o", "src/a.txt", "src/b.o", "vendor/cache/a.txt",
                                                      "vendor/keep.txt"};
        // Applies at any depth: both "out.o" and "src/b.o" go.
        QTest::newRow("a name glob") << "*.o"
                                     << QStringList{"Vendor/x/a.txt", "node_modules/lib/a.txt", "src/a.txt",
                                                    "vendor/cache/a.txt", "vendor/keep.txt"};
        // Patterns stand one to a line; surrounding blanks and tabs are trimmed and empty lines
        // dropped, leaving "node_modules" and "*.o".
        QTest::newRow("blanks, tabs and empty lines") << "  node_modules \n\n\t*.o\t\n"
                                                      << QStringList{"Vendor/x/a.txt", "src/a.txt", "vendor/cache/a.txt",
                                                                     "vendor/keep.txt"};
        // With a slash the pattern is matched against the path, so it removes vendor/cache while
        // its sibling vendor/keep.txt stays.
        QTest::newRow("a path glob") << "*/vendor/cache"
                                     << QStringList{"Vendor/x/a.txt", "node_modules/lib/a.txt", "out.o", "src/a.txt",
                                                    "src/b.o", "vendor/keep.txt"};
        // The first pattern differs in case and the second is only the beginning of a name;
        // neither excludes anything.
        QTest::newRow("names match exactly") << "Node_modules\nnode" << all;
    }
    void theWalkSkipsWhatIsExcluded()
    {
        QFETCH(QString, patterns);
        QFETCH(QStringList, found);
        PelkTest::TempTree tree;
        for (const char *file : {"p/src/a.txt", "p/src/b.o", "p/out.o", "p/node_modules/lib/a.txt", "p/vendor/cache/a.txt",
                                 "p/vendor/keep.txt", "p/Vendor/x/a.txt"})
            tree.makeFile(QString::fromLatin1(file));
        QCOMPARE(walked(tree, QStringLiteral("p"), SearchExclusions::parse(patterns)), found);
    }

    // A search started inside an excluded folder still looks there: only what lies below the
    // folder searched is tested (the walk's rule, and the one index hits are held to).
    void onlyWhatLiesBelowTheSearchedFolderCounts()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("node_modules/pkg/index.js"));
        const SearchExclusions excluded = SearchExclusions::parse(QStringLiteral("node_modules"));
        // The searched folder's own name matches the pattern, yet its contents are found.
        QCOMPARE(walked(tree, QStringLiteral("node_modules"), excluded), QStringList{"pkg/index.js"});
        QVERIFY(!excluded.excludesBelow(QStringLiteral("/w/node_modules"), QStringLiteral("/w/node_modules/pkg/index.js")));
        // Seen from /w, node_modules is a component below the base and excludes the file. The same
        // path passed above, where it was the base itself.
        QVERIFY(excluded.excludesBelow(QStringLiteral("/w"), QStringLiteral("/w/node_modules/pkg/index.js")));
        // The root already ends in a slash, so it is a base of its own kind to cut off.
        QVERIFY(excluded.excludesBelow(QStringLiteral("/"), QStringLiteral("/w/node_modules/pkg/index.js")));
        // A component must match whole: "node_modules2" merely starts with the pattern.
        QVERIFY(!excluded.excludesBelow(QStringLiteral("/w"), QStringLiteral("/w/node_modules2/index.js")));
        // A path that does not lie below the base is not excluded, whatever its components.
        QVERIFY(!excluded.excludesBelow(QStringLiteral("/x"), QStringLiteral("/w/node_modules/index.js")));
        // Text of nothing but white space yields no patterns, not an empty pattern.
        QVERIFY(SearchExclusions::parse(QStringLiteral(" \n\t\n")).isEmpty());
    }
};

PELK_TEST_CLASS(SearchExclusionsTest)
#include "SearchExclusionsTest.moc"
