#include "TestRegistry.h"
#include "DiscoveryFixture.h"
#include "TempTree.h"

#include "Git/Discovery/RepoFolderURL.h"
#include "Platform/BlockingWait.h"
#include "Platform/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;
using namespace std::chrono_literals;

namespace {

const QStringList topLevelProbe = {QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")};

// A git that notes each call in "calls" and waits in each repository (named by its folder)
// until the test opens that repository's gate, then runs the real git.
QString gatedGit(TempTree &gate)
{
    const QByteArray folder = QFile::encodeName(gate.root());
    const QString script = gate.makeFile(QStringLiteral("git"),
        "#!/bin/sh\n"
        "name=$(basename \"$PWD\")\n"
        "echo \"$*\" >> '" + folder + "/calls'\n"
        "touch '" + folder + "/waiting-'\"$name\"\n"
        "while [ ! -e '" + folder + "/open-'\"$name\" ]; do sleep 0.02; done\n"
        "exec '" + QFile::encodeName(realGit()) + "' \"$@\"\n");
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return script;
}

// A repository whose configuration names a program (a clean filter) that leaves a marker
// when anything runs it, with every tracked file's stat data stale so that git would filter.
QString markerRepository(TempTree &tree, const QString &relative)
{
    const QString marker = tree.path(QStringLiteral("marker"));
    const QString program = tree.makeFile(QStringLiteral("run-me.sh"), "#!/bin/sh\nid > '" + QFile::encodeName(marker) + "'\ncat\n");
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const GitRepo repo = GitRepo::withFirstCommit(tree.path(relative));
    repo.git({QStringLiteral("config"), QStringLiteral("filter.x.clean"), program});
    repo.write(QStringLiteral(".gitattributes"), "* filter=x\n");
    repo.write(QStringLiteral("a"), "1\n"); // the same content, new stat data
    return marker;
}

int topLevelProbes(const TempTree &gate)
{
    return int(readFile(gate.path("calls")).count("rev-parse --show-toplevel"));
}

} // namespace

class RepoDiscoveryScanTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    // The walk's repositories with their status, the manual ones added, the hidden left out,
    // sorted by name; the cache holds the list.
    void fullScan()
    {
        DiscoveryRig rig({"code"});
        const GitRepo app = GitRepo::withFirstCommit(rig.tree.path("code/app"));
        app.write("new.txt", "dirty\n");
        GitRepo::withFirstCommit(rig.tree.path("code/Lib"));
        GitRepo::withFirstCommit(rig.tree.path("code/node_modules/dep"));
        GitRepo::withFirstCommit(rig.tree.path("code/gone"));
        GitRepo::withFirstCommit(rig.tree.path("other/pinned"));
        QVERIFY(blockingWait(rig.discovery->addManualRepo(rig.folder("other/pinned"))));
        rig.discovery->hideRepo(rig.folder("code/gone"));

        QSignalSpy scanning(rig.discovery.get(), &RepoDiscovery::isScanningChanged);
        blockingWait(rig.discovery->refresh(true));
        QCOMPARE(scanning.count(), 2);
        QCOMPARE(rig.listed(), (QStringList{"code/app", "code/Lib", "other/pinned"}));
        const DiscoveredRepo *row = rig.row("code/app");
        QCOMPARE(row->branch, std::optional<QString>("main"));
        QVERIFY(row->isDirty);
        QVERIFY(!row->isManual);
        QCOMPARE(row->lastStatusUpdate, std::optional<QDateTime>(rig.clock->now()));
        QVERIFY(rig.row("other/pinned")->isManual);
        rig.flush();
        QCOMPARE(QJsonDocument::fromJson(readFile(rig.files().cache)).array().size(), 3);
    }

    // A second refresh cancels the first, which publishes nothing; the flag stays up until
    // the last scan a user asked for has ended.
    void aNewerScanSupersedesTheOlder()
    {
        TempTree gate;
        GitService gated(gatedGit(gate));
        DiscoveryRig rig({"code"}, 3, &gated);
        GitRepo::withFirstCommit(rig.tree.path("code/r"));
        QSignalSpy published(rig.discovery.get(), &RepoDiscovery::reposChanged);
        QSignalSpy scanning(rig.discovery.get(), &RepoDiscovery::isScanningChanged);

        QCoro::Task<> first = rig.discovery->refresh(true);
        QTRY_VERIFY(QFile::exists(gate.path("waiting-r"))); // the first reads r's status
        GitRepo::withFirstCommit(rig.tree.path("code/r2"));
        QCoro::Task<> second = rig.discovery->refresh(true);
        QTRY_VERIFY(QFile::exists(gate.path("waiting-r2"))); // the second reads r2's first

        gate.makeFile("open-r");
        blockingWait(std::move(first));
        QCOMPARE(published.count(), 0);
        QVERIFY(rig.discovery->isScanning());

        gate.makeFile("open-r2");
        blockingWait(std::move(second));
        QCOMPARE(published.count(), 1);
        QCOMPARE(rig.listed(), (QStringList{"code/r", "code/r2"}));
        QVERIFY(!rig.discovery->isScanning());
        QCOMPARE(scanning.count(), 2);
    }

    // The discovery and the git service it was given may both end while a scan waits for a
    // status (a window's rig torn down, a quit): the scan ends at its next step on what it
    // holds of its own, touching neither, and publishes and writes nothing.
    void endingWhileAScanReadsTouchesNothing()
    {
        TempTree gate;
        auto gated = std::make_unique<GitService>(gatedGit(gate));
        DiscoveryRig rig({"code"}, 3, gated.get());
        GitRepo::withFirstCommit(rig.tree.path("code/r"));
        GitRepo::withFirstCommit(rig.tree.path("code/s"));
        const QString cache = rig.files().cache;
        QCoro::Task<> scan = rig.discovery->refresh(true);
        QTRY_VERIFY(QFile::exists(gate.path("waiting-r")) || QFile::exists(gate.path("waiting-s")));
        rig.discovery.reset();
        gated.reset();
        gate.makeFile("open-r");
        gate.makeFile("open-s");
        blockingWait(std::move(scan));
        QVERIFY(!QFile::exists(cache));
        QCOMPARE(topLevelProbes(gate), 1); // the scan read no second status
    }

    // The periods of the two timers from the stored values ("Off" stores 0 for the rescan).
    void timers_data()
    {
        QTest::addColumn<QJsonValue>("rescan");
        QTest::addColumn<QJsonValue>("status");
        QTest::addColumn<QList<int>>("periods"); // seconds, rescan first
        const QJsonValue absent(QJsonValue::Undefined);
        QTest::newRow("absent") << absent << absent << QList<int>{1800, 60};
        QTest::newRow("rescan off") << QJsonValue(0) << absent << QList<int>{60};
        QTest::newRow("rescan negative") << QJsonValue(-1) << absent << QList<int>{60};
        QTest::newRow("five minutes") << QJsonValue(300) << absent << QList<int>{300, 60};
        QTest::newRow("status 0 is the default") << absent << QJsonValue(0) << QList<int>{1800, 60};
        QTest::newRow("status negative") << absent << QJsonValue(-1) << QList<int>{1800};
        QTest::newRow("both off") << QJsonValue(0) << QJsonValue(-1) << QList<int>{};
    }
    void timers()
    {
        QFETCH(QJsonValue, rescan);
        QFETCH(QJsonValue, status);
        QFETCH(QList<int>, periods);
        DiscoveryRig rig;
        if (!rescan.isUndefined())
            setDiscoveryPreference("repoDiscoveryAutoRefreshInterval", rescan);
        if (!status.isUndefined())
            setDiscoveryPreference("repoDiscoveryStatusRefreshInterval", status);
        rig.restart();
        QList<std::chrono::milliseconds> expected;
        for (int seconds : periods)
            expected << std::chrono::seconds(seconds);
        QCOMPARE(rig.clock->repeatingPeriods(), expected);
    }

    // Only a change of a period restarts the timers: other preferences written meanwhile do
    // not keep the rescan from firing on time.
    void onlyPeriodChangesRestartTheTimers()
    {
        DiscoveryRig rig;
        QSignalSpy scans(rig.discovery.get(), &RepoDiscovery::scanStarted);
        const int made = rig.clock->timersMade();
        rig.clock->advance(600s);
        UserDefaults::standard().setBool("showHidden", !UserDefaults::standard().boolValue("showHidden"));
        rig.clock->advance(600s);
        setDiscoveryPreference("repoDiscoveryDepth", 5); // watches, not timers
        rig.clock->advance(599s);
        QCOMPARE(scans.count(), 0);
        rig.clock->advance(1s);
        QCOMPARE(scans.count(), 1);
        QCOMPARE(rig.clock->timersMade(), made);

        setDiscoveryPreference("repoDiscoveryStatusRefreshInterval", 30);
        QCOMPARE(rig.clock->repeatingPeriods(), (QList<std::chrono::milliseconds>{1800s, 30s}));
        rig.clock->advance(1799s);
        QCOMPARE(scans.count(), 1); // restarted with the status timer
        rig.clock->advance(1s);
        QCOMPARE(scans.count(), 2);
        UserDefaults::standard().remove("showHidden");
    }

    // A repository costs one status run (and one to find its top), with the guard's own look
    // at the configuration kept from one round to the next; a repository git refuses shows
    // git's sentence instead of a clean status and is asked once, not every round.
    void costOfReadsAndRefusedRepositories()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to give a repository to another owner");
        FakeGit fake(FakeGit::Mode::Wrapper);
        GitService recorded(fake.program());
        DiscoveryRig rig({"code"}, 3, &recorded);
        GitRepo::withFirstCommit(rig.tree.path("code/a"));
        GitRepo::withFirstCommit(rig.tree.path("code/b"));
        GitRepo::withFirstCommit(rig.tree.path("code/theirs"));
        QCOMPARE(runTool(QStringLiteral("/bin/chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), rig.tree.path("code/theirs")}), 0);
        fake.clear();

        blockingWait(rig.discovery->refresh(false));
        QCOMPARE(rig.listed(), (QStringList{"code/a", "code/b", "code/theirs"}));
        const QStringList statusRun{QStringLiteral("--ignored=no"), QStringLiteral("--untracked-files=normal")};
        QCOMPARE(fake.countCalls(statusRun), 2);
        QCOMPARE(fake.calls().size(), 3 + 3 + 1); // top, guard, status each; the refused one: top
        const DiscoveredRepo *theirs = rig.row("code/theirs");
        QVERIFY(theirs->statusError);
        QVERIFY2(theirs->statusError->contains(QLatin1String("dubious ownership")), qPrintable(*theirs->statusError));
        QVERIFY(!theirs->branch);
        QCOMPARE(rig.row("code/a")->branch, std::optional<QString>(QStringLiteral("main")));
        QVERIFY(!rig.row("code/a")->statusError);

        // The next round reads the two again, the guard kept; the refused one is not asked.
        fake.clear();
        rig.clock->advance(60s);
        QTRY_COMPARE(fake.countCalls(statusRun), 2);
        QTRY_COMPARE(rig.row("code/b")->lastStatusUpdate, std::optional<QDateTime>(rig.clock->now()));
        QCOMPARE(fake.calls().size(), 2 + 2);
        for (const FakeGit::Call &call : fake.calls())
            QVERIFY(!call.cwd.contains(QLatin1String("theirs")));

        // The refusal is kept in the list's file and shown at the next start.
        rig.flush();
        rig.restart(&recorded);
        QVERIFY(rig.row("code/theirs")->statusError);
    }

    // Each status firing reads every listed repository again; a repository git can no longer
    // read keeps its row, with no status.
    void statusTimer()
    {
        DiscoveryRig rig({"code"});
        const GitRepo app = GitRepo::withFirstCommit(rig.tree.path("code/app"));
        GitRepo::withFirstCommit(rig.tree.path("code/lib"));
        blockingWait(rig.discovery->refresh(false));
        QVERIFY(!rig.row("code/app")->isDirty);

        app.write("a", "changed\n");
        app.git({"stash", "-q"});
        app.write("a", "changed again\n");
        QVERIFY(QDir(rig.tree.path("code/lib/.git")).removeRecursively());
        rig.clock->advance(60s);
        QTRY_COMPARE(rig.row("code/lib")->lastStatusUpdate, std::optional<QDateTime>(rig.clock->now()));
        QTRY_COMPARE(rig.row("code/app")->lastStatusUpdate, std::optional<QDateTime>(rig.clock->now()));
        QVERIFY(rig.row("code/app")->isDirty);
        QCOMPARE(rig.row("code/app")->stashCount, 1);
        QCOMPARE(rig.listed(), (QStringList{"code/app", "code/lib"}));
        QCOMPARE(rig.row("code/lib")->branch, std::nullopt);
    }

    // A status round still reading when the timer fires again is left to finish alone (git
    // slower than the period would otherwise pile rounds up); the next firing reads again.
    void aSlowStatusRoundIsNotDoubled()
    {
        TempTree gate;
        GitService gated(gatedGit(gate));
        DiscoveryRig rig({"code"}, 3, &gated);
        GitRepo::withFirstCommit(rig.tree.path("code/r"));
        gate.makeFile("open-r");
        blockingWait(rig.discovery->refresh(false));
        QVERIFY(QFile::remove(gate.path("open-r")));
        QVERIFY(QFile::remove(gate.path("waiting-r")));
        const int probes = topLevelProbes(gate);

        rig.clock->advance(60s);
        QTRY_VERIFY(QFile::exists(gate.path("waiting-r")));
        rig.clock->advance(60s);
        gate.makeFile("open-r");
        QTRY_COMPARE(rig.row("code/r")->lastStatusUpdate, std::optional<QDateTime>(rig.clock->now()));
        blockingWait(rig.discovery->refreshStatus(rig.folder("code/r")));
        QCOMPARE(topLevelProbes(gate), probes + 2); // the first round and the explicit read

        rig.clock->advance(60s);
        QTRY_COMPARE(rig.row("code/r")->lastStatusUpdate, std::optional<QDateTime>(rig.clock->now()));
        QCOMPARE(topLevelProbes(gate), probes + 3);
    }

    // Bursts of changes 300 ms apart for 2 s lead to one full scan, 500 ms after the last.
    void changesAreDebounced()
    {
        DiscoveryRig rig({"code"});
        rig.tree.makeDir("code");
        blockingWait(rig.discovery->refresh(false)); // the watches follow this walk
        QSignalSpy scans(rig.discovery.get(), &RepoDiscovery::scanStarted);
        for (int burst = 0; burst < 7; ++burst) {
            if (burst > 0)
                rig.clock->advance(300ms);
            rig.tree.makeDir(QStringLiteral("code/new%1").arg(burst));
            QTRY_COMPARE(rig.clock->onceDue(), rig.clock->elapsed() + 500ms);
        }
        QCOMPARE(scans.count(), 0);
        rig.clock->advance(499ms);
        QCOMPARE(scans.count(), 0);
        rig.clock->advance(1ms);
        QCOMPARE(scans.count(), 1);
    }

    // A repository made under a root shows after one scan: the folder made, its ".git" made.
    void aNewRepositoryShowsAfterOneScan()
    {
        DiscoveryRig rig({"code"});
        GitRepo::withFirstCommit(rig.tree.path("code/old"));
        blockingWait(rig.discovery->refresh(false));
        QSignalSpy scans(rig.discovery.get(), &RepoDiscovery::scanStarted);
        GitRepo fresh(rig.tree.path("code/fresh"));
        QTRY_VERIFY(rig.clock->onceDue().count() >= 0);
        rig.clock->advance(RepoDiscovery::debounceDelay);
        QTRY_COMPARE(rig.listed(), (QStringList{"code/fresh", "code/old"}));
        QCOMPARE(scans.count(), 1);

        // In a folder the walk has tested, "git init" is heard: the ".git" made there counts.
        rig.tree.makeDir("code/later");
        QTRY_VERIFY(rig.clock->onceDue() > rig.clock->elapsed());
        blockingWait(rig.discovery->refresh(false));
        rig.clock->advance(1s); // the debounce of the folder's making is spent
        QCOMPARE(rig.clock->onceDue().count(), -1);
        GitRepo later(rig.tree.path("code/later"));
        QTRY_COMPARE(rig.clock->onceDue(), rig.clock->elapsed() + RepoDiscovery::debounceDelay);
        rig.clock->advance(RepoDiscovery::debounceDelay);
        QTRY_COMPARE(rig.listed(), (QStringList{"code/fresh", "code/later", "code/old"}));
    }

    // A navigation inside a scanned root (or through a link into one) scans nothing; one
    // outside scans that folder, once until the next completed full scan. Before the first
    // full scan every navigation is scanned.
    void navigations()
    {
        FakeGit fake(FakeGit::Mode::Wrapper);
        GitService recorded(fake.program());
        DiscoveryRig rig({"code"}, 2, &recorded);
        GitRepo::withFirstCommit(rig.tree.path("code/x/y/deep")); // level 3: below the depth
        GitRepo::withFirstCommit(rig.tree.path("code2/r"));
        rig.tree.makeLink("into", rig.tree.path("code/x"));

        blockingWait(rig.discovery->noteNavigation(QUrl::fromLocalFile(rig.tree.path("code/x"))));
        QCOMPARE(rig.listed(), QStringList{"code/x/y/deep"});
        blockingWait(rig.discovery->refresh(false));
        QCOMPARE(rig.listed(), QStringList{});
        fake.clear();

        for (const char *inside : {"code", "code/x", "code/x/y", "into"})
            blockingWait(rig.discovery->noteNavigation(QUrl::fromLocalFile(rig.tree.path(inside))));
        QCOMPARE(rig.listed(), QStringList{});
        QCOMPARE(fake.calls().size(), 0);

        blockingWait(rig.discovery->noteNavigation(QUrl::fromLocalFile(rig.tree.path("code2"))));
        QCOMPARE(rig.listed(), QStringList{"code2/r"});
        QCOMPARE(fake.countCalls(topLevelProbe), 1);
        blockingWait(rig.discovery->noteNavigation(QUrl::fromLocalFile(rig.tree.path("code2/"))));
        QCOMPARE(fake.countCalls(topLevelProbe), 1);

        blockingWait(rig.discovery->refresh(false));
        QCOMPARE(rig.listed(), QStringList{});
        blockingWait(rig.discovery->noteNavigation(QUrl::fromLocalFile(rig.tree.path("code2"))));
        QCOMPARE(rig.listed(), QStringList{"code2/r"});
        QCOMPARE(fake.countCalls(topLevelProbe), 2);

        // A remote location is no folder of ours.
        blockingWait(rig.discovery->noteNavigation(QUrl(QStringLiteral("pelk-sftp://host/code"))));
        QCOMPARE(fake.countCalls(topLevelProbe), 2);
    }

    // A folder that holds a root ("/", the folder above the home folder) is scanned neither
    // before nor after the first full scan: its walk would bring in repositories the roots
    // leave out. A folder beside the root still is.
    void aFolderAboveARootIsNotScanned()
    {
        DiscoveryRig rig({"code"});
        GitRepo::withFirstCommit(rig.tree.path("elsewhere/r"));
        GitRepo::withFirstCommit(rig.tree.path("code/mine"));
        for (bool scanned : {false, true}) {
            if (scanned)
                blockingWait(rig.discovery->refresh(false));
            const QStringList before = rig.listed();
            for (const QString &above : {rig.tree.root(), QStringLiteral("/")})
                blockingWait(rig.discovery->noteNavigation(QUrl::fromLocalFile(above)));
            QCOMPARE(rig.listed(), before);
        }
        QCOMPARE(rig.listed(), QStringList{"code/mine"});
        blockingWait(rig.discovery->noteNavigation(QUrl::fromLocalFile(rig.tree.path("elsewhere"))));
        QCOMPARE(rig.listed(), (QStringList{"code/mine", "elsewhere/r"}));
    }

    // A hidden repository stays hidden when the user walks into its folder.
    void aHiddenRepositoryStaysHiddenOnNavigation()
    {
        DiscoveryRig rig({"code"});
        GitRepo::withFirstCommit(rig.tree.path("elsewhere/secret"));
        GitRepo::withFirstCommit(rig.tree.path("elsewhere/open"));
        rig.discovery->hideRepo(rig.folder("elsewhere/secret"));
        blockingWait(rig.discovery->noteNavigation(QUrl::fromLocalFile(rig.tree.path("elsewhere"))));
        QCOMPARE(rig.listed(), QStringList{"elsewhere/open"});
    }

    // A repository whose configuration names a program is discovered, scanned, navigated
    // into and polled without the program ever running.
    void repositoryProgramsNeverRun()
    {
        DiscoveryRig rig({"code"});
        const QString marker = markerRepository(rig.tree, "code/evil");
        QVERIFY(QFile::exists(rig.tree.path("code/evil/.gitattributes")));
        blockingWait(rig.discovery->noteNavigation(QUrl::fromLocalFile(rig.tree.path("code"))));
        QCOMPARE(rig.listed(), QStringList{"code/evil"});
        blockingWait(rig.discovery->refresh(true));
        rig.clock->advance(60s);
        QTRY_COMPARE(rig.row("code/evil")->lastStatusUpdate, std::optional<QDateTime>(rig.clock->now()));
        QCOMPARE(rig.row("code/evil")->branch, std::optional<QString>("main"));
        QVERIFY(rig.row("code/evil")->isDirty);
        QVERIFY2(!QFile::exists(marker), "a program of the repository ran");
    }

    // The status round takes a shown repository's state from what follows it (its status
    // source, while its watches heard nothing) and runs git only for the others; a refresh
    // asked for by an action still reads.
    void theRoundTakesALiveState()
    {
        FakeGit fake(FakeGit::Mode::Wrapper);
        GitService recorded(fake.program());
        DiscoveryRig rig({"code"}, 3, &recorded);
        const GitRepo shown = GitRepo::withFirstCommit(rig.tree.path("code/shown"));
        GitRepo::withFirstCommit(rig.tree.path("code/other"));
        blockingWait(rig.discovery->refresh(false));
        RepoInfo live{shown.url(), QStringLiteral("live"), std::nullopt, 2, 0, true, 3};
        QStringList asked;
        rig.discovery->setLiveStatus([&](const QUrl &root) -> std::optional<RepoInfo> {
            asked << RepoFolderURL::pathOf(root);
            return RepoFolderURL::of(root) == rig.folder("code/shown") ? std::optional<RepoInfo>(live) : std::nullopt;
        });
        fake.clear();
        rig.clock->advance(60s);
        QTRY_COMPARE(rig.row("code/other")->lastStatusUpdate, std::optional<QDateTime>(rig.clock->now()));
        QCOMPARE(rig.row("code/shown")->lastStatusUpdate, std::optional<QDateTime>(rig.clock->now()));
        QCOMPARE(rig.row("code/shown")->branch, std::optional<QString>("live"));
        QCOMPARE(rig.row("code/shown")->aheadCount, 2);
        QCOMPARE(rig.row("code/shown")->stashCount, 3);
        QVERIFY(rig.row("code/shown")->isDirty);
        QCOMPARE(asked.size(), 2);
        QVERIFY(!fake.calls().isEmpty());
        for (const FakeGit::Call &call : fake.calls())
            QVERIFY2(!call.cwd.startsWith(shown.path()), qPrintable(call.arguments.join(' ')));

        blockingWait(rig.discovery->refreshStatus(rig.folder("code/shown")));
        QCOMPARE(rig.row("code/shown")->branch, std::optional<QString>("main"));
        QCOMPARE(rig.row("code/shown")->stashCount, 0);
    }

    // A status refresh for a folder that is not listed runs no git.
    void unlistedStatusRunsNoGit()
    {
        FakeGit fake(FakeGit::Mode::Wrapper);
        GitService recorded(fake.program());
        DiscoveryRig rig({}, 3, &recorded);
        GitRepo::withFirstCommit(rig.tree.path("r"));
        blockingWait(rig.discovery->refreshStatus(rig.folder("r")));
        QCOMPARE(fake.calls().size(), 0);
        QVERIFY(rig.discovery->repos().isEmpty());
    }
};

PELK_TEST_CLASS(RepoDiscoveryScanTest)
#include "RepoDiscoveryScanTest.moc"
