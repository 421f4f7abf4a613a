/*
 * Checks how WorkspaceDetection::detect climbs from a start URL through its parent folders until
 * one holds a known marker, and what the Root it returns says of itself. Trees are built on disk
 * for each case, so folders, files and missing paths are real ones to the code under test. The
 * tests cover which marker wins within one folder, where the climb starts, how many folders it may
 * check, and URLs that are not local. The last argument of detect is that limit; tests about
 * something else pass 32, far more than their trees need.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "WorkspaceDetection/WorkspaceDetection.h"

#include <QSet>
#include <QTest>

using namespace Pelk;
using Root = WorkspaceDetection::Root;

namespace {

// A relative path of that many folders, one inside the other: nested(3) gives "d0/d1/d2".
QString nested(int depth)
{
    QStringList parts;
    for (int i = 0; i < depth; ++i)
        parts << QStringLiteral("d%1").arg(i);
    return parts.join(u'/');
}

// The slash at the end marks the URL as naming a folder, whether or not the path exists.
QUrl folderUrlWithSlash(const QString &path)
{
    return QUrl::fromLocalFile(path + u'/');
}

} // namespace

class WorkspaceDetectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Folder names ending in "/" are made as folders, the rest as files.
    void firstMarkerInTableOrderDecides_data()
    {
        QTest::addColumn<QStringList>("markers");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        // The kind crosses the table as its int value, and the test converts the detected kind the
        // same way before comparing.
        const auto row = [](const char *name, QStringList markers, Root::Kind kind, const char *label) {
            QTest::newRow(name) << markers << int(kind.value()) << QString::fromUtf8(label);
        };
        row("git folder beats package.json", {".git/", "package.json"}, Root::Kind::Git, "git");
        row("git file of a linked work tree", {".git"}, Root::Kind::Git, "git");
        row("mercurial beats cargo", {".hg/", "Cargo.toml"}, Root::Kind::Mercurial, "mercurial");
        // From here to the PHP row each winner is set against the next marker in the table, so the
        // rows form a chain from Package.swift down to mix.exs: swapping two neighbours makes a
        // row fail.
        row("swift beats cargo", {"Package.swift", "Cargo.toml"}, Root::Kind::SwiftPackage, "Swift package");
        row("cargo beats go", {"Cargo.toml", "go.mod"}, Root::Kind::RustCrate, "Rust crate");
        row("go beats python", {"go.mod", "pyproject.toml"}, Root::Kind::GoModule, "Go module");
        row("python beats node", {"pyproject.toml", "package.json"}, Root::Kind::PythonProject, "Python project");
        row("node beats maven", {"package.json", "pom.xml"}, Root::Kind::NodeProject, "Node project");
        row("maven beats gradle", {"pom.xml", "build.gradle"}, Root::Kind::Maven, "Maven project");
        row("gradle", {"build.gradle", "Gemfile"}, Root::Kind::Gradle, "Gradle project");
        row("gradle kotlin script alone", {"build.gradle.kts"}, Root::Kind::Gradle, "Gradle project");
        row("ruby beats php", {"Gemfile", "composer.json"}, Root::Kind::RubyProject, "Ruby project");
        row("php beats elixir", {"composer.json", "mix.exs"}, Root::Kind::PhpProject, "PHP project");
        row("elixir", {"mix.exs"}, Root::Kind::ElixirProject, "Elixir project");
    }

    void firstMarkerInTableOrderDecides()
    {
        QFETCH(QStringList, markers);
        QFETCH(int, kind);
        QFETCH(QString, label);
        PelkTest::TempTree tree;
        const QString project = tree.makeDir(QStringLiteral("my project"));
        for (const QString &marker : markers) {
            if (marker.endsWith(u'/'))
                tree.makeDir(QStringLiteral("my project/") + marker);
            else
                tree.makeFile(QStringLiteral("my project/") + marker, "x");
        }
        const auto root = WorkspaceDetection::detect(folderUrlWithSlash(project), 32);
        QVERIFY(root);
        // The start URL ended in a slash and the expected one does not. QUrl counts the two as
        // different, so the root has to come back without it.
        QCOMPARE(root->url, QUrl::fromLocalFile(project));
        QCOMPARE(int(root->kind.value()), kind);
        QCOMPARE(root->kind.rawValue(), label);
        QCOMPARE(root->description(), label);
        QCOMPARE(root->displayName(), QStringLiteral("my project"));
    }

    void startsAtTheFolderAFileOrFolderUrlNames()
    {
        // outer/.git holds inner/package.json; where the walk starts decides which is found.
        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("outer/.git"));
        tree.makeFile(QStringLiteral("outer/inner/package.json"), "{}");
        const QString file = tree.makeFile(QStringLiteral("outer/inner/src/main.js"), "");
        const QString inner = tree.path(QStringLiteral("outer/inner"));
        const QString outer = tree.path(QStringLiteral("outer"));
        const Root innerRoot{QUrl::fromLocalFile(inner), Root::Kind::NodeProject};
        const Root outerRoot{QUrl::fromLocalFile(outer), Root::Kind::Git};

        // The start is a file, so the climb begins at src, which has no marker, and stops at
        // inner; the .git further up in outer is not reached.
        QCOMPARE(WorkspaceDetection::detect(QUrl::fromLocalFile(file), 32), std::optional<Root>(innerRoot));
        QCOMPARE(WorkspaceDetection::detect(folderUrlWithSlash(inner), 32), std::optional<Root>(innerRoot));
        // Without the slash the path must be looked up on disk to be known as a folder. Taken for
        // a file, it would start the climb in outer and find Git instead.
        QCOMPARE(WorkspaceDetection::detect(QUrl::fromLocalFile(inner), 32), std::optional<Root>(innerRoot));
        // The manifest as the start is a file: its folder is checked.
        QCOMPARE(WorkspaceDetection::detect(QUrl::fromLocalFile(inner + QStringLiteral("/package.json")), 32), std::optional<Root>(innerRoot));
        // A path that does not exist names a file: the walk starts at its parent.
        QCOMPARE(WorkspaceDetection::detect(QUrl::fromLocalFile(outer + QStringLiteral("/gone")), 32), std::optional<Root>(outerRoot));
        // With the slash the missing path names a folder; whether the climb begins there or at its
        // parent, outer is the first folder with a marker.
        QCOMPARE(WorkspaceDetection::detect(folderUrlWithSlash(outer + QStringLiteral("/gone")), 32), std::optional<Root>(outerRoot));
    }

    // The limit counts the folders checked, the start included. A project root lying depth folders
    // above the start is therefore found only when depth is less than maxAncestors: at depth 31
    // the project is the 32nd folder checked, at depth 32 it would be the 33rd.
    void ancestorLimit_data()
    {
        QTest::addColumn<int>("depth"); // folders between the project root and the start
        QTest::addColumn<int>("maxAncestors");
        QTest::addColumn<bool>("found");
        QTest::newRow("start itself") << 0 << 1 << true;
        QTest::newRow("one parent, limit one") << 1 << 1 << false;
        QTest::newRow("31 ancestors up, limit 32") << 31 << 32 << true;
        QTest::newRow("32 ancestors up, limit 32") << 32 << 32 << false;
        QTest::newRow("40 levels below") << 40 << 32 << false;
        // Here the start itself holds .git, so finding nothing shows that not even the start is
        // looked at.
        QTest::newRow("zero checks nothing") << 0 << 0 << false;
    }

    void ancestorLimit()
    {
        QFETCH(int, depth);
        QFETCH(int, maxAncestors);
        QFETCH(bool, found);
        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("project/.git"));
        const QString start = depth == 0 ? tree.path(QStringLiteral("project"))
                                         : tree.makeDir(QStringLiteral("project/") + nested(depth));
        const auto root = WorkspaceDetection::detect(folderUrlWithSlash(start), maxAncestors);
        QCOMPARE(bool(root), found);
        // When nothing is expected the optional is empty, and reading its url would be undefined.
        if (found)
            QCOMPARE(root->url, QUrl::fromLocalFile(tree.path(QStringLiteral("project"))));
    }

    // The path "/" has no last component to serve as a name, so the whole path stands in; any
    // deeper folder shows its last component.
    void displayNameOfTheTopFolderIsItsPath()
    {
        const Root top{QUrl::fromLocalFile(QStringLiteral("/")), Root::Kind::Git};
        QCOMPARE(top.displayName(), QStringLiteral("/"));
        const Root gradle{QUrl::fromLocalFile(QStringLiteral("/srv/app")), Root::Kind::Gradle};
        QCOMPARE(gradle.displayName(), QStringLiteral("app"));
        QCOMPARE(gradle.description(), QStringLiteral("Gradle project"));
        QVERIFY(gradle != top);
        // Two of the three roots are equal, so a size of 2 shows that the hash agrees with the
        // comparison; equal roots with different hashes could both stay in the set.
        QCOMPARE((QSet<Root>{gradle, top, Root{QUrl::fromLocalFile(QStringLiteral("/srv/app")), Root::Kind::Gradle}}).size(), 2);
    }

    // The first path ends in a marker's name, yet its scheme is not a local file's, so it must not
    // be looked up on this machine's disk. An empty URL likewise gives an empty result.
    void nonLocalUrlsFindNothing()
    {
        QVERIFY(!WorkspaceDetection::detect(QUrl(QStringLiteral("pelk-sftp://1B4E28BA-2FA1-11D2-883F-0016D3CCA427/home/me/.git/")), 32));
        QVERIFY(!WorkspaceDetection::detect(QUrl(), 32));
    }
};

PELK_TEST_CLASS(WorkspaceDetectionTest)
#include "WorkspaceDetectionTest.moc"
