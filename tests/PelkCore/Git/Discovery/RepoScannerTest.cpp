/*
 * Builds small folder trees on disk and checks which repositories a walk finds in them, in what
 * order, and which folders it tested on the way. Most walk tests describe a tree in short lines
 * for build(), run RepoScanner over it with a RepoDiscoveryConfig, and turn the results into paths
 * relative to the tree, since its location differs from run to run. Two further groups need no
 * tree: the filter for changes seen by a watch, and the merging of discovered, manual and hidden
 * folders into the list shown. One test changes the process environment and puts it back before it
 * checks anything.
 */
#include "TestRegistry.h"
#include "TempTree.h"

#include "Git/Discovery/RepoFolderURL.h"
#include "Git/Discovery/RepoScanner.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

// Builds a tree from short lines: "a/b/" a folder, "a/.git/" a repository's git folder,
// "a/.git" a git file (a linked work tree), "a/f" a plain file, "link -> target" a link.
void build(TempTree &tree, const QStringList &lines)
{
    // The order of the tests matters: a link line may hold ".git" or end in a slash, so links are
    // picked out first, and the final slash is what tells a git folder from a git file. Lines run
    // in order.
    for (const QString &line : lines) {
        if (line.contains(QStringLiteral(" -> "))) {
            const QStringList parts = line.split(QStringLiteral(" -> "));
            // The target is also written from the top of the tree, not from the link's own folder:
            // "R/link -> R/real" points at R/real, not R/R/real. It need not exist, which gives a
            // dangling link.
            tree.makeLink(parts.at(0), tree.path(parts.at(1)));
        } else if (line.endsWith(QLatin1Char('/'))) {
            tree.makeDir(line.chopped(1));
        } else if (line.endsWith(QLatin1String(".git"))) {
            // The folder named here is not created by build(), so rows with a git file do not
            // depend on where it points.
            tree.makeFile(line, "gitdir: /elsewhere\n");
        } else {
            tree.makeFile(line);
        }
    }
}

// Keeps the order of the URLs, because the callers compare the walk's order too. The tree itself
// comes out as ".".
QStringList relative(const TempTree &tree, const QList<QUrl> &urls)
{
    QStringList names;
    for (const QUrl &url : urls)
        names << QDir(tree.root()).relativeFilePath(RepoFolderURL::pathOf(url));
    return names;
}

} // namespace

class RepoScannerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each repository once, in walk order, never below a repository, a skipped, hidden or
    // linked folder, nor deeper than the depth allows.
    void findsRepositories_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("roots"); // relative to the tree; "." is the tree
        QTest::addColumn<int>("depth");
        QTest::addColumn<QStringList>("found");

        // Levels are counted from the root: R is 0, R/a is 1, R/a2/b is 2 and so beyond a depth of
        // 1.
        QTest::newRow("depth 1: level 1 found, level 2 not")
            << QStringList{"R/a/.git/", "R/a2/b/.git/"} << QStringList{"R"} << 1 << QStringList{"R/a"};
        QTest::newRow("a root that is a repository is the only one")
            << QStringList{"R/.git/", "R/a/.git/"} << QStringList{"R"} << 1 << QStringList{"R"};
        QTest::newRow("depth 0 tests the roots alone")
            << QStringList{"R/a/.git/", "S/.git/"} << QStringList{"R", "S"} << 0 << QStringList{"S"};
        QTest::newRow("a repository inside a repository")
            << QStringList{"R/A/.git/", "R/A/vendor/B/.git/"} << QStringList{"R"} << 3 << QStringList{"R/A"};
        QTest::newRow("a git file marks a linked work tree")
            << QStringList{"R/wt/.git"} << QStringList{"R"} << 3 << QStringList{"R/wt"};
        // The links lead to a real repository, so following them would report it under a second
        // path or visit it twice.
        QTest::newRow("skip names, hidden folders and links are not entered")
            << QStringList{"R/node_modules/m/.git/", "R/.config/c/.git/", "R/real/.git/", "R/link -> R/real", "R/deep/link2 -> R/real"}
            << QStringList{"R"} << 3 << QStringList{"R/real"};
        QTest::newRow("a link to .git counts when its target exists")
            << QStringList{"R/a/store/", "R/a/.git -> R/a/store", "R/b/.git -> R/missing"} << QStringList{"R"} << 3
            << QStringList{"R/a"};
        // The walk goes deep before it goes on: from c, b2, b, a it finishes b2, finding b2/x,
        // before it turns to b. A walk level by level would give c, b, a and then b2/x.
        QTest::newRow("subfolders are explored from the last name")
            << QStringList{"R/a/.git/", "R/b/.git/", "R/c/.git/", "R/b2/x/.git/"} << QStringList{"R"} << 3
            << QStringList{"R/c", "R/b2/x", "R/b", "R/a"};
        QTest::newRow("overlapping roots report each repository once, where first found")
            << QStringList{"R/a/.git/", "R/sub/b/.git/"} << QStringList{"R/sub", "R", "R/sub"} << 3
            << QStringList{"R/sub/b", "R/a"};
        // The name rules apply to folders met below a root; a root was chosen by the user and is
        // walked whatever its name.
        QTest::newRow("a skip name or a dot does not stop a root")
            << QStringList{"node_modules/x/.git/", ".hidden/y/.git/"} << QStringList{"node_modules", ".hidden"} << 3
            << QStringList{"node_modules/x", ".hidden/y"};
        // A root that is missing or is a plain file must not end the walk: R comes last and is
        // still searched.
        QTest::newRow("missing and unreadable roots give nothing")
            << QStringList{"R/a/.git/", "file"} << QStringList{"missing", "file", "R"} << 3 << QStringList{"R/a"};
    }
    void findsRepositories()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, roots);
        QFETCH(int, depth);
        QFETCH(QStringList, found);
        TempTree tree;
        build(tree, lines);
        RepoDiscoveryConfig config;
        for (const QString &root : roots)
            config.roots.append(QUrl::fromLocalFile(tree.path(root)));
        config.maxDepth = depth;
        config.skipNames = RepoDiscoveryConfig::defaultSkipNames();
        const QList<QUrl> result = RepoScanner::findGitRoots(config);
        QCOMPARE(relative(tree, result), found);
        for (const QUrl &url : result)
            QCOMPARE(url, RepoFolderURL::of(url)); // in the one folder form
    }

    // The folders a change under which can change the result: those the walk tested that are
    // no repository, shallowest first; never a repository's inside, a skipped, hidden or
    // linked folder, nor anything below the depth.
    void testedFoldersAreWhatChangesTheResult()
    {
        TempTree tree;
        build(tree, {"R/a/b/c/", "R/repo/inner/", "R/repo/.git/", "R/.hidden/h/", "R/node_modules/n/", "R/ln -> R/a"});
        // With a depth of 2, R/a/b is the last level tested and R/a/b/c lies one below it.
        RepoDiscoveryConfig config{{QUrl::fromLocalFile(tree.path("R"))}, 2, RepoDiscoveryConfig::defaultSkipNames()};
        const RepoWalk walk = RepoScanner::walk(config);
        QCOMPARE(relative(tree, walk.found), QStringList{"R/repo"});
        // One root gives one list of tested folders. The check comes before first(), which must
        // not be called on an empty list; a failed QCOMPARE leaves the test here.
        QCOMPARE(walk.testedFolders.size(), 1);
        QStringList tested;
        for (const QString &path : walk.testedFolders.first())
            tested << QDir(tree.root()).relativeFilePath(path);
        QCOMPARE(tested, (QStringList{"R", "R/a", "R/a/b"}));
    }

    // A home folder that holds the session's runtime folder and the XDG state folders under
    // names that are not hidden (a desktop set up that way, or a sandbox): none of them is
    // walked or watched, nothing in them counts as the user's repository, just as with their
    // hidden default names; a root chosen there is still walked.
    void stateFoldersAreNotWalked()
    {
        TempTree tree;
        // H/run, H/data and H/conf become the XDG folders below. The two repositories inside them
        // must stay unfound, and H/data/other shows that the whole data folder is left out, not
        // just the Pelk folder in it.
        build(tree, {"H/code/.git/", "H/docs/", "H/run/pelk/", "H/run/gvfs/share/.git/", "H/data/Pelk/clone/.git/",
                     "H/data/other/", "H/conf/Pelk/"});
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedData = qgetenv("XDG_DATA_HOME");
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        // Set before either walk and kept until both are done, since the folders to leave out come
        // from these variables.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tree.path("H/run")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(tree.path("H/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tree.path("H/conf")));
        // A depth of 3 would reach H/run/gvfs/share and H/data/Pelk/clone, so it is not the depth
        // that keeps them out.
        RepoDiscoveryConfig config{{QUrl::fromLocalFile(tree.path("H"))}, 3, RepoDiscoveryConfig::defaultSkipNames()};
        const RepoWalk walk = RepoScanner::walk(config);
        // This root lies inside the runtime folder; being chosen, it is walked, and share is found
        // one level below it.
        config.roots = {QUrl::fromLocalFile(tree.path("H/run/gvfs"))};
        const QList<QUrl> chosen = RepoScanner::findGitRoots(config);
        // Restored before the first check: a failing QCOMPARE returns at once and would leave the
        // changed variables to every later test in this process.
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("XDG_DATA_HOME", savedData);
        qputenv("XDG_CONFIG_HOME", savedConfig);

        QCOMPARE(relative(tree, walk.found), QStringList{"H/code"});
        QStringList tested;
        for (const QString &path : walk.testedFolders.first())
            tested << QDir(tree.root()).relativeFilePath(path);
        // The order of testing is not the point here, so it is sorted away. H/code is missing from
        // the list because it is a repository.
        tested.sort();
        QCOMPARE(tested, (QStringList{"H", "H/docs"}));
        QCOMPARE(relative(tree, chosen), QStringList{"H/run/gvfs/share"});
    }

    // What a watch under a root passes on: only changes that can change the walk's result.
    void changesThatConcernTheWalk_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<bool>("concerns");
        QTest::newRow("a folder") << QByteArray("project") << true << true;
        // The exception to the rule for hidden names: a .git that comes or goes, folder or file,
        // turns its parent into a repository or back.
        QTest::newRow("a git folder") << QByteArray(".git") << true << true;
        QTest::newRow("a git file") << QByteArray(".git") << false << true;
        QTest::newRow("a file") << QByteArray("notes.txt") << false << false;
        QTest::newRow("a dot file") << QByteArray(".bash_history") << false << false;
        QTest::newRow("a hidden folder") << QByteArray(".config") << true << false;
        QTest::newRow("a skipped folder") << QByteArray("node_modules") << true << false;
        // Skip names are compared with case, so this folder would be walked and a change to it
        // counts.
        QTest::newRow("a folder named almost like one skipped") << QByteArray("Node_modules") << true << true;
    }
    void changesThatConcernTheWalk()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, isFolder);
        QFETCH(bool, concerns);
        // Judges by the bare name and kind of the entry, without its path and without looking at
        // the disk.
        QCOMPARE(RepoScanner::concernsWalk(name, isFolder, RepoDiscoveryConfig::defaultSkipNames()), concerns);
    }

    void cancelledFromTheStartFindsNothing()
    {
        TempTree tree;
        build(tree, {"R/.git/", "S/.git/"});
        CancellationSource source;
        source.cancel();
        // Both roots are repositories themselves, which even a depth of 0 would find, so an empty
        // result can only come from the cancelled token.
        RepoDiscoveryConfig config{{QUrl::fromLocalFile(tree.path("R")), QUrl::fromLocalFile(tree.path("S"))}, 3, {}};
        QVERIFY(RepoScanner::findGitRoots(config, source.token()).isEmpty());
    }

    // A user's own skip list replaces the default names; an empty one skips nothing.
    void skipNamesAreExact()
    {
        TempTree tree;
        // Needs a file system that tells Build from build; elsewhere the two would be one folder.
        build(tree, {"R/Build/x/.git/", "R/build/y/.git/", "R/node_modules/z/.git/"});
        RepoDiscoveryConfig config{{QUrl::fromLocalFile(tree.path("R"))}, 3, {QStringLiteral("build")}};
        // "build" alone is skipped: Build differs in case, and node_modules is entered because the
        // default names no longer apply. The order is again from the last name.
        QCOMPARE(relative(tree, RepoScanner::findGitRoots(config)), (QStringList{"R/node_modules/z", "R/Build/x"}));
        config.skipNames.clear();
        QCOMPARE(relative(tree, RepoScanner::findGitRoots(config)).size(), 3);
    }

    void displayList_data()
    {
        QTest::addColumn<QStringList>("discovered");
        QTest::addColumn<QStringList>("manual");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("shown");
        // /B is hidden but also manual, so it stays, at its discovered place and not at the end.
        // The second /A is dropped, /C is appended, and the hidden /D matches nothing.
        QTest::newRow("discovered first, manual after, hidden left out unless manual")
            << QStringList{"/A", "/B", "/A"} << QStringList{"/C", "/B"} << QStringList{"/B", "/D"} << QStringList{"/A", "/B", "/C"};
        // The same discovered folders, but /B is no longer manual, so hiding it now takes effect.
        QTest::newRow("manual alone") << QStringList{"/A", "/B", "/A"} << QStringList{"/C"} << QStringList{"/B", "/D"}
                                      << QStringList{"/A", "/C"};
        QTest::newRow("one folder in any form") << QStringList{"/x/./A", "/x/A/"} << QStringList{"/x/A"} << QStringList{}
                                                << QStringList{"/x/A"};
        QTest::newRow("a manual folder shows also when hidden") << QStringList{} << QStringList{"/M"} << QStringList{"/M/"}
                                                                << QStringList{"/M"};
    }
    void displayList()
    {
        QFETCH(QStringList, discovered);
        QFETCH(QStringList, manual);
        QFETCH(QStringList, hidden);
        QFETCH(QStringList, shown);
        // Passes the paths on as the rows write them, without RepoFolderURL, so that displayList
        // itself has to see "/x/./A" and "/x/A/" as one folder. The expected list is built in the
        // folder form.
        const auto urls = [](const QStringList &paths) {
            QList<QUrl> list;
            for (const QString &path : paths)
                list << QUrl::fromLocalFile(path);
            return list;
        };
        QList<QUrl> expected;
        for (const QString &path : shown)
            expected << RepoFolderURL::fromPath(path);
        QCOMPARE(RepoMerge::displayList(urls(discovered), urls(manual), urls(hidden)), expected);
    }
};

PELK_TEST_CLASS(RepoScannerTest)
#include "RepoScannerTest.moc"
