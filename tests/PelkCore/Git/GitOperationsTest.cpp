/*
 * Runs the git service against real repositories in temporary folders and checks both what its
 * calls return and what git itself then reports. Each test sets up history with the fixture, calls
 * the service, waits for the future with blockingWait() or failureOf(), and compares the result
 * with the work tree, the index or the log. The steps within a test build on one another: later
 * checks count on the branch, stash list or staged files left by earlier ones. Refusals are tested
 * as well, by their exit code, kind or message.
 */
#include "TestRegistry.h"
#include "TempTree.h"
#include "GitFixture.h"

#include "Git/GitService.h"
#include "Platform/BlockingWait.h"

#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

// Gives the paths that status reports, relative to the repository: mid() drops the root and the
// slash after it. They are sorted so that a comparison doesn't depend on the order of the status
// list.
QStringList changedPaths(GitService &git, const GitRepo &repo)
{
    QStringList paths;
    for (const GitFileEntry &entry : blockingWait(git.status(repo.url())))
        paths << entry.url.toLocalFile().mid(repo.path().size() + 1);
    paths.sort();
    return paths;
}

QByteArray numberedLines(int count, int changedA = -1, int changedB = -1)
{
    QByteArray text;
    for (int i = 1; i <= count; ++i)
        text += (i == changedA || i == changedB ? "changed " : "line ") + QByteArray::number(i) + '\n';
    return text;
}

} // namespace

class GitOperationsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    void discoverRepoStates()
    {
        GitService git;
        TempTree tree;
        tree.makeDir("plain");
        // A folder outside any repository is an ordinary answer without a value, not a failure.
        QCOMPARE(blockingWait(git.discoverRepo(tree.url("plain"))), std::nullopt);

        GitRepo repo(tree.path("repo"));
        repo.write("sub/a.txt", "1\n");
        repo.commitAll("first");
        // Asked from a subfolder, the service must still answer with the top folder of the work
        // tree as root.
        auto info = blockingWait(git.discoverRepo(repo.url("sub")));
        QVERIFY(info);
        QCOMPARE(info->root, repo.url());
        QCOMPARE(info->branch, std::optional<QString>("main"));
        QCOMPARE(info->upstream, std::nullopt);
        // With no upstream there is nothing to count against, so both counts are 0.
        QCOMPARE(info->aheadCount, 0);
        QCOMPARE(info->behindCount, 0);
        QCOMPARE(info->isDirty, false);
        QCOMPARE(info->stashCount, 0);

        // One stash and untracked files only.
        repo.write("sub/a.txt", "2\n");
        // Stashing puts the tracked file back as committed, so the untracked file alone has to
        // make the repository dirty below.
        repo.git({"stash", "push", "-q"});
        repo.write("untracked.txt", "u\n");
        info = blockingWait(git.discoverRepo(repo.url()));
        QCOMPARE(info->isDirty, true);
        QCOMPARE(info->stashCount, 1);

        // With a detached HEAD there is no branch name, and both discoverRepo() and
        // currentBranch() must say so with an empty optional.
        repo.git({"switch", "-q", "--detach", "HEAD"});
        info = blockingWait(git.discoverRepo(repo.url()));
        QCOMPARE(info->branch, std::nullopt);
        QCOMPARE(blockingWait(git.currentBranch(repo.url())), std::nullopt);
    }

    void remoteAheadBehindFetchPullPush()
    {
        GitService git;
        TempTree tree;
        GitRepo remote(tree.path("remote.git"), true);
        GitRepo mine(tree.path("mine"));
        mine.write("f", "0\n");
        mine.commitAll("base");
        mine.git({"remote", "add", "origin", remote.path()});
        // The -u records origin/main as upstream, which the ahead and behind counts and the plain
        // pull and push below depend on.
        mine.git({"push", "-q", "-u", "origin", "main"});
        const QString theirsPath = tree.path("theirs");
        mine.git({"clone", "-q", remote.path(), theirsPath});
        GitRepo theirs(theirsPath);
        // Three commits here and two in the other clone, all on top of "base", give the 2 ahead
        // and 3 behind expected below.
        for (int i = 1; i <= 3; ++i) {
            theirs.write("t" + QString::number(i), "t\n");
            theirs.commitAll("theirs " + QString::number(i));
        }
        QVERIFY(!failureOf(git.push(theirs.url())));
        for (int i = 1; i <= 2; ++i) {
            mine.write("m" + QString::number(i), "m\n");
            mine.commitAll("mine " + QString::number(i));
        }
        // The counts compare against the local copy of the remote branch, so without this fetch
        // the three new commits would not be seen.
        QVERIFY(!failureOf(git.fetch(mine.url())));
        const auto info = blockingWait(git.discoverRepo(mine.url()));
        QCOMPARE(info->upstream, std::optional<QString>("origin/main"));
        QCOMPARE(info->aheadCount, 2);
        QCOMPARE(info->behindCount, 3);

        // Diverged: neither a fast-forward pull nor a push can succeed.
        const auto pullError = failureOf(git.pull(mine.url()));
        QVERIFY(pullError);
        // The message carries the whole command and git's exit code: 128 for a pull that can't
        // fast-forward, 1 for a rejected push.
        QVERIFY2(pullError->message().startsWith("git pull --ff-only failed (exit 128): "), qPrintable(pullError->message()));
        const auto pushError = failureOf(git.push(mine.url()));
        QVERIFY(pushError);
        QVERIFY2(pushError->message().startsWith("git push failed (exit 1): "), qPrintable(pushError->message()));

        // Only behind: the pull fast-forwards.
        mine.git({"reset", "-q", "--hard", "origin/main"});
        // The reset dropped the two local commits, so this one new commit leaves the clone 0 ahead
        // and 1 behind.
        theirs.write("t4", "t\n");
        const QString newest = theirs.commitAll("theirs 4");
        QVERIFY(!failureOf(git.push(theirs.url())));
        QVERIFY(!failureOf(git.pull(mine.url())));
        // A fast-forward makes no merge commit, so HEAD must be the very commit the other clone
        // made.
        QCOMPARE(mine.head(), newest);
    }

    void pathsAreLiteral()
    {
        GitService git;
        TempTree tree;
        GitRepo repo(tree.path("repo"));
        // Two of the names are patterns as well: read as a glob, "*.txt" would match all three
        // .txt files, and "a[1].c" would match a1.c but not itself.
        for (const char *name : {"*.txt", "a.txt", "b.txt", "a[1].c", "a1.c"})
            repo.write(name, "old\n");
        repo.commitAll("first");
        for (const char *name : {"*.txt", "a.txt", "b.txt", "a[1].c", "a1.c"})
            repo.write(name, "new\n");

        QVERIFY(!failureOf(git.discard({repo.url("*.txt"), repo.url("a[1].c")}, repo.url())));
        // Just the two named files were restored. The list is in sorted order, where '.' comes
        // before '1', so a.txt stands ahead of a1.c.
        QCOMPARE(changedPaths(git, repo), (QStringList{"a.txt", "a1.c", "b.txt"}));
        QCOMPARE(tree.read("repo/*.txt"), QByteArray("old\n"));

        QVERIFY(!failureOf(git.stage({repo.url("a1.c")}, repo.url())));
        // The discard put this file back as committed, so it needs a new change before there is
        // anything to stage.
        repo.write("*.txt", "new again\n");
        QVERIFY(!failureOf(git.stage({repo.url("*.txt")}, repo.url())));
        // Taken as a pattern, the name would have staged a.txt and b.txt too, as both still hold
        // changes.
        QCOMPARE(QString::fromUtf8(repo.git({"diff", "--cached", "--name-only"})).split('\n', Qt::SkipEmptyParts),
                 (QStringList{"*.txt", "a1.c"}));
        // Unstaging the pattern-like name must leave the other staged file alone.
        QVERIFY(!failureOf(git.unstage({repo.url("*.txt")}, repo.url())));
        QCOMPARE(QString::fromUtf8(repo.git({"diff", "--cached", "--name-only"})).trimmed(), QStringLiteral("a1.c"));
        // An empty list of files must succeed rather than come back as an error.
        QVERIFY(!failureOf(git.stage({}, repo.url())));
    }

    void commitAndAmend()
    {
        GitService git;
        TempTree tree;
        const GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));
        repo.write("a", "2\n");
        QVERIFY(!failureOf(git.stage({repo.url("a")}, repo.url())));
        // The call gives the hash of the new commit, which must be the repository's HEAD. The
        // third argument asks for the sign-off line checked below.
        const QString sha = blockingWait(git.commit("Subject", QString("Body text"), true, repo.url()));
        QCOMPARE(sha, repo.head());
        const QString message = QString::fromUtf8(repo.git({"log", "-1", "--format=%B"}));
        // Subject and body are parted by an empty line, as git expects; otherwise the body would
        // be read as part of the subject.
        QVERIFY(message.startsWith("Subject\n\nBody text\n"));
        QVERIFY(message.contains("Signed-off-by: Pelk Tester <tester@example.invalid>"));

        // Amending without a message keeps the old one, and amending with one replaces it.
        QVERIFY(!failureOf(git.amendLast(std::nullopt, repo.url())));
        QCOMPARE(QString::fromUtf8(repo.git({"log", "-1", "--format=%s"})).trimmed(), QStringLiteral("Subject"));
        QVERIFY(!failureOf(git.amendLast(QString("Reworded"), repo.url())));
        QCOMPARE(QString::fromUtf8(repo.git({"log", "-1", "--format=%s"})).trimmed(), QStringLiteral("Reworded"));

        // Nothing staged: git's own refusal comes back.
        const auto error = failureOf(git.commit("Empty", std::nullopt, false, repo.url()));
        QVERIFY(error);
        // The amended commit already holds the staged change, so the index equals HEAD and git
        // commit exits with 1.
        QCOMPARE(error->exitCode(), 1);
    }

    void branchesAndTypedNames()
    {
        GitService git;
        TempTree tree;
        GitRepo repo(tree.path("repo"));
        repo.write("a", "1\n");
        const QString first = repo.commitAll("first");
        repo.write("a", "2\n");
        repo.commitAll("second");

        // The new branch starts one commit back and isn't switched to: the current branch stays
        // main until switchBranch() is called.
        QVERIFY(!failureOf(git.createBranch("topic", QString("HEAD~1"), repo.url())));
        QCOMPARE(blockingWait(git.currentBranch(repo.url())), std::optional<QString>("main"));
        QCOMPARE(blockingWait(git.branches(repo.url())), (QStringList{"main", "topic"}));
        QVERIFY(!failureOf(git.switchBranch("topic", repo.url())));
        QCOMPARE(blockingWait(git.currentBranch(repo.url())), std::optional<QString>("topic"));
        // The branch was made at HEAD~1 of two commits, so after the switch HEAD is the first
        // commit.
        QCOMPARE(repo.head(), first);

        // Typed names that look like options stay names: no detached HEAD, no deleted branch.
        QVERIFY(failureOf(git.switchBranch("--detach", repo.url())));
        // Had "--detach" been read as an option, the switch would have succeeded and there would
        // be no current branch here.
        QCOMPARE(blockingWait(git.currentBranch(repo.url())), std::optional<QString>("topic"));
        // Read as an option, this would be "git branch -D main". Git would carry it out, as topic
        // is checked out and not main.
        QVERIFY(failureOf(git.createBranch("-D", QString("main"), repo.url())));
        QCOMPARE(blockingWait(git.branches(repo.url())), (QStringList{"main", "topic"}));
    }

    void stashes()
    {
        GitService git;
        TempTree tree;
        const GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));
        repo.write("a", "2\n");
        QVERIFY(!failureOf(git.stashPush(QString("note"), repo.url())));
        QCOMPARE(tree.read("repo/a"), QByteArray("1\n"));
        auto list = blockingWait(git.stashList(repo.url()));
        QCOMPARE(list.size(), 1);
        // The branch is given apart from the message, which keeps git's "On main: " prefix, and
        // the last field is the hash of the stash commit.
        QCOMPARE(list.at(0), (GitStashEntry{0, "main", "On main: note", QString::fromUtf8(repo.git({"rev-parse", "stash@{0}"}).trimmed())}));

        // Applying leaves the stash in the list, which is why the drop after it still finds number
        // 0. The drop in turn leaves the file changed, ready for the next push.
        QVERIFY(!failureOf(git.stashApply(0, repo.url())));
        QCOMPARE(tree.read("repo/a"), QByteArray("2\n"));
        QVERIFY(!failureOf(git.stashDrop(0, repo.url())));
        QVERIFY(blockingWait(git.stashList(repo.url())).isEmpty());

        // Without a text git writes its own message, starting with "WIP on" and the branch.
        QVERIFY(!failureOf(git.stashPush(std::nullopt, repo.url())));
        QVERIFY(blockingWait(git.stashList(repo.url())).at(0).message.startsWith("WIP on main: "));
        QVERIFY(!failureOf(git.stashPop(0, repo.url())));
        QCOMPARE(tree.read("repo/a"), QByteArray("2\n"));
        QVERIFY(blockingWait(git.stashList(repo.url())).isEmpty());
        // The list is empty by now, and no commit is passed to check against, so the failure is
        // git's own and not the stashListChanged kind.
        QCOMPARE(failureOf(git.stashDrop(3, repo.url()))->kind(), GitError::Kind::commandFailed);
    }

    // A stash pushed or dropped by another process renumbers the list: an action on a row
    // listed before does nothing then, rather than act on whichever stash took its number.
    void stashActionsActOnlyOnTheListedStash_data()
    {
        // The verb picks the service call made by the act lambda, so the three actions go through
        // the same checks.
        QTest::addColumn<QString>("verb");
        QTest::newRow("apply") << "apply";
        QTest::newRow("pop") << "pop";
        QTest::newRow("drop") << "drop";
    }
    void stashActionsActOnlyOnTheListedStash()
    {
        QFETCH(QString, verb);
        GitService git;
        TempTree tree;
        const GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));
        // Passes the number together with the commit that was listed under it, which lets the
        // service tell whether the number still means the same stash.
        const auto act = [&](int index, const QString &commit) {
            if (verb == "apply")
                return git.stashApply(index, repo.url(), commit);
            return verb == "pop" ? git.stashPop(index, repo.url(), commit) : git.stashDrop(index, repo.url(), commit);
        };
        // Each push sets the file back to "1\n" and becomes number 0, so afterwards "two" is
        // number 0 and "one" is number 1.
        for (const char *text : {"one\n", "two\n"}) {
            repo.write("a", text);
            repo.git({"stash", "push", "-q", "-m", text});
        }
        const QList<GitStashEntry> listed = blockingWait(git.stashList(repo.url()));
        QCOMPARE(listed.size(), 2);
        repo.write("a", "three\n");
        // The third push moves "one" from number 1 to 2, while the rows in listed still give it
        // number 1.
        repo.git({"stash", "push", "-q", "-m", "three"}); // stash@{1} is now "two"
        const QByteArray before = repo.git({"stash", "list"});

        QCOMPARE(failureOf(act(1, listed.at(1).commit))->kind(), GitError::Kind::stashListChanged);
        QCOMPARE(failureOf(act(1, listed.at(1).commit))->message(), QStringLiteral("The stash list changed. Press Refresh."));
        // A number past the end of the list is refused in the same way as one that now belongs to
        // another stash.
        QCOMPARE(failureOf(act(7, listed.at(1).commit))->kind(), GitError::Kind::stashListChanged);
        // Neither the list nor the file may have changed after the refused calls.
        QCOMPARE(repo.git({"stash", "list"}), before);
        QCOMPARE(tree.read("repo/a"), QByteArray("1\n"));

        // Listed anew, the same stash acts under its new number.
        const QList<GitStashEntry> now = blockingWait(git.stashList(repo.url()));
        QCOMPARE(now.at(2).commit, listed.at(1).commit);
        QVERIFY(!failureOf(act(2, now.at(2).commit)));
        // Applying keeps all three stashes, while pop and drop take one away.
        QCOMPARE(blockingWait(git.stashList(repo.url())).size(), verb == "apply" ? 3 : 2);
        // A drop never writes to the work tree, so only apply and pop bring back the text "one".
        if (verb != "drop")
            QCOMPARE(tree.read("repo/a"), QByteArray("one\n"));
    }

    void diffLogBlame()
    {
        GitService git;
        TempTree tree;
        GitRepo repo(tree.path("repo"));
        repo.write("a", "old\n");
        repo.write("b", "b\n");
        const QString one = repo.commitAll("one", "Ann");
        repo.write("b", "b2\n");
        repo.commitAll("two", "Ann");
        repo.write("a", "older\n");
        const QString three = repo.commitAll("three", "Bo");
        // The file went from "old" to "older" in commits and is "new" only in the work tree, so
        // the diff must start from "older".
        repo.write("a", "new\n");

        QVERIFY(blockingWait(git.diff(std::nullopt, false, repo.url())).contains("-older\n+new\n"));
        // The second argument asks for staged changes, and nothing is staged before the call to
        // stage() below.
        QCOMPARE(blockingWait(git.diff(std::nullopt, true, repo.url())), QString());
        QVERIFY(!failureOf(git.stage({repo.url("a")}, repo.url())));
        QVERIFY(blockingWait(git.diff(repo.url("a"), true, repo.url())).contains("+new\n"));
        // The diff is limited to the one file: the staged change of a must not show up when b is
        // asked for.
        QCOMPARE(blockingWait(git.diff(repo.url("b"), true, repo.url())), QString());

        // The newest commits come first, and the limit of 2 leaves out "one".
        const auto latest = blockingWait(git.log(std::nullopt, repo.url(), 2));
        QCOMPARE(latest.size(), 2);
        QCOMPARE(latest.at(0).sha, three);
        QCOMPARE(latest.at(0).author, QStringLiteral("Bo"));
        QCOMPARE(latest.at(1).subject, QStringLiteral("two"));
        // Only the commits that touched b count, "one" and "two"; the limit of 50 plays no part.
        const auto ofB = blockingWait(git.log(repo.url("b"), repo.url(), 50));
        QCOMPARE(ofB.size(), 2);
        QCOMPARE(ofB.at(0).subject, QStringLiteral("two"));

        const auto lines = blockingWait(git.blame(repo.url("a"), repo.url()));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.at(0).content, QStringLiteral("new")); // the work-tree line, not yet committed

        // Subjects by hash; the all-zero hash of uncommitted lines has none.
        const auto subjects = blockingWait(git.commitSubjects({three, lines.at(0).sha, one}, repo.url()));
        QCOMPARE(subjects, (QHash<QString, QString>{{three, "three"}, {one, "one"}}));
    }

    void applyPatchStagesOneHunk()
    {
        GitService git;
        TempTree tree;
        GitRepo repo(tree.path("repo"));
        repo.write("f", numberedLines(30));
        repo.commitAll("first");
        repo.write("f", numberedLines(30, 2, 28));
        const QByteArray full = blockingWait(git.diffBytes(repo.url("f"), false, repo.url()));
        // The search finds the newline before "@@" and the added 1 moves to the hunk itself. A
        // miss gives -1 + 1 = 0, which the check below catches for either hunk.
        const qsizetype firstHunk = full.indexOf("\n@@") + 1;
        const qsizetype secondHunk = full.indexOf("\n@@", firstHunk) + 1;
        QVERIFY(firstHunk > 0 && secondHunk > firstHunk);
        // Everything before the second hunk is the file header plus the first hunk, a complete
        // patch by itself.
        const QByteArray patch = full.left(secondHunk);

        // The first flag applies the patch to the index, the second applies it in reverse.
        QVERIFY(!failureOf(git.applyPatch(patch, true, false, repo.url())));
        const QString staged = blockingWait(git.diff(std::nullopt, true, repo.url()));
        QVERIFY(staged.contains("+changed 2\n"));
        QVERIFY(!staged.contains("+changed 28\n"));

        // The same patch in reverse takes the hunk out of the index again, so the staged diff ends
        // up empty.
        QVERIFY(!failureOf(git.applyPatch(patch, true, true, repo.url())));
        QCOMPARE(blockingWait(git.diff(std::nullopt, true, repo.url())), QString());

        const auto error = failureOf(git.applyPatch("not a patch\n", false, false, repo.url()));
        QVERIFY(error);
        // The "-" in the command tells git apply to read the patch from standard input, so there
        // is no patch file to name in the message.
        QVERIFY(error->message().startsWith("git apply - failed (exit 128): "));
    }
};

PELK_TEST_CLASS(GitOperationsTest)
#include "GitOperationsTest.moc"
