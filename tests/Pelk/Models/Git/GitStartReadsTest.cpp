// A repository shown at start-up is read once, whatever shows it: every pane and tab of every
// window, the sidebar's discovery and the inspector meet at the repository's status source,
// which finds its top once and reads its status once its watches stand, so that its first
// poll has nothing to read again. git runs through a recording wrapper first on PATH, which
// the application's shared git service finds there.
#include "TestRegistry.h"
#include "TempTree.h"
#include "../../../PelkCore/Git/GitFixture.h"
#include "../ModelTestSupport.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/WindowDefaults.h"
#include "Models/Git/GitStatusCache.h"
#include "Models/Git/GitStatusSources.h"
#include "Models/Repositories/RepoDiscovery.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Platform/StoredPath.h"
#include "Platform/UserDefaults.h"
#include "Views/ContextMenu/OpenActions.h"
#include "Views/Inspector/InspectorGitSection.h"
#include "Views/MainWindow.h"
#include "Views/Shell/ApplicationShell.h"

#include <QSignalSpy>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

// How long the start-up's reads may take on a machine three times oversubscribed: a window
// made, a repository of a few files walked and read.
constexpr int startMargin = 20000;

// What a call of git did, named by its command: "rev-parse", "config", "status" ...
QString commandOf(const FakeGit::Call &call)
{
    for (qsizetype i = 0; i < call.arguments.size(); ++i) {
        const QString &argument = call.arguments.at(i);
        if (argument == QLatin1String("-c")) {
            ++i; // its setting
            continue;
        }
        if (!argument.startsWith(QLatin1Char('-')))
            return argument;
    }
    return QString();
}

// The commands run in the repository, sorted.
QStringList commandsIn(const FakeGit &fake, const QString &repo)
{
    QStringList commands;
    for (const FakeGit::Call &call : fake.calls()) {
        if (call.cwd == repo || call.cwd.startsWith(repo + QLatin1Char('/')))
            commands << commandOf(call);
    }
    commands.sort();
    return commands;
}

} // namespace

class GitStartReadsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }
    void init() { resetStandardDefaults(); }

    // One pane, two panes, and two panes with a second window, the inspector open in each:
    // the same three runs of git at start-up (the top found, the guard's configuration
    // listing, one status), and the first poll, five seconds on, reads nothing again.
    void oneReadWhateverShowsIt_data()
    {
        QTest::addColumn<int>("panes");
        QTest::addColumn<bool>("secondWindow");
        QTest::newRow("one pane") << 1 << false;
        QTest::newRow("two panes") << 2 << false;
        QTest::newRow("two panes and a second window") << 2 << true;
    }
    void oneReadWhateverShowsIt()
    {
        QFETCH(int, panes);
        QFETCH(bool, secondWindow);
        // In the home folder, where the sidebar's discovery finds it too.
        HomeFolders home;
        const GitRepo repo(home.make(QStringLiteral("start/") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
        repo.write("top.txt", "top\n");
        repo.write("docs/notes.txt", "notes\n");
        repo.write("sub/inside.txt", "inside\n");
        repo.commitAll("first");
        repo.write("top.txt", "edited\n");
        repo.write("new.txt", "untracked\n");

        UserDefaults &defaults = UserDefaults::standard();
        defaults.setInt(WindowDefaults::paneCountKey(), panes);
        defaults.setString(WindowDefaults::lastPanePathsKey(),
                           WindowDefaults::encodePanePaths({StoredPath::text(repo.path()), StoredPath::text(repo.filePath("docs"))}));
        defaults.setBool(WindowDefaults::inspectorVisibleKey(), true);
        FakeGit fake(FakeGit::Mode::Wrapper);
        fake.putFirstOnPath();

        ApplicationShell shell;
        shell.setTrayAvailability([] { return true; });
        MainWindow *first = shell.openMainWindow();
        QCOMPARE(first->appState()->paneCount(), panes);
        if (secondWindow) {
            OpenActions::openInNewWindow(repo.url("sub"));
            QCOMPARE(shell.mainWindows().size(), 2);
        }
        GitStatusSources &sources = GitStatusSources::shared();
        QVERIFY(QTest::qWaitFor([&] { return sources.currentRepo(repo.url()).has_value(); }, startMargin));
        const std::shared_ptr<GitStatusSource> source = sources.acquire(repo.url());
        QVERIFY(source->isStarted());
        QSignalSpy polls(source.get(), &GitStatusSource::pollDue);
        QVERIFY(polls.wait(5000 + startMargin));
        // Every other reader has had its answer: the inspectors and the sidebar's discovery.
        QList<InspectorGitSection *> inspectors;
        for (MainWindow *window : shell.mainWindows())
            inspectors += window->findChildren<InspectorGitSection *>();
        QCOMPARE(inspectors.size(), shell.mainWindows().size());
        for (const InspectorGitSection *inspector : std::as_const(inspectors))
            QTRY_COMPARE(inspector->repo() ? inspector->repo()->root : QUrl(), repo.url());
        const auto listed = [&] {
            const QList<DiscoveredRepo> &repos = RepoDiscovery::shared().repos();
            return std::any_of(repos.cbegin(), repos.cend(), [&](const DiscoveredRepo &row) {
                return row.root.toLocalFile().startsWith(repo.path()) && row.branch.has_value();
            });
        };
        QTRY_VERIFY(listed());
        const QStringList ran = commandsIn(fake, repo.path());
        if (ran != QStringList{"config", "rev-parse", "status"}) {
            for (const FakeGit::Call &call : fake.calls())
                qInfo() << call.cwd << call.arguments.join(QLatin1Char(' '));
        }
        QCOMPARE(ran, (QStringList{"config", "rev-parse", "status"}));
        QVERIFY(sources.currentRepo(repo.url()).has_value());
    }

    // A reader of the repository (the inspector, discovery's scans) that asks while a list
    // has begun to look for it, before the list has looked at the disk, awaits that list's
    // read instead of running git beside it, whichever finished looking first; a list that
    // finds another repository leaves the reader to read for itself.
    void aReaderAskingAsAListLooksTakesItsRead_data()
    {
        QTest::addColumn<QString>("listFolder");
        QTest::addColumn<bool>("shared");
        QTest::newRow("list at the top") << "repo" << true;
        QTest::newRow("list in a folder of it") << "repo/docs" << true;
        QTest::newRow("list in another repository") << "other" << false;
    }
    void aReaderAskingAsAListLooksTakesItsRead()
    {
        QFETCH(QString, listFolder);
        QFETCH(bool, shared);
        TempTree tree;
        GitRepo repo(tree.path("repo"));
        repo.write("docs/notes.txt", "notes\n");
        repo.commitAll("first");
        repo.write("docs/notes.txt", "edited\n");
        const GitRepo other = GitRepo::withFirstCommit(tree.path("other"));
        FakeGit fake(FakeGit::Mode::Wrapper);
        GitService service(fake.program());
        GitStatusSources sources(service, GitStatusTiming{std::chrono::hours(1), std::chrono::milliseconds(250)});
        GitStatusCache list(sources);

        CancellationSource tracking;
        QCoro::Task<> following = list.track(tree.url(listFolder), tracking.token());
        // In the same turn of the event loop: the list has not looked at the disk yet.
        QCoro::Task<std::optional<GitStatusSources::SharedRead>> asking = sources.sharedRead(repo.url());
        const std::optional<GitStatusSources::SharedRead> read = blockingWait(std::move(asking));
        tracking.cancel();
        blockingWait(std::move(following));
        QCOMPARE(read.has_value(), shared);
        if (shared) {
            QCOMPARE(read->repo.root, repo.url());
            QVERIFY(read->statusByPath.contains(GitStatusCache::pathKey(repo.url("docs/notes.txt"))));
        }
        // The list's own read alone: one top asked, one status.
        QCOMPARE(fake.countCalls({"rev-parse", "--show-toplevel"}), 1);
        QCOMPARE(fake.countCalls({"--ignored=no", "--untracked-files=normal"}), 1);
    }
};

PELK_TEST_CLASS(GitStartReadsTest)
#include "GitStartReadsTest.moc"
