// The repository strip over real clones of a bare repository on disk: what it shows from the
// list's status cache, fetch, pull and push with their failures, the sheets its buttons ask
// for, and the branch popover.
#include "TestRegistry.h"
#include "RepoActionsTestSupport.h"

#include "Git/GitService.h"
#include "Platform/BlockingWait.h"
#include "Platform/CancellationToken.h"
#include "Views/Git/BranchPicker.h"
#include "Models/Git/GitStatusCache.h"
#include "Models/Git/GitStatusSources.h"
#include "Views/Git/RepoHeaderStrip.h"
#include "Views/Git/RepoStripParts.h"
#include "Models/AppState/SheetState.h"
#include "Views/Sheets/SheetWindows.h"

#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QLayout>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;
using Op = RepoHeaderStrip::ActiveOp;

namespace {

// No poll within a test: the strip reads the repository when it asks for it.
constexpr GitStatusTiming noPoll{std::chrono::hours(1), std::chrono::hours(1)};

// A strip over a status cache that follows `folder`, with its own git service.
struct Strip
{
    // The initialiser list hands this strip's own git service to the status sources, so a test can
    // pass a service with a fake git or a short time limit. Members are built in the order they
    // are declared: the service, the sources over it, the cache over those, and last the widget
    // that shows the cache.
    explicit Strip(const QString &folder, GitService service = GitService())
        : git(std::move(service)), sources(git, noPoll)
    {
        // Waits until the cache has taken up the folder, so a test can compare what the strip
        // shows as soon as the constructor returns.
        blockingWait(cache.track(QUrl::fromLocalFile(folder), following.token()));
        // 1000 pixels leave room for every button unfolded. The host must be shown as well, since
        // a child widget is not visible while its parent is hidden.
        host.resize(1000, 40);
        host.show();
    }
    // Runs before any member is destroyed, so the tracking is told to stop while the cache and its
    // sources still exist.
    ~Strip() { following.cancel(); }

    void run(Op op) { blockingWait(strip.runRemote(op)); }
    // With the poll an hour away, a change a test makes by calling git directly is read through
    // this.
    void reread() { blockingWait(cache.refresh()); }

    GitService git;
    GitStatusSources sources{GitService::shared()};
    GitStatusCache cache{sources};
    CancellationSource following;
    QWidget host; // the file list's place for it
    // The host owns the strip as its Qt parent and deletes it; the reference only names it. The
    // host is declared after the cache and so destroyed before it, which means the strip never
    // outlives the cache it points to.
    RepoHeaderStrip &strip = *new RepoHeaderStrip(&cache, &host);
};

// What a row expects to see. The defaults describe a clean clone in step with its remote, so a row
// gives only the leading values that differ: Shown{2, 0, false, 0} still has the branch "main".
struct Shown
{
    int ahead = 0;
    int behind = 0;
    bool dirty = false;
    int stashes = 0;
    QString branch = "main";
};

enum class Setup { inStep, twoAhead, dirtyAndOneStash, threeStashes, detached };

// Brings the clone into the row's state. It must run before the Strip is made, because nothing
// rereads the repository afterwards in that test.
void arrange(const ClonedRepo &fx, Setup setup)
{
    const GitRepo &work = fx.work;
    switch (setup) {
    case Setup::inStep: break;
    case Setup::twoAhead:
        // The fixture has already pushed "first" and set the upstream, so these two unpushed
        // commits give ahead 2, behind 0.
        work.write("b", "1\n");
        work.commitAll("one");
        work.write("b", "2\n");
        work.commitAll("two");
        break;
    case Setup::dirtyAndOneStash:
        // Stashing puts "a" back to its committed text, so the second write is what leaves the
        // tree dirty, beside one stash entry.
        work.write("a", "stashed\n");
        work.git({"stash", "push", "-q"});
        work.write("a", "changed\n");
        break;
    case Setup::threeStashes:
        // Each stash push cleans the tree again, so the row ends with three entries and no
        // uncommitted change.
        for (const char *text : {"x\n", "y\n", "z\n"}) {
            work.write("a", text);
            work.git({"stash", "push", "-q"});
        }
        break;
    // HEAD stays on the same commit but names no branch, so there is no upstream to count against
    // and both counts are 0.
    case Setup::detached: work.git({"switch", "-q", "--detach"}); break;
    }
}

} // namespace

// Lets QTest carry these types in data columns. The macro specialises a Qt template, so it has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Shown)

class RepoHeaderStripTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void showsTheRepositoryOfTheCache_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<Shown>("shown");
        QTest::newRow("in step with its upstream") << Setup::inStep << Shown{};
        QTest::newRow("two ahead") << Setup::twoAhead << Shown{2, 0, false, 0};
        QTest::newRow("changes and one stash") << Setup::dirtyAndOneStash << Shown{0, 0, true, 1};
        QTest::newRow("three stashes") << Setup::threeStashes << Shown{0, 0, false, 3};
        QTest::newRow("detached HEAD") << Setup::detached << Shown{0, 0, false, 0, "(detached)"};
    }
    void showsTheRepositoryOfTheCache()
    {
        QFETCH(Setup, setup);
        QFETCH(Shown, shown);
        ClonedRepo fx;
        arrange(fx, setup);
        Strip s(fx.work.path());
        const RepoHeaderStrip &strip = s.strip;
        QVERIFY(strip.isVisible());
        QCOMPARE(strip.accessibleName(), QStringLiteral("Repository header"));
        QCOMPARE(strip.branchButton()->text(), shown.branch);
        // The two texts differ for a detached HEAD: the button shows "(detached)", while a screen
        // reader is told "detached HEAD".
        QCOMPARE(strip.branchButton()->accessibleName(),
                 QStringLiteral("Current branch ") + (setup == Setup::detached ? QStringLiteral("detached HEAD") : shown.branch)
                     + QStringLiteral(". Click to pick another branch."));

        // Only the groups above zero show; the badge names both counts.
        QCOMPARE(strip.aheadBehind()->isVisibleTo(&strip), shown.ahead > 0 || shown.behind > 0);
        QCOMPARE(strip.aheadBehind()->ahead(), shown.ahead);
        QCOMPARE(strip.aheadBehind()->behind(), shown.behind);
        // Checked in every row, also where the group is hidden: in step with the upstream it reads
        // "Ahead 0, behind 0".
        QCOMPARE(strip.aheadBehind()->toolTip(), QStringLiteral("Ahead %1, behind %2").arg(shown.ahead).arg(shown.behind));
        // A count of zero gives an empty badge, not "0": two ahead means "2" on the push button
        // and nothing on the pull button.
        QCOMPARE(strip.pushButton()->badge(), shown.ahead > 0 ? QString::number(shown.ahead) : QString());
        QCOMPARE(strip.pullButton()->badge(), shown.behind > 0 ? QString::number(shown.behind) : QString());

        QCOMPARE(strip.dirtyDot()->isVisibleTo(&strip), shown.dirty);
        QCOMPARE(strip.dirtyDot()->toolTip(), QStringLiteral("Working tree has uncommitted changes"));
        QCOMPARE(strip.stashCount()->isVisibleTo(&strip), shown.stashes > 0);
        // The number and its tooltip are compared only while the group shows; one entry takes the
        // singular form.
        if (shown.stashes > 0) {
            QCOMPARE(strip.stashCountText()->text(), QString::number(shown.stashes));
            QCOMPARE(strip.stashCount()->toolTip(),
                     shown.stashes == 1 ? QStringLiteral("1 stash entry") : QStringLiteral("%1 stash entries").arg(shown.stashes));
        }
        QVERIFY(!strip.errorMarker()->isVisibleTo(&strip));
    }

    // In a half-width pane the branch name keeps its place (cut in the middle when it must
    // be) and the buttons fold into one menu rather than clip; wide again, they come back.
    void narrowStripFoldsItsButtons()
    {
        ClonedRepo fx;
        fx.work.git({"switch", "-q", "-c", "feature/login-page-redesign"});
        Strip s(fx.work.path());
        RepoHeaderStrip &strip = s.strip;
        const QList<QWidget *> buttons{strip.fetchButton(), strip.pullButton(), strip.pushButton(),
                                       strip.changesButton(), strip.historyButton(), strip.commitButton()};
        // Activating the layout applies the new width at once. Otherwise it would wait for the
        // event loop, and the checks that follow would see the old geometry.
        const auto resizeTo = [&](int width) {
            strip.resize(width, strip.sizeHint().height());
            strip.layout()->activate();
        };
        resizeTo(1000);
        QVERIFY(!strip.buttonsFolded());
        QVERIFY(!strip.moreButton()->isVisibleTo(&strip));
        for (QWidget *button : buttons)
            QVERIFY(button->isVisibleTo(&strip) && button->width() >= button->sizeHint().width());

        resizeTo(430);
        QVERIFY(strip.buttonsFolded());
        QVERIFY(strip.moreButton()->isVisibleTo(&strip));
        for (QWidget *button : buttons)
            QVERIFY(!button->isVisibleTo(&strip));
        QVERIFY(strip.branchButton()->isVisibleTo(&strip));
        QVERIFY(strip.branchButton()->width() >= strip.branchButton()->minimumSizeHint().width());
        // At 430 pixels the folded buttons leave enough room for this 27-character name to appear
        // uncut.
        QCOMPARE(strip.branchButton()->shownText(), QStringLiteral("feature/login-page-redesign"));
        QStringList entries;
        // The menu must offer the same six actions in the same order as the buttons; separators
        // are left out of the comparison.
        for (QAction *action : strip.moreButton()->menu()->actions()) {
            if (!action->isSeparator())
                entries << action->text();
        }
        QCOMPARE(entries, (QStringList{"Fetch", "Pull", "Push", "Changes", "History", "Commit"}));

        resizeTo(1000);
        QVERIFY(!strip.buttonsFolded());
        QVERIFY(strip.historyButton()->isVisibleTo(&strip));
    }

    void outsideAWorkTreeThereIsNoStrip()
    {
        TempTree tree;
        tree.makeFile("plain/a.txt", "a\n");
        // The host is shown here too, so an invisible strip has hidden itself. This relies on the
        // temporary folder not lying inside a repository, since git also searches the parent
        // folders.
        Strip s(tree.path("plain"));
        QVERIFY(!s.strip.isVisible());
        QCOMPARE(s.cache.repo(), std::nullopt);
    }

    // A push the remote refuses shows git's first line; a later fetch clears the marker and
    // brings the counts up to date; a pull then takes the remote's commit.
    void remoteOperationsAgainstTheBareRemote()
    {
        ClonedRepo fx;
        fx.pushFromElsewhere();
        fx.work.write("mine", "1\n");
        fx.work.commitAll("mine");
        Strip s(fx.work.path());
        RepoHeaderStrip &strip = s.strip;
        // Ahead counts "mine". The commit pushed from elsewhere is on the remote, but the clone's
        // origin/main doesn't know it until a fetch.
        QCOMPARE(strip.aheadBehind()->ahead(), 1);
        QCOMPARE(strip.aheadBehind()->behind(), 0); // not fetched yet

        s.run(Op::push);
        // A rejected push begins its error output with "To" and the remote's path; the reason
        // comes on later lines.
        QCOMPARE(strip.lastError(), std::optional<QString>(QStringLiteral("To ") + fx.remote.path()));
        QVERIFY(strip.errorMarker()->isVisibleTo(&strip));
        QVERIFY(strip.errorMarker()->toolTip().contains(fx.remote.path()));
        QCOMPARE(strip.inFlight(), std::nullopt);
        QVERIFY(strip.pushButton()->isEnabled());

        s.run(Op::fetch);
        QCOMPARE(strip.lastError(), std::nullopt);
        QVERIFY(!strip.errorMarker()->isVisibleTo(&strip));
        // The fetch moved origin/main to the other clone's commit, while "mine" is still local:
        // one commit on each side, so the branches have diverged.
        QCOMPARE(strip.aheadBehind()->ahead(), 1);
        QCOMPARE(strip.aheadBehind()->behind(), 1);
        QCOMPARE(strip.pullButton()->badge(), QStringLiteral("1"));

        // Diverged: a fast-forward pull is refused and says so.
        s.run(Op::pull);
        // The wording is git's own and may vary, so only the presence of a message is checked.
        QVERIFY(strip.lastError());
        QVERIFY(!strip.lastError()->isEmpty());
        // Drops "mine" and puts main on origin/main, which makes a fast-forward possible again.
        // Git is called directly here, past the strip, hence the reread.
        fx.work.git({"reset", "-q", "--hard", "origin/main"});
        s.reread();
        QCOMPARE(strip.aheadBehind()->behind(), 0);
        QVERIFY(strip.lastError()); // only a remote operation that succeeds clears it
        // The second call reuses the other clone, whose new commit follows its earlier one, so the
        // remote is exactly one commit ahead of main.
        fx.pushFromElsewhere("second");
        s.run(Op::fetch);
        QCOMPARE(strip.aheadBehind()->behind(), 1);
        s.run(Op::pull);
        QCOMPARE(strip.lastError(), std::nullopt);
        QCOMPARE(strip.aheadBehind()->behind(), 0);
        // The file proves that the pull updated the work tree and not just the counts.
        QVERIFY(QFile::exists(fx.work.filePath("second")));
    }

    // While one runs, no other remote operation can start; the sheets' buttons stay usable.
    void oneRemoteOperationAtATime()
    {
        ClonedRepo fx;
        Strip s(fx.work.path());
        RepoHeaderStrip &strip = s.strip;
        // A QCoro task starts running when it is called, so the strip is already marked busy when
        // this returns. The event loop has not turned since, so the pull can't finish before the
        // checks below.
        QCoro::Task<> pulling = strip.runRemote(Op::pull);
        QCOMPARE(strip.inFlight(), std::optional<Op>(Op::pull));
        QVERIFY(strip.pullButton()->isBusy());
        QVERIFY(!strip.fetchButton()->isBusy());
        // The casts give the braced list a single element type, which the loop needs in order to
        // deduce it.
        for (QPushButton *remote : {static_cast<QPushButton *>(strip.fetchButton()), static_cast<QPushButton *>(strip.pullButton()),
                                    static_cast<QPushButton *>(strip.pushButton())})
            QVERIFY(!remote->isEnabled());
        for (QPushButton *sheet : {static_cast<QPushButton *>(strip.changesButton()), static_cast<QPushButton *>(strip.historyButton()),
                                   static_cast<QPushButton *>(strip.commitButton())})
            QVERIFY(sheet->isEnabled());
        blockingWait(strip.runRemote(Op::push)); // ignored: the pull runs
        // The ignored push must neither replace nor clear the mark of the pull that is still
        // running.
        QCOMPARE(strip.inFlight(), std::optional<Op>(Op::pull));
        blockingWait(std::move(pulling));
        QCOMPARE(strip.inFlight(), std::nullopt);
        QVERIFY(strip.fetchButton()->isEnabled());
        QVERIFY(!strip.pullButton()->isBusy());
    }

    void gitFailures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fails without a word") << QByteArray("exit 1") << "git failed";
        // The shell prints an empty line, a line of two blanks, the error and "more". The strip
        // skips the blank lines and shows the first line with text, not the rest.
        QTest::newRow("blank lines first") << QByteArray("printf '\\n  \\nerror: the remote hung up\\nmore\\n' >&2; exit 1")
                                           << "error: the remote hung up";
        QTest::newRow("nothing but blanks") << QByteArray("printf ' \\n\\t\\n' >&2; exit 1") << "git failed";
        // With exec, sleep takes the shell's place, so stopping the process ends the sleep itself
        // rather than a shell that leaves it behind. Its 40 seconds lie far beyond the limit of
        // one second set below.
        QTest::newRow("too slow") << QByteArray("exec sleep 40") << "git push took longer than 1 second and was stopped.";
    }
    void gitFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        ClonedRepo fx;
        FakeGit fake;
        // Only calls with "push" as a whole argument run the body; the strip's status reads still
        // reach the real git. The match ignores position, so "git stash push" would be caught as
        // well.
        Strip s(fx.work.path(), GitService(gitExceptFor(fake, "push", body), std::nullopt, std::chrono::seconds(1)));
        s.run(Op::push);
        QCOMPARE(s.strip.lastError(), std::optional<QString>(shown));
        QCOMPARE(s.strip.errorMarker()->accessibleName(), shown);
    }

    void buttonsAskForTheirSheets()
    {
        ClonedRepo fx;
        fx.work.write("sub/x", "1\n");
        fx.work.commitAll("sub");
        // The strip follows a subfolder, yet each sheet must be asked for with the repository's
        // root.
        Strip s(fx.work.filePath("sub"));
        SheetState &sheets = SheetWindows::of(&s.strip);
        const QUrl root = QUrl::fromLocalFile(fx.work.path());
        s.strip.changesButton()->click();
        QCOMPARE(sheets.stagingRepo(), root);
        s.strip.historyButton()->click();
        QCOMPARE(sheets.historyURL(), root);
        s.strip.commitButton()->click();
        QCOMPARE(sheets.commitRepo(), root);
        // Withdraws the three requests, so none is left standing after the test.
        sheets.setStagingRepo({});
        sheets.setHistoryURL({});
        sheets.setCommitRepo({});
    }

    // The branch button opens the picker in a popover; a switch there closes it and the strip
    // shows the new branch.
    void branchPopover()
    {
        ClonedRepo fx;
        fx.work.git({"branch", "feature"});
        Strip s(fx.work.path());
        RepoHeaderStrip &strip = s.strip;
        strip.branchButton()->click();
        QVERIFY(strip.isBranchPickerOpen());
        QFrame *popover = strip.popover();
        QVERIFY(popover->isVisible());
        QVERIFY(popover->width() >= 320 && popover->height() >= 320);
        BranchPicker *picker = strip.branchPicker();
        QCOMPARE(picker->repoRoot(), QUrl::fromLocalFile(fx.work.path()));
        // The picker loads its branches asynchronously, so the test turns the event loop until
        // they are there.
        QTRY_VERIFY(!picker->isLoading());
        QCOMPARE(picker->branches(), (QStringList{"feature", "main"}));

        // Pressing the button again closes it; so does Escape.
        strip.branchButton()->click();
        QVERIFY(!strip.isBranchPickerOpen());
        strip.branchButton()->click();
        QTRY_VERIFY(!strip.branchPicker()->isLoading());
        QTest::keyClick(strip.popover(), Qt::Key_Escape);
        QVERIFY(!strip.isBranchPickerOpen());

        strip.branchButton()->click();
        // Asks for the picker again rather than keeping the pointer from the first opening, which
        // was closed in the meantime.
        picker = strip.branchPicker();
        QTRY_VERIFY(!picker->isLoading());
        blockingWait(picker->switchTo("feature"));
        QVERIFY(!strip.isBranchPickerOpen());
        // The popover is closed as soon as the switch is done, but the label may follow later, so
        // this check retries. The next one asks git itself whether HEAD moved.
        QTRY_COMPARE(strip.branchButton()->text(), QStringLiteral("feature"));
        QCOMPARE(fx.currentBranch(), QStringLiteral("feature"));
    }

    // Another repository starts the strip's own state afresh.
    void anotherRepositoryForgetsTheLastError()
    {
        ClonedRepo fx;
        GitRepo second(fx.tree.path("second"));
        second.write("a", "1\n");
        second.commitAll("first");
        FakeGit fake;
        Strip s(fx.work.path(), GitService(gitExceptFor(fake, "fetch", "exit 1"), std::nullopt, std::chrono::seconds(5)));
        s.run(Op::fetch);
        QVERIFY(s.strip.lastError());
        // The same strip and cache turn to a second repository. No remote operation has succeeded
        // in between, so only the change of repository can have cleared the error.
        blockingWait(s.cache.track(QUrl::fromLocalFile(second.path()), s.following.token()));
        QCOMPARE(s.strip.lastError(), std::nullopt);
        QVERIFY(!s.strip.errorMarker()->isVisibleTo(&s.strip));
    }
};

PELK_TEST_CLASS(RepoHeaderStripTest)
#include "RepoHeaderStripTest.moc"
