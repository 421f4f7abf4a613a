/*
 * Drives a GitStatusCache over repositories made in temporary folders and checks what it publishes
 * after each refresh: the repository, the status map, the watched root and the last error. A test
 * usually follows a folder through followOnce, which leaves no poll running, then changes files
 * and either calls refresh() or waits for the watcher to do it. Where the number of git runs
 * matters, the cache works through a recording wrapper, whose log is cleared just before the part
 * to be counted.
 */
#include "TestRegistry.h"
#include "TempTree.h"
#include "../../../PelkCore/Git/GitFixture.h"

#include "Views/Git/GitBadge.h"
#include "Views/Git/GitStatusCache.h"
#include "Git/GitService.h"
#include "Platform/BlockingWait.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace Pelk;
using namespace PelkTest;

namespace {

// The counting tests look for this argument list. If the cache's status run gets other arguments,
// change it here too: an expected count of 0 would otherwise hold for the wrong reason.
const QStringList statusListing = {"status", "--ignore-submodules=dirty", "--porcelain=v1", "-z", "--ignored=no"};

// Follows a folder for one refresh only: the token is cancelled before the first poll.
void followOnce(GitStatusCache &cache, const QUrl &url)
{
    CancellationSource source;
    QCoro::Task<> task = cache.track(url, source.token());
    // Cancelled only after track() was called with a live token: the first refresh still
    // completes, and the wait below ends instead of lasting as long as the polling.
    source.cancel();
    blockingWait(std::move(task));
}

// Looks the path up by the cache's own key. The result is nullopt both for a path that is not in
// the map and for an entry whose status has no letter.
std::optional<QString> badgeOf(const GitStatusCache &cache, const QString &path)
{
    const auto it = cache.statusByPath().find(GitStatusCache::pathKey(QUrl::fromLocalFile(path)));
    if (it == cache.statusByPath().end())
        return std::nullopt;
    return GitBadge::letter(GitBadge::dominantStatus(*it));
}

// A repository whose cache runs git through a recording wrapper, to count invocations.
struct CountedRepo
{
    TempTree tree;
    GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));
    // The order of these members matters: the service is built from the wrapper's program and the
    // cache from the service, and destruction in reverse order ends the cache before what it uses.
    FakeGit fake{FakeGit::Mode::Wrapper};
    GitService service{fake.program()};
    GitStatusCache cache{service};
};

} // namespace

class GitStatusCacheTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    void badgeLetters()
    {
        const auto entry = [](GitFileStatus index, GitFileStatus work) { return GitFileEntry{QUrl(), index, work}; };
        using S = GitFileStatus;
        // A change in the work tree outranks the one in the index: added, then modified since,
        // gives M and not A. With the work tree unmodified, the index's status supplies the
        // letter.
        QCOMPARE(GitBadge::letter(GitBadge::dominantStatus(entry(S::added, S::modified))), std::optional<QString>("M"));
        QCOMPARE(GitBadge::letter(GitBadge::dominantStatus(entry(S::modified, S::unmodified))), std::optional<QString>("M"));
        QCOMPARE(GitBadge::letter(GitBadge::dominantStatus(entry(S::unmodified, S::unmodified))), std::nullopt);
        // In the order of allCases(), so a status inserted there needs its letter at the same
        // position here. The first status has no letter, which value_or turns into the empty
        // string.
        const QStringList letters = {"", "M", "A", "D", "R", "C", "?", "!", "U"};
        for (int i = 0; i < letters.size(); ++i) {
            const auto letter = GitBadge::letter(GitFileStatusText::allCases().at(i));
            QCOMPARE(letter.value_or(QString()), letters.at(i));
        }
    }

    void outsideARepository()
    {
        TempTree tree;
        GitStatusCache cache;
        blockingWait(cache.refresh()); // nothing followed yet: nothing read
        followOnce(cache, tree.url());
        QCOMPARE(cache.repo(), std::nullopt);
        QVERIFY(cache.statusByPath().isEmpty());
        QVERIFY(cache.watchedRepoRoot().isEmpty());
        // Finding no repository is an answer, not a failure, so no error is reported.
        QCOMPARE(cache.lastError(), std::nullopt);
    }

    void badgesOfARealRepository()
    {
        TempTree tree;
        GitRepo repo(tree.path("repo"));
        // Written before makeConflict() so that it is tracked by the time it changes below; an
        // untracked file would get "?" instead of "M".
        repo.write("modified.txt", "base\n");
        repo.makeConflict({"conflict.txt"});

        repo.write("modified.txt", "changed\n");
        repo.write("added.txt", "new\n");
        repo.write("addedThenChanged.txt", "new\n");
        repo.git({"add", "added.txt", "addedThenChanged.txt"});
        repo.write("addedThenChanged.txt", "newer\n");
        repo.write("untracked.txt", "u\n");
        repo.write("folder/inside.txt", "u\n");
        // The byte 0xfe never occurs in valid UTF-8, so this name has no exact QString form; its
        // badge is looked up below by the path as shown.
        const RawNamedFile odd(repo.path(), "odd\xfe" "name.txt");

        GitStatusCache cache;
        QSignalSpy repoSpy(&cache, &GitStatusCache::repoChanged);
        QSignalSpy statusSpy(&cache, &GitStatusCache::statusByPathChanged);
        // Following a subfolder finds the repository above it, and the listing covers that whole
        // repository: the files beside the folder get badges too.
        followOnce(cache, repo.url("folder"));
        QCOMPARE(repoSpy.count(), 1);
        QCOMPARE(statusSpy.count(), 1);
        QVERIFY(cache.repo());
        QCOMPARE(cache.repo()->root, repo.url());
        QVERIFY(cache.repo()->isDirty);
        QCOMPARE(cache.watchedRepoRoot(), repo.url());

        QCOMPARE(badgeOf(cache, repo.filePath("modified.txt")), std::optional<QString>("M"));
        QCOMPARE(badgeOf(cache, repo.filePath("added.txt")), std::optional<QString>("A"));
        QCOMPARE(badgeOf(cache, repo.filePath("addedThenChanged.txt")), std::optional<QString>("M"));
        QCOMPARE(badgeOf(cache, repo.filePath("untracked.txt")), std::optional<QString>("?"));
        QCOMPARE(badgeOf(cache, repo.filePath("folder")), std::optional<QString>("?"));
        QCOMPARE(badgeOf(cache, repo.filePath("conflict.txt")), std::optional<QString>("U"));
        QCOMPARE(badgeOf(cache, odd.shownPath()), std::optional<QString>("?"));
        // Six files and one folder: git lists a wholly untracked folder as a single entry, so
        // inside.txt has none of its own.
        QCOMPARE(cache.statusByPath().size(), 7);

        // Nothing changed: a second refresh announces nothing.
        blockingWait(cache.refresh());
        QCOMPARE(repoSpy.count(), 1);
        QCOMPARE(statusSpy.count(), 1);
    }

    void watcherFollowsTheRepository()
    {
        TempTree tree;
        GitRepo a(tree.path("a"));
        a.write("sub/x", "x\n");
        a.commitAll("a");
        GitRepo b(tree.path("b"));
        tree.makeDir("plain");

        GitStatusCache cache;
        followOnce(cache, a.url());
        QCOMPARE(cache.watchedRepoRoot(), a.url());
        // Another folder of the same repository keeps the root; only a folder of another
        // repository moves it, and one outside any repository clears it with the rest of the
        // state.
        followOnce(cache, a.url("sub"));
        QCOMPARE(cache.watchedRepoRoot(), a.url());
        followOnce(cache, b.url());
        QCOMPARE(cache.watchedRepoRoot(), b.url());
        followOnce(cache, tree.url("plain"));
        QVERIFY(cache.watchedRepoRoot().isEmpty());
        QCOMPARE(cache.repo(), std::nullopt);
        QVERIFY(cache.statusByPath().isEmpty());
    }

    void failedDiscoveryKeepsTheLastState()
    {
        TempTree tree;
        const GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));
        repo.write("a", "2\n");
        GitStatusCache cache;
        followOnce(cache, repo.url());
        QCOMPARE(badgeOf(cache, repo.filePath("a")), std::optional<QString>("M"));
        const auto repoBefore = cache.repo();

        // The exact bytes are kept so that the index can be put back below and the recovery
        // checked.
        const QByteArray index = tree.read("repo/.git/index");
        QFile broken(repo.filePath(".git/index"));
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("garbage");
        broken.close();
        blockingWait(cache.refresh());
        QVERIFY(cache.lastError());
        QVERIFY2(cache.lastError()->startsWith("git status --porcelain failed (exit 128): "), qPrintable(*cache.lastError()));
        // Unlike a folder without a repository, a git run that fails says nothing about the files,
        // so the last known repository and badges stay beside the error.
        QCOMPARE(cache.repo(), repoBefore);
        QCOMPARE(badgeOf(cache, repo.filePath("a")), std::optional<QString>("M"));

        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write(index);
        broken.close();
        blockingWait(cache.refresh());
        // The next refresh that succeeds clears the error.
        QCOMPARE(cache.lastError(), std::nullopt);
    }

    void burstOfChangesCausesOneRefresh()
    {
        CountedRepo counted;
        const GitRepo &repo = counted.repo;
        FakeGit &fake = counted.fake;
        GitStatusCache &cache = counted.cache;
        followOnce(cache, repo.url());
        QCOMPARE(fake.countCalls(statusListing), 1);
        // Polling reads only: it must not itself look like a change under the root.
        QTest::qWait(800);
        QCOMPARE(fake.countCalls(statusListing), 1);

        fake.clear();
        for (int i = 0; i < 10; ++i) {
            // Ten changes about 8 ms apart, some 80 ms in all. msleep runs no event loop, so
            // anything the cache handles on this thread waits until the loop is over.
            repo.write("burst" + QString::number(i), "x\n");
            QThread::msleep(8);
        }
        QTRY_VERIFY_WITH_TIMEOUT(cache.statusByPath().size() == 10, 5000);
        // All ten files are listed by now; the extra second gives a surplus refresh time to show
        // up in the count.
        QTest::qWait(1000);
        QCOMPARE(fake.countCalls(statusListing), 1);
    }

    // Refreshes overlap (a poll, a change under the root, a new folder): one that read the
    // repository earlier but answers later must not put its older listing back.
    void slowerEarlierRefreshLeavesTheNewerStatus()
    {
        TempTree tree;
        const GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));
        repo.write("old.txt", "x\n");
        // Beside the repository, not inside it: the files the script makes here would otherwise be
        // listed as untracked and spoil the counts of entries.
        const QString control = tree.makeDir("control");
        // The status listing asked for while control/slow exists reads the repository at once
        // but answers 1.5 s later.
        const QByteArray script = "#!/bin/sh\n"
                                  "case \"$*\" in\n"
                                  "*--porcelain=v1*)\n"
                                  "  if mv \"$CONTROL/slow\" \"$CONTROL/slow.taken\" 2>/dev/null; then\n"
                                  "    \"$REAL\" \"$@\" > \"$CONTROL/out\"; code=$?\n"
                                  "    : > \"$CONTROL/captured\"\n"
                                  "    sleep 1.5; cat \"$CONTROL/out\"; exit $code\n"
                                  "  fi;;\n"
                                  "esac\n"
                                  "exec \"$REAL\" \"$@\"\n";
        FakeGit fake;
        // The script's mv succeeds for one listing only, so the first to find the file "slow" is
        // delayed and a later one goes straight to git. "captured" appears once the delayed
        // listing is complete.
        const QString program = fake.makeScript(QStringLiteral("slowgit"), QByteArray(script)
                                                .replace("$CONTROL", QFile::encodeName(control))
                                                .replace("$REAL", QFile::encodeName(realGit())));
        GitService service(program);
        GitStatusCache cache(service);
        followOnce(cache, repo.url());
        QCOMPARE(cache.statusByPath().size(), 1);

        tree.makeFile("control/slow", "");
        QCoro::Task<> earlier = cache.refresh();
        // Without this wait new.txt could be written before the slow listing is taken, which would
        // then contain it and prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(tree.exists("control/captured"), 10000);
        repo.write("new.txt", "x\n");
        blockingWait(cache.refresh());
        QCOMPARE(badgeOf(cache, repo.filePath("new.txt")), std::optional<QString>("?"));

        blockingWait(std::move(earlier));
        QCOMPARE(badgeOf(cache, repo.filePath("new.txt")), std::optional<QString>("?"));
        // The late answer holds old.txt alone; had it replaced the newer listing, the size would
        // be 1 and new.txt would have lost its badge.
        QCOMPARE(cache.statusByPath().size(), 2);
    }

    void pollRunsOnlyWhileTracking()
    {
        CountedRepo counted;
        const GitRepo &repo = counted.repo;
        FakeGit &fake = counted.fake;
        GitStatusCache &cache = counted.cache;
        CancellationSource source;
        // Held without waiting for it: while the token is live the task goes on polling, which
        // followOnce would prevent.
        QCoro::Task<> tracking = cache.track(repo.url(), source.token());
        QTRY_COMPARE_WITH_TIMEOUT(fake.countCalls(statusListing), 1, 10000); // at once
        QTRY_COMPARE_WITH_TIMEOUT(fake.countCalls(statusListing), 2, 15000); // then the poll

        source.cancel();
        fake.clear();
        // A count of 0 shows that polling stopped only if this wait is longer than the poll
        // interval; if the interval grows, this must grow with it.
        QTest::qWait(5600);
        QCOMPARE(fake.countCalls(statusListing), 0);

        // The watcher outlives tracking: a change still refreshes the last folder.
        repo.write("late", "x\n");
        QTRY_VERIFY_WITH_TIMEOUT(badgeOf(cache, repo.filePath("late")) == std::optional<QString>("?"), 5000);
        QCOMPARE(fake.countCalls(statusListing), 1);
    }
};

PELK_TEST_CLASS(GitStatusCacheTest)
#include "GitStatusCacheTest.moc"
