// The status poll of a shown repository asks git only when something may have changed (its
// watches on the work tree and .git heard a change, they can't hear everything, or a safety
// interval passed), and a change another program makes still shows by the next poll. git's
// runs are counted through a recording wrapper that the test's git service runs; the changes
// from outside are made with the real git, which the wrapper never sees.
#include "TestRegistry.h"
#include "TempTree.h"
#include "../../Views/Git/DiffTestSupport.h"
#include "../../../PelkCore/Git/GitFixture.h"

#include "Models/Git/GitStatusCache.h"
#include "Models/Git/GitStatusSources.h"
#include "Git/GitService.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Platform/InotifyHub.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace Pelk;
using namespace PelkTest;
using namespace std::chrono_literals;

namespace {

// Any status listing, whichever form.
const QStringList statusListing = {"--ignored=no", "--untracked-files=normal"};

// How long a poll's read may take beyond its interval on a machine three times oversubscribed:
// one status run of a repository of a few files, and the watch's event on its way.
constexpr int readMargin = 15000;

// The repository ShownRepo shows: a few files in a few folders.
void fill(const GitRepo &repo)
{
    repo.write("top.txt", "top\n");
    repo.write("a/b/c/d/e/deep.txt", "deep\n");
    repo.write("docs/notes.txt", "notes\n");
    repo.commitAll("first");
}

// A repository of a few folders, shown through a cache whose git runs are recorded.
struct ShownRepo
{
    explicit ShownRepo(GitStatusTiming timing) : sources(service, timing) { fill(repo); }
    TempTree tree;
    GitRepo repo{tree.path("repo")};
    FakeGit fake{FakeGit::Mode::Wrapper};
    GitService service{fake.program()};
    GitStatusSources sources{GitService::shared()};
    GitStatusCache cache{sources};
    CancellationSource following;

    std::shared_ptr<GitStatusSource> show()
    {
        blockingWait(cache.track(repo.url(), following.token()));
        return sources.acquire(repo.url());
    }
    // The source answers for the repository without git: its watches stand and hear every
    // change, and none was heard since its last read.
    bool vouched() const { return sources.currentRepo(repo.url()).has_value(); }
    std::optional<GitFileEntry> entry(const QString &relative) const
    {
        const auto it = cache.statusByPath().find(GitStatusCache::pathKey(repo.url(relative)));
        return it == cache.statusByPath().end() ? std::nullopt : std::optional<GitFileEntry>(*it);
    }
    int stashCount() const { return cache.repo() ? cache.repo()->stashCount : -1; }
};

struct BudgetGuard
{
    int saved = InotifyHub::shared().watchBudget();
    ~BudgetGuard() { InotifyHub::shared().setWatchBudget(saved); }
};

// How long one read of such a repository takes here and now, through the recording wrapper:
// the longest of three (the first also finds the configuration's guard, as a source's first
// read does).
std::chrono::milliseconds measuredRead()
{
    TempTree tree;
    const GitRepo repo(tree.path("measured"));
    fill(repo);
    FakeGit fake{FakeGit::Mode::Wrapper};
    const GitService service(fake.program());
    std::chrono::milliseconds longest{0};
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer took;
        took.start();
        service.snapshotSync(repo.url());
        longest = std::max(longest, std::chrono::milliseconds(took.elapsed()));
    }
    return longest;
}

} // namespace

class GitStatusPollTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    // With the change's own debounced read switched off, the next poll (at the product's
    // interval of 5 s) reads what another program did anywhere the status looks, and only
    // that poll runs git.
    void changeFromOutsideShowsByTheNextPoll_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("a file deep in the tree") << "deep";
        QTest::newRow("the index, by git add") << "index";
        QTest::newRow("the branch, switched") << "branch";
        QTest::newRow("an older stash dropped") << "stash";
    }
    void changeFromOutsideShowsByTheNextPoll()
    {
        QFETCH(QString, what);
        const GitStatusTiming timing{GitStatusTiming().pollInterval, 1h, 1h};
        QCOMPARE(timing.pollInterval, 5000ms);
        ShownRepo shown(timing);
        const GitRepo &repo = shown.repo;
        std::function<void()> act;
        std::function<bool()> seen;
        if (what == "deep") {
            act = [&] { repo.write("a/b/c/d/e/deep.txt", "changed by another program\n"); };
            seen = [&] { return shown.entry("a/b/c/d/e/deep.txt").has_value(); };
        } else if (what == "index") {
            repo.write("top.txt", "edited\n");
            act = [&] { repo.git({"add", "top.txt"}); };
            seen = [&] { return shown.entry("top.txt") && shown.entry("top.txt")->indexStatus == GitFileStatus::modified; };
        } else if (what == "branch") {
            act = [&] { repo.git({"switch", "-q", "-c", "elsewhere"}); };
            seen = [&] { return shown.cache.repo() && shown.cache.repo()->branch == std::optional<QString>("elsewhere"); };
        } else {
            for (const char *text : {"one\n", "two\n"}) {
                repo.write("top.txt", text);
                repo.git({"stash", "-q"});
            }
            act = [&] { repo.git({"stash", "drop", "-q", "stash@{1}"}); };
            seen = [&] { return shown.stashCount() == 1; };
        }
        std::shared_ptr<GitStatusSource> source = shown.show();
        QVERIFY(QTest::qWaitFor([&] { return shown.vouched(); }, 2 * 5000 + readMargin));
        QVERIFY(!seen());
        shown.fake.clear();
        act();
        QVERIFY(QTest::qWaitFor(seen, 5000 + readMargin));
        QCOMPARE(shown.fake.countCalls(statusListing), 1);
    }

    // What git reads outside the work tree for a status: the user's excludes file (where
    // core.excludesFile points, "~" expanded, or $XDG_CONFIG_HOME/git/ignore), the user's
    // configuration, which may name another; and .git/info/exclude. An edit there hides the
    // untracked file's "?" by the next poll, with one status read.
    void excludesEditedShowByTheNextPoll_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("the user's excludes file") << "default";
        QTest::newRow("core.excludesFile under ~") << "named";
        QTest::newRow("the user's configuration names an excludes file") << "configuration";
        QTest::newRow("the repository's info/exclude") << "info";
    }
    void excludesEditedShowByTheNextPoll()
    {
        QFETCH(QString, where);
        const GitStatusTiming timing{300ms, 1h, 1h};
        TestGitConfig config;
        const QString home = QDir::homePath();
        const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
        QString excludes;
        if (where == "default") {
            excludes = xdg + QStringLiteral("/git/ignore");
        } else if (where == "named") {
            excludes = home + QStringLiteral("/pelk-poll-test/ignore");
            config.set(QStringLiteral("core.excludesFile"), QStringLiteral("~/pelk-poll-test/ignore"));
        } else if (where == "configuration") {
            excludes = home + QStringLiteral("/pelk-poll-test/named");
        }
        const auto cleanUp = qScopeGuard([&] {
            QFile::remove(xdg + QStringLiteral("/git/ignore"));
            QDir(home + QStringLiteral("/pelk-poll-test")).removeRecursively();
        });
        ShownRepo shown(timing);
        if (where == "info")
            excludes = shown.repo.filePath(".git/info/exclude");
        QVERIFY(QDir().mkpath(QFileInfo(excludes).absolutePath()));
        QFile file(excludes);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(where == "configuration" ? "*.log\n" : "# nothing yet\n");
        file.close();
        shown.repo.write("notes.log", "untracked\n");
        std::shared_ptr<GitStatusSource> source = shown.show();
        QVERIFY(QTest::qWaitFor([&] { return shown.vouched(); }, 2 * 300 + readMargin));
        QVERIFY(shown.entry("notes.log").has_value());
        shown.fake.clear();
        // The reads run when the badge goes: a later poll may read again, as the edit's last
        // events may come after the read began.
        std::optional<int> readsThen;
        const QMetaObject::Connection counting = connect(&shown.cache, &GitStatusCache::statusByPathChanged, this, [&] {
            if (!readsThen && !shown.entry("notes.log"))
                readsThen = shown.fake.countCalls(statusListing);
        });
        const auto stopCounting = qScopeGuard([counting] { disconnect(counting); });
        if (where == "configuration") {
            config.set(QStringLiteral("core.excludesFile"), excludes);
        } else {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
            file.write("*.log\n");
            file.close();
        }
        QVERIFY(QTest::qWaitFor([&] { return readsThen.has_value(); }, 300 + readMargin));
        QCOMPARE(*readsThen, 1);
    }

    // An untouched repository runs no git between polls; nor does one whose object store
    // alone changes (git hash-object), which the watches leave out. The safety interval, and
    // watches that can't hear everything (more folders than their share of the budget),
    // bring back the reads.
    void pollAsksGitOnlyWhenDue_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("reads");
        QTest::newRow("untouched") << "untouched" << false;
        QTest::newRow("objects written") << "objects" << false;
        QTest::newRow("safety interval passed") << "safety" << true;
        QTest::newRow("more folders than the watch budget") << "budget" << true;
    }
    void pollAsksGitOnlyWhenDue()
    {
        QFETCH(QString, what);
        QFETCH(bool, reads);
        // The safety interval passes between two polls, yet long enough for a read to end
        // inside it and answer for the repository: three times a read as this machine runs
        // it now.
        const std::chrono::milliseconds safety = what == "safety" ? std::max(100ms, 3 * measuredRead()) : 1h;
        ShownRepo shown(GitStatusTiming{50ms, 250ms, safety});
        BudgetGuard budget;
        InotifyHub &hub = InotifyHub::shared();
        if (what == "budget") // the repositories' half: the root and one folder more
            hub.setWatchBudget(2 * (hub.watchCount(InotifyHub::Share::repositories) + 2));
        std::shared_ptr<GitStatusSource> source = shown.show();
        QSignalSpy polls(source.get(), &GitStatusSource::pollDue);
        if (what == "budget") {
            QVERIFY(QTest::qWaitFor([&] { return polls.count() >= 2; }, readMargin));
            QVERIFY(!shown.vouched());
        } else {
            QVERIFY(QTest::qWaitFor([&] { return shown.vouched(); }, readMargin));
        }
        const int watches = hub.watchCount(InotifyHub::Share::repositories);
        shown.fake.clear();
        polls.clear();
        if (what == "objects") {
            // Twenty new objects, most in folders of the store that were not there before.
            const auto storeFolders = [&] { return QDir(shown.repo.filePath(".git/objects")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
            const qsizetype before = storeFolders();
            QStringList blobs{"hash-object", "-w", "--"};
            for (int i = 0; i < 20; ++i)
                blobs << shown.tree.makeFile(QStringLiteral("outside/blob%1").arg(i), QByteArray::number(i) + "\n");
            shown.repo.git(blobs);
            QVERIFY(storeFolders() > before + 5);
        }
        if (reads) {
            // Two reads begun after the count was cleared: a read under way then holds back
            // the polls until it ends, however long git takes on a busy machine.
            const auto twoReads = [&] { return shown.fake.countCalls(statusListing) >= 2; };
            const int within = (what == "safety" ? int(4 * safety.count()) : 0) + readMargin;
            QVERIFY2(QTest::qWaitFor(twoReads, within),
                     qPrintable(QString::number(shown.fake.countCalls(statusListing))));
        } else {
            QVERIFY(QTest::qWaitFor([&] { return polls.count() >= 12; }, readMargin));
            QCOMPARE(shown.fake.countCalls(statusListing), 0);
        }
        QCOMPARE(hub.watchCount(InotifyHub::Share::repositories), watches);
    }

    // A repository removed or moved away and made again at its path (cloned afresh, copied
    // back) is followed: its source reads the new one and hears its changes, deep ones
    // included, with no poll to bring them.
    void aRepositoryMadeAgainIsFollowed_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("moved away, cloned again") << "clone";
        QTest::newRow("removed, copied back") << "copy";
    }
    void aRepositoryMadeAgainIsFollowed()
    {
        QFETCH(QString, how);
        ShownRepo shown(GitStatusTiming{1h, 250ms, 1h});
        std::shared_ptr<GitStatusSource> source = shown.show();
        QVERIFY(QTest::qWaitFor([&] { return shown.vouched(); }, readMargin));
        const GitRepo &repo = shown.repo;
        const QString aside = shown.tree.path("aside");
        if (how == "clone") {
            QVERIFY(QDir().rename(repo.path(), aside));
            QCOMPARE(runTool(realGit(), {"clone", "-q", aside, repo.path()}), 0);
        } else {
            QCOMPARE(runTool(QStringLiteral("/bin/cp"), {"-a", repo.path(), aside}), 0);
            QVERIFY(QDir(repo.path()).removeRecursively());
            QCOMPARE(runTool(QStringLiteral("/bin/cp"), {"-a", aside, repo.path()}), 0);
        }
        const auto has = [&](const QString &relative) {
            return source->statusByPath().contains(GitStatusCache::pathKey(repo.url(relative)));
        };
        repo.write("made-again.txt", "untracked\n");
        QVERIFY(QTest::qWaitFor([&] { return has("made-again.txt"); }, readMargin));
        QVERIFY(QTest::qWaitFor([&] { return shown.vouched(); }, readMargin));
        repo.write("a/b/c/d/e/deep.txt", "changed in the new copy\n");
        QVERIFY(QTest::qWaitFor([&] { return has("a/b/c/d/e/deep.txt"); }, readMargin));
        QVERIFY(source->repo().has_value());
    }

    // A repository's folder made again as a plain folder inside another work tree is no
    // repository of its own: its source finds it gone, rather than taking on the outer one.
    void madeAgainAsAPlainFolderItIsGone()
    {
        TempTree tree;
        const GitRepo outer = GitRepo::withFirstCommit(tree.path("outer"));
        const GitRepo inner = GitRepo::withFirstCommit(tree.path("outer/inner"));
        FakeGit fake{FakeGit::Mode::Wrapper};
        GitService service(fake.program());
        GitStatusSources sources(service, GitStatusTiming{1h, 250ms, 1h});
        GitStatusCache cache(sources);
        CancellationSource following;
        blockingWait(cache.track(inner.url(), following.token()));
        const std::shared_ptr<GitStatusSource> source = sources.acquire(inner.url());
        QVERIFY(source->repo().has_value());
        QVERIFY(QDir(inner.path()).removeRecursively());
        QVERIFY(QDir().mkdir(inner.path()));
        QVERIFY(QTest::qWaitFor([&] { return source->isLoaded() && !source->repo(); }, readMargin));
    }

    // A read that failed (git out of time on a busy machine, say) is asked again by the next
    // poll, though the watches heard nothing.
    void aFailedReadIsAskedAgain()
    {
        TempTree control;
        FakeGit fake;
        const QByteArray script = "#!/bin/sh\n"
                                  "case \"$*\" in *--porcelain=v2*)\n"
                                  "  if [ -e '$CONTROL/fail' ]; then echo 'fatal: no status now' >&2; exit 128; fi;;\n"
                                  "esac\n"
                                  "exec '$REAL' \"$@\"\n";
        const QString program = fake.makeScript(QStringLiteral("failinggit"), QByteArray(script)
                                                                                 .replace("$CONTROL", QFile::encodeName(control.root()))
                                                                                 .replace("$REAL", QFile::encodeName(realGit())));
        TempTree tree;
        const GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));
        GitService service(program);
        GitStatusSources sources(service, GitStatusTiming{50ms, 1h, 1h});
        GitStatusCache cache(sources);
        CancellationSource following;
        blockingWait(cache.track(repo.url(), following.token()));
        QVERIFY(QTest::qWaitFor([&] { return sources.currentRepo(repo.url()).has_value(); }, readMargin));
        control.makeFile("fail");
        blockingWait(cache.refresh());
        QVERIFY(cache.lastError().has_value());
        QVERIFY(!sources.currentRepo(repo.url()));
        QVERIFY(QFile::remove(control.path("fail")));
        QVERIFY(QTest::qWaitFor([&] { return !cache.lastError().has_value(); }, readMargin));
    }
};

PELK_TEST_CLASS(GitStatusPollTest)
#include "GitStatusPollTest.moc"
