#include "TestRegistry.h"
#include "TempTree.h"
#include "../../../PelkCore/Git/GitFixture.h"

#include "Views/Git/GitBadge.h"
#include "Models/Git/GitStatusCache.h"
#include "Models/Git/GitStatusSources.h"
#include "Filesystem/FilesystemActor.h"
#include "Git/GitService.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Platform/InotifyHub.h"

#include <QFile>
#include <optional>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace Pelk;
using namespace PelkTest;

namespace {

// Any status listing, whichever form (a poll reads the repository and its changes in one).
const QStringList statusListing = {"--ignored=no", "--untracked-files=normal"};

// No poll within a test unless it asks for one: the intervals are the test's, not the clock's.
constexpr GitStatusTiming noPoll{std::chrono::hours(1), std::chrono::milliseconds(250)};

// Follows a folder for one look (the tracking token is cancelled before any poll).
void followOnce(GitStatusCache &cache, const QUrl &url)
{
    CancellationSource source;
    QCoro::Task<> task = cache.track(url, source.token());
    source.cancel();
    blockingWait(std::move(task));
}

std::optional<QString> badgeOf(const GitStatusCache &cache, const QString &path)
{
    const auto it = cache.statusByPath().find(GitStatusCache::pathKey(FileNameCodec::fileUrl(path)));
    if (it == cache.statusByPath().end())
        return std::nullopt;
    return GitBadge::letter(GitBadge::dominantStatus(*it));
}

// A git whose first call matching `pattern` (a shell case pattern) while control/slow exists
// reads the repository at once but answers 1.5 s later; control/captured tells the read is done.
QString slowGit(FakeGit &fake, const QString &control, const QByteArray &pattern)
{
    const QByteArray script = "#!/bin/sh\n"
                              "case \"$*\" in\n"
                              "$PATTERN)\n"
                              "  if mv \"$CONTROL/slow\" \"$CONTROL/slow.taken\" 2>/dev/null; then\n"
                              "    \"$REAL\" \"$@\" > \"$CONTROL/out\"; code=$?\n"
                              "    : > \"$CONTROL/captured\"\n"
                              "    sleep 1.5; cat \"$CONTROL/out\"; exit $code\n"
                              "  fi;;\n"
                              "esac\n"
                              "exec \"$REAL\" \"$@\"\n";
    return fake.makeScript(QStringLiteral("slowgit"), QByteArray(script)
                                                          .replace("$PATTERN", pattern)
                                                          .replace("$CONTROL", QFile::encodeName(control))
                                                          .replace("$REAL", QFile::encodeName(realGit())));
}

// A repository whose caches run git through a recording wrapper, to count invocations.
struct CountedRepo
{
    explicit CountedRepo(GitStatusTiming timing = noPoll) : sources(service, timing) {}
    TempTree tree;
    GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));
    FakeGit fake{FakeGit::Mode::Wrapper};
    GitService service{fake.program()};
    GitStatusSources sources{GitService::shared()};
    GitStatusCache cache{sources};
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
        QCOMPARE(GitBadge::letter(GitBadge::dominantStatus(entry(S::added, S::modified))), std::optional<QString>("M"));
        QCOMPARE(GitBadge::letter(GitBadge::dominantStatus(entry(S::modified, S::unmodified))), std::optional<QString>("M"));
        QCOMPARE(GitBadge::letter(GitBadge::dominantStatus(entry(S::unmodified, S::unmodified))), std::nullopt);
        const QStringList letters = {"", "M", "A", "D", "R", "C", "?", "!", "U"};
        for (int i = 0; i < letters.size(); ++i) {
            const auto letter = GitBadge::letter(GitFileStatusText::allCases().at(i));
            QCOMPARE(letter.value_or(QString()), letters.at(i));
        }
    }

    // No git runs for a folder outside every repository (a recording git first on PATH sees
    // nothing); a "git init" there, reported by the folder's own watch, shows the repository.
    void outsideARepositoryNoGitRuns()
    {
        TempTree tree;
        const QString plain = tree.makeDir("plain");
        tree.makeFile("plain/a.txt", "a\n");
        FakeGit fake{FakeGit::Mode::Wrapper};
        fake.putFirstOnPath();
        GitService service; // "git", looked up on PATH at each call
        GitStatusSources sources(service, noPoll);
        GitStatusCache cache(sources);
        blockingWait(cache.refresh()); // nothing followed yet: nothing read
        CancellationSource following;
        blockingWait(cache.track(QUrl::fromLocalFile(plain), following.token()));
        QCOMPARE(cache.repo(), std::nullopt);
        QVERIFY(cache.statusByPath().isEmpty());
        QVERIFY(cache.watchedRepoRoot().isEmpty());
        QCOMPARE(cache.lastError(), std::nullopt);
        QCOMPARE(sources.runningCount(), 0);
        blockingWait(cache.refresh());
        QVERIFY(fake.calls().isEmpty());

        // The list's listing is cached and watched; git init there is a change it reports.
        blockingWait(FilesystemActor::shared().list(QUrl::fromLocalFile(plain), false, true));
        blockingWait(InotifyHub::shared().settled());
        GitRepo made(plain); // runs the real git directly, not through PATH
        QVERIFY(fake.calls().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(cache.repo().has_value(), 10000);
        QCOMPARE(cache.repo()->root, QUrl::fromLocalFile(plain));
        QTRY_COMPARE_WITH_TIMEOUT(badgeOf(cache, plain + "/a.txt"), std::optional<QString>("?"), 10000);
        QVERIFY(!fake.calls().isEmpty());
        QCOMPARE(sources.runningCount(), 1);
    }

    void badgesOfARealRepository()
    {
        TempTree tree;
        GitRepo repo(tree.path("repo"));
        repo.write("modified.txt", "base\n");
        repo.makeConflict({"conflict.txt"});

        repo.write("modified.txt", "changed\n");
        repo.write("added.txt", "new\n");
        repo.write("addedThenChanged.txt", "new\n");
        repo.git({"add", "added.txt", "addedThenChanged.txt"});
        repo.write("addedThenChanged.txt", "newer\n");
        repo.write("untracked.txt", "u\n");
        repo.write("folder/inside.txt", "u\n");
        const RawNamedFile odd(repo.path(), "odd\xfe" "name.txt");

        GitStatusSources sources(GitService::shared(), noPoll);
        GitStatusCache cache(sources);
        QSignalSpy repoSpy(&cache, &GitStatusCache::repoChanged);
        QSignalSpy statusSpy(&cache, &GitStatusCache::statusByPathChanged);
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
        // A name that is not UTF-8 is keyed by its bytes, as its row's URL holds them; the
        // look-alike text with U+FFFD names nothing.
        QCOMPARE(badgeOf(cache, odd.path()), std::optional<QString>("?"));
        QCOMPARE(badgeOf(cache, odd.shownPath()), std::nullopt);
        QCOMPARE(cache.statusByPath().size(), 7);

        // Nothing changed: a second refresh announces nothing.
        blockingWait(cache.refresh());
        QCOMPARE(repoSpy.count(), 1);
        QCOMPARE(statusSpy.count(), 1);
    }

    // One source per repository, shared by every list showing a folder inside it; moving to
    // another repository changes source, to a plain folder leaves it; the last user stops it.
    void oneSourcePerRepository()
    {
        TempTree tree;
        GitRepo a(tree.path("a"));
        a.write("sub/x", "x\n");
        a.commitAll("a");
        GitRepo b(tree.path("b"));
        tree.makeDir("plain");
        FakeGit fake{FakeGit::Mode::Wrapper};
        GitService service(fake.program());
        GitStatusSources sources(service, noPoll);

        GitStatusCache first(sources);
        GitStatusCache second(sources);
        followOnce(first, a.url());
        QCOMPARE(first.watchedRepoRoot(), a.url());
        followOnce(second, a.url("sub"));
        QCOMPARE(second.watchedRepoRoot(), a.url());
        QCOMPARE(sources.runningCount(), 1);
        QCOMPARE(fake.countCalls(statusListing), 1); // read once for both lists
        QTRY_VERIFY(second.repo() == first.repo() && first.repo().has_value());

        followOnce(first, a.url("sub"));
        QCOMPARE(first.watchedRepoRoot(), a.url());
        followOnce(first, b.url());
        QCOMPARE(first.watchedRepoRoot(), b.url());
        QCOMPARE(sources.runningCount(), 2);
        followOnce(second, tree.url("plain"));
        QVERIFY(second.watchedRepoRoot().isEmpty());
        QCOMPARE(second.repo(), std::nullopt);
        QVERIFY(second.statusByPath().isEmpty());
        QCOMPARE(sources.runningCount(), 1); // a's source stopped with its last user
    }

    void failedDiscoveryKeepsTheLastState()
    {
        TempTree tree;
        const GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));
        repo.write("a", "2\n");
        GitStatusSources sources(GitService::shared(), noPoll);
        GitStatusCache cache(sources);
        followOnce(cache, repo.url());
        QCOMPARE(badgeOf(cache, repo.filePath("a")), std::optional<QString>("M"));
        const auto repoBefore = cache.repo();

        const QByteArray index = tree.read("repo/.git/index");
        QFile broken(repo.filePath(".git/index"));
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("garbage");
        broken.close();
        blockingWait(cache.refresh());
        QVERIFY(cache.lastError());
        QVERIFY2(cache.lastError()->startsWith("git status --porcelain=v2 -z --branch --show-stash --ignored=no --untracked-files=normal failed (exit 128): "), qPrintable(*cache.lastError()));
        QCOMPARE(cache.repo(), repoBefore);
        QCOMPARE(badgeOf(cache, repo.filePath("a")), std::optional<QString>("M"));

        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write(index);
        broken.close();
        blockingWait(cache.refresh());
        QCOMPARE(cache.lastError(), std::nullopt);
    }

    void burstOfChangesCausesOneRefresh()
    {
        CountedRepo counted;
        const GitRepo &repo = counted.repo;
        FakeGit &fake = counted.fake;
        GitStatusCache &cache = counted.cache;
        CancellationSource following;
        blockingWait(cache.track(repo.url(), following.token()));
        QCOMPARE(fake.countCalls(statusListing), 1);

        fake.clear();
        for (int i = 0; i < 10; ++i)
            repo.write("burst" + QString::number(i), "x\n");
        QTRY_VERIFY_WITH_TIMEOUT(cache.statusByPath().size() == 10, 5000);
        // Reading the status must not itself look like a change under the root: no refresh
        // follows the one the burst caused.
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
        const QString control = tree.makeDir("control");
        // The status listing asked for while control/slow exists reads the repository at once
        // but answers 1.5 s later.
        FakeGit fake;
        const QString program = slowGit(fake, control, "*--porcelain=v*");
        GitService service(program);
        GitStatusSources sources(service, noPoll);
        GitStatusCache cache(sources);
        followOnce(cache, repo.url());
        QCOMPARE(cache.statusByPath().size(), 1);

        tree.makeFile("control/slow", "");
        QCoro::Task<> earlier = cache.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(tree.exists("control/captured"), 10000);
        repo.write("new.txt", "x\n");
        blockingWait(cache.refresh());
        // The newer status comes from this refresh or from the one the change under the root
        // starts, whichever answers first on a busy machine: the test waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(badgeOf(cache, repo.filePath("new.txt")), std::optional<QString>("?"), 10000);

        blockingWait(std::move(earlier));
        QCOMPARE(badgeOf(cache, repo.filePath("new.txt")), std::optional<QString>("?"));
        QCOMPARE(cache.statusByPath().size(), 2);
    }

    // A list, its repository's source and the service it runs git through may all end while a
    // status read is under way (a window closed, a test's rig gone): the read goes on with what
    // it holds of its own, and its result comes back to nobody.
    void endingWhileAStatusReadRunsTouchesNothing()
    {
        TempTree tree;
        const GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));
        repo.write("new.txt", "x\n");
        const QString control = tree.makeDir("control");
        // The top of the work tree, asked for while control/slow exists, is found at once but
        // told 1.5 s later; the status run comes after it.
        FakeGit fake;
        const QString program = slowGit(fake, control, "*--show-toplevel*");
        std::optional<QCoro::Task<>> reading;
        {
            GitService service(program);
            GitStatusSources sources(service, noPoll);
            GitStatusCache cache(sources);
            followOnce(cache, repo.url());
            tree.makeFile("control/slow", "");
            reading.emplace(cache.refresh());
            QTRY_VERIFY_WITH_TIMEOUT(tree.exists("control/captured"), 10000);
        }
        // The read ends (its status run included) after everything it was started by.
        blockingWait(std::move(*reading));
        QVERIFY(tree.exists("control/slow.taken"));
    }

    // The source polls while some list follows a folder in the repository, and stops with the
    // last one: after the tracking is cancelled the next poll finds no user.
    void pollRunsOnlyWhileTracking()
    {
        CountedRepo counted(GitStatusTiming{std::chrono::milliseconds(40), std::chrono::hours(1)});
        const GitRepo &repo = counted.repo;
        FakeGit &fake = counted.fake;
        GitStatusCache &cache = counted.cache;
        CancellationSource source;
        blockingWait(cache.track(repo.url(), source.token()));
        QCOMPARE(fake.countCalls(statusListing), 1); // at once
        repo.write("polled", "x\n");
        QTRY_COMPARE_WITH_TIMEOUT(badgeOf(cache, repo.filePath("polled")), std::optional<QString>("?"), 10000); // by the poll
        QVERIFY(fake.countCalls(statusListing) >= 2);

        source.cancel();
        QTRY_COMPARE_WITH_TIMEOUT(counted.sources.runningCount(), 0, 10000);
        QVERIFY(cache.watchedRepoRoot().isEmpty());
        fake.clear();
        QTest::qWait(400); // ten poll intervals: at most the listing already under way
        QVERIFY(fake.countCalls(statusListing) <= 1);
    }
};

PELK_TEST_CLASS(GitStatusCacheTest)
#include "GitStatusCacheTest.moc"
