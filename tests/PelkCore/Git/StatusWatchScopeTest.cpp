#include "TestRegistry.h"
#include "TempTree.h"
#include "GitFixture.h"

#include "Git/StatusWatchScope.h"

#include <QFile>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

// Which folders of a work tree a status source leaves unwatched, and where its watches can't
// hear every change: a folder left out by mistake is a change the badges never show.
class StatusWatchScopeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    void isUnread_data()
    {
        QTest::addColumn<QString>("folder"); // under the work tree's top
        QTest::addColumn<bool>("unread");
        QTest::newRow("object store") << ".git/objects" << true;
        QTest::newRow("hooks") << ".git/hooks" << true;
        QTest::newRow("LFS store") << ".git/lfs" << true;
        QTest::newRow("linked work trees' state") << ".git/worktrees" << true;
        QTest::newRow("a branch folder's log") << ".git/logs/refs/heads" << true;
        QTest::newRow("a remote's logs") << ".git/logs/refs/remotes/origin" << true;
        QTest::newRow("a submodule's object store") << ".git/modules/lib/objects" << true;
        QTest::newRow("a nested submodule's objects") << ".git/modules/lib/modules/inner/objects" << true;
        QTest::newRow("a submodule's branch logs") << ".git/modules/lib/logs/refs/heads" << true;
        // What the status reads: the git folder with the index and HEAD, refs, the stash's
        // log, info/exclude, a submodule's HEAD and refs.
        QTest::newRow("git folder") << ".git" << false;
        QTest::newRow("refs") << ".git/refs" << false;
        QTest::newRow("a branch folder") << ".git/refs/heads/feature" << false;
        QTest::newRow("a branch folder named objects") << ".git/refs/heads/objects" << false;
        QTest::newRow("logs, where the stash's is") << ".git/logs" << false;
        QTest::newRow("logs/refs, holding the stash's") << ".git/logs/refs" << false;
        QTest::newRow("info") << ".git/info" << false;
        QTest::newRow("a submodule's git folder") << ".git/modules/lib" << false;
        QTest::newRow("a submodule's refs") << ".git/modules/lib/refs" << false;
        QTest::newRow("a submodule named objects") << ".git/modules/objects" << false;
        // The work tree is the user's: a folder there is watched whatever its name.
        QTest::newRow("work tree folder named objects") << "fixtures/bare.git/objects" << false;
        QTest::newRow("work tree folder named hooks") << "hooks" << false;
        QTest::newRow("work tree logs/refs") << "logs/refs/x" << false;
    }
    void isUnread()
    {
        QFETCH(QString, folder);
        QFETCH(bool, unread);
        TempTree tree;
        const GitRepo repo(tree.path("repo"));
        // Submodules' git folders hold HEAD, as git makes them; so does a bare repository kept
        // as a fixture in the work tree.
        for (const char *gitFolder : {".git/modules/lib", ".git/modules/lib/modules/inner", "fixtures/bare.git"})
            tree.makeFile(QStringLiteral("repo/") + QLatin1String(gitFolder) + QStringLiteral("/HEAD"), "ref: refs/heads/main\n");
        tree.makeDir("repo/" + folder);
        const QByteArray top = QFile::encodeName(repo.path());
        QCOMPARE(StatusWatchScope::isUnread(top, top + '/' + QFile::encodeName(folder)), unread);
    }

    // The watches hear a repository whose git folder is its own .git on this local file
    // system; not a linked work tree, whose .git file names a git folder elsewhere.
    void hearsEverything()
    {
        TempTree tree;
        const GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));
        QVERIFY(StatusWatchScope::hearsEverything(repo.path()));
        repo.git({"worktree", "add", "-q", tree.path("linked"), "-b", "side"});
        QVERIFY(QFile::exists(tree.path("linked/.git")));
        QVERIFY(!StatusWatchScope::hearsEverything(tree.path("linked")));
        QVERIFY(!StatusWatchScope::hearsEverything(tree.path("absent")));
    }
};

PELK_TEST_CLASS(StatusWatchScopeTest)
#include "StatusWatchScopeTest.moc"
