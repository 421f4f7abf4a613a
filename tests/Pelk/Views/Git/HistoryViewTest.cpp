// The history sheet over real repositories; a recording git shows what it asks.
#include "TestRegistry.h"
#include "TempTree.h"
#include "DiffTestSupport.h"
#include "../../../PelkCore/Git/GitFixture.h"
#include "../Shell/ShellTestSupport.h"

#include "Git/GitParsers.h"
#include "Platform/BlockingWait.h"
#include "Views/Git/CommitDetailView.h"
#include "Views/Git/HistoryCommitsModel.h"
#include "Views/Git/HistoryView.h"
#include "Views/Sheets/ListSheetParts.h"
#include "Views/Sheets/SheetHost.h"
#include "Models/AppState/SheetState.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

QString logFormat()
{
    return QStringLiteral("--pretty=format:%H") + QChar(0x1F) + "%an" + QChar(0x1F) + "%aI" + QChar(0x1F) + "%s"
        + QChar(0x1F) + "%b" + QChar(0x1E);
}

// A repository "project" on main with four commits, newest last in `shas`.
struct HistoryRepo
{
    TestGitConfig config;
    TempTree tree;
    GitRepo repo{tree.path("project")};
    QStringList shas;

    HistoryRepo()
    {
        repo.write("README", "r\n");
        shas << repo.commitAll("Initial import", "Ada Lovelace");
        repo.write("src/app.c", "a\n");
        shas << repo.commitAll("add the app", "Grace Hopper");
        repo.write("src/app.c", "b\n");
        shas << repo.commitAll("Fix the CRASH on start", "Grace Hopper");
        repo.write("README", "r2\n");
        shas << repo.commitAll("Docs: say hello", "Ada Lovelace");
    }
};

QStringList subjectsOf(const QList<GitCommit> &commits)
{
    QStringList subjects;
    for (const GitCommit &commit : commits)
        subjects << commit.subject;
    return subjects;
}

// The argument vectors of the log runs the recording git saw.
QList<QStringList> logCalls(const FakeGit &fake)
{
    QList<QStringList> calls;
    for (const FakeGit::Call &call : fake.calls()) {
        if (call.arguments.contains(QStringLiteral("log")))
            calls << call.arguments;
    }
    return calls;
}

GitCommit commit(const QString &sha, const QString &author, const QString &subject)
{
    return GitCommit{sha, author, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC), subject, std::nullopt};
}

} // namespace

class HistoryViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A file lists the commits that changed it, a folder the whole repository; both ask git
    // for the newest 200 after the runner's own options, as reads that run nothing of the
    // repository's. Naming the repository costs one rev-parse beside the log, never a status.
    void logsOfAFileAndOfAFolder()
    {
        HistoryRepo fx;
        FakeGit fake(FakeGit::Mode::Wrapper);
        fake.putFirstOnPath();
        HistoryView file(fx.repo.url("src/app.c"));
        blockingWait(file.load());
        const QStringList read{"-c", "core.fsmonitor=false", "-c", "log.showSignature=false", "-c", "protocol.allow=never"};
        QCOMPARE(logCalls(fake), (QList<QStringList>{read + QStringList{"--literal-pathspecs", "log", "--no-show-signature", logFormat(), "-n",
                                                                        "200", "--", fx.repo.filePath("src/app.c")}}));
        QCOMPARE(subjectsOf(file.commits()), (QStringList{"Fix the CRASH on start", "add the app"}));
        QCOMPARE(file.contentArea(), HistoryView::ContentArea::commits);

        fake.clear();
        HistoryView folder(fx.repo.url("src"));
        blockingWait(folder.load());
        QCOMPARE(logCalls(fake), (QList<QStringList>{read + QStringList{"log", "--no-show-signature", logFormat(), "-n", "200"}}));
        QCOMPARE(folder.commits().size(), 4);
        QCOMPARE(folder.commits().first().sha, fx.shas.last());
        QCOMPARE(folder.titleLabel()->text(), QStringLiteral("History · src"));
        QCOMPARE(folder.subtitleLabel()->text(), QStringLiteral("project  ·  main"));
        QCOMPARE(folder.commitList()->model()->rowCount(), 4);
        for (const FakeGit::Call &call : fake.calls())
            QVERIFY2(!call.arguments.contains(QStringLiteral("status")), qPrintable(call.arguments.join(' ')));
        QCOMPARE(fake.countCalls({"--show-toplevel", "--abbrev-ref", "HEAD"}), 1);
    }

    // Each press steps by 50 within 25 to 1000 and lists again at once; a press past an end
    // changes nothing and starts no load.
    void limitStepper_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QList<int>>("limits"); // after each press, from 200
        QList<int> up;
        for (int limit = 250; limit <= 1000; limit += 50)
            up << limit;
        QTest::newRow("up") << 1 << up;
        QTest::newRow("down") << -1 << QList<int>{150, 100, 50, 25};
    }
    void limitStepper()
    {
        QFETCH(int, direction);
        QFETCH(QList<int>, limits);
        HistoryRepo fx;
        FakeGit fake(FakeGit::Mode::Wrapper);
        fake.putFirstOnPath();
        HistoryView view(fx.repo.url());
        blockingWait(view.load());
        fake.clear();
        QList<int> seen;
        for (qsizetype i = 0; i < limits.size(); ++i) {
            const int running = view.loadsRunning();
            view.stepLimit(direction);
            seen << view.limit();
            QCOMPARE(view.loadsRunning(), running + 1);
        }
        QCOMPARE(seen, limits);
        QCOMPARE(view.limitStepper()->text(), QStringLiteral("Last ") + QString::number(limits.last()));
        QTRY_COMPARE(view.loadsRunning(), 0);
        // The log starts at once, so a replaced load may have asked git too, its answer dropped;
        // the last press's limit is asked, whatever order the processes ran in.
        QStringList askedLimits;
        for (const QStringList &call : logCalls(fake))
            askedLimits << call.at(call.indexOf("-n") + 1);
        QVERIFY2(askedLimits.contains(QString::number(limits.last())), qPrintable(askedLimits.join(u' ')));
        QCOMPARE(view.commits().size(), 4);

        view.stepLimit(direction);
        QCOMPARE(view.limit(), limits.last());
        QCOMPARE(view.loadsRunning(), 0);
        if (direction < 0) {
            view.stepLimit(1);
            QCOMPARE(view.limit(), 75); // from 25 up
        }
    }

    void filter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("subjects");
        const QStringList all{"Crash fix", "docs", "Refactor"};
        QTest::newRow("empty passes all") << "" << all;
        QTest::newRow("subject in any case") << "CRASH" << QStringList{"Crash fix"};
        QTest::newRow("author in any case") << "grace" << QStringList{"docs", "Refactor"};
        QTest::newRow("sha prefix, upper case") << "ABC1" << QStringList{"Refactor"};
        QTest::newRow("sha middle matches nothing") << "c12f" << QStringList{};
        QTest::newRow("a blank is a query") << " " << QStringList{"Crash fix", "docs", "Refactor"};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }
    void filter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, subjects);
        const QList<GitCommit> commits{commit("0f00c12f", "Ada Lovelace", "Crash fix"),
                                       commit("5e5e5e5e", "Grace Hopper", "docs"),
                                       commit("abc12f34", "Grace Hopper", "Refactor")};
        QCOMPARE(subjectsOf(HistoryCommitsModel::filter(commits, query)), subjects);
    }

    void shownStates()
    {
        HistoryRepo fx;
        HistoryView outside(fx.tree.url());
        blockingWait(outside.load());
        QCOMPARE(outside.contentArea(), HistoryView::ContentArea::error);
        QCOMPARE(outside.errorLabel()->text(), QStringLiteral("Not in a git repo"));
        QVERIFY(!outside.repo());

        // A path never committed, existing or not, has no history.
        fx.repo.write("new.txt", "n\n");
        for (const QString path : {"new.txt", "src/never.c"}) {
            HistoryView fresh(fx.repo.url(path));
            blockingWait(fresh.load());
            QCOMPARE(fresh.contentArea(), HistoryView::ContentArea::empty);
            QCOMPARE(fresh.noHistoryState()->title(), QStringLiteral("No commit history yet"));
        }

        HistoryView listed(fx.repo.url());
        blockingWait(listed.load());
        QCOMPARE(listed.contentArea(), HistoryView::ContentArea::commits);
        QCOMPARE(listed.pickCommitState()->title(), QStringLiteral("Pick a commit"));
        QVERIFY(!listed.detailView());
        QCOMPARE(listed.titleLabel()->text(), QStringLiteral("History · project"));

        fx.repo.git({"checkout", "-q", "--detach"});
        HistoryView detached(fx.repo.url("README"));
        blockingWait(detached.load());
        QCOMPARE(detached.subtitleText(), QStringLiteral("project"));
    }

    // The chosen commit stays in the detail pane through filters and reloads; the list shows
    // it selected only while it is listed.
    void chosenCommitStays()
    {
        HistoryRepo fx;
        HistoryView view(fx.repo.url());
        blockingWait(view.load());
        const QString chosen = fx.shas.at(2);
        view.choose(chosen);
        QVERIFY(view.detailView());
        CommitDetailView *detail = view.detailView();
        QCOMPARE(detail->commit().sha, chosen);
        QCOMPARE(view.commitList()->currentIndex().data(HistoryCommitsModel::ShaRole).toString(), chosen);

        view.setQuery("docs");
        QCOMPARE(view.commitList()->model()->rowCount(), 1);
        QVERIFY(view.commitList()->selectionModel()->selectedRows().isEmpty());
        QCOMPARE(view.selected()->sha, chosen);
        QCOMPARE(view.detailView(), detail);
        view.setQuery("zzz");
        QCOMPARE(view.commitList()->model()->rowCount(), 0);
        QCOMPARE(view.contentArea(), HistoryView::ContentArea::commits);
        QCOMPARE(view.detailView(), detail);

        view.setQuery("");
        QCOMPARE(view.commitList()->selectionModel()->selectedRows().value(0).data(HistoryCommitsModel::ShaRole).toString(), chosen);
        view.stepLimit(-1);
        QTRY_COMPARE(view.loadsRunning(), 0);
        QCOMPARE(view.selected()->sha, chosen);
        QCOMPARE(view.detailView(), detail);

        view.choose(std::nullopt);
        QVERIFY(!view.selected());
        QTRY_VERIFY(!view.detailView());
    }

    // From the commit list Tab goes on to the commit's changed files (never to "Last 200",
    // where Down would change the limit), and the list has no sideways scroll bar.
    void keyboardReachesTheChangedFiles()
    {
        HistoryRepo fx;
        HistoryView view(fx.repo.url());
        view.resize(1200, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        blockingWait(view.load());
        view.choose(fx.shas.at(2));
        QVERIFY(view.detailView());
        QTRY_VERIFY(!view.detailView()->isLoadingFiles());
        view.activateWindow();
        view.commitList()->setFocus();
        QTRY_VERIFY(view.commitList()->hasFocus());
        QTest::keyClick(view.commitList(), Qt::Key_Tab);
        QTRY_VERIFY(view.detailView()->fileList()->hasFocus());
        QCOMPARE(view.limitStepper()->value(), 200);
        QCOMPARE(view.commitList()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!view.commitList()->horizontalScrollBar()->isVisible());
    }

    // A subject of megabytes is cut to what a label shows before anything lays it out: the
    // list and the commit's details show it cut, ending in "…".
    void hugeSubjectIsCut()
    {
        HistoryRepo fx;
        const QByteArray subject(10 << 20, 'x');
        const QString message = fx.tree.path("message");
        QFile file(message);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(subject + "\n\n" + QByteArray(1 << 20, 'y') + "\n");
        file.close();
        fx.repo.write("README", "r3\n");
        fx.repo.git({"commit", "-q", "-a", "-F", message});
        HistoryView view(fx.repo.url());
        blockingWait(view.load());
        const GitCommit newest = view.commits().first();
        QCOMPARE(newest.subject.size(), GitParsers::maxSubjectLength + 1);
        QVERIFY(newest.subject.endsWith(QChar(0x2026)));
        QCOMPARE(newest.body->size(), GitParsers::maxMessageLength + 1);
        view.choose(newest.sha);
        QVERIFY(view.detailView());
        QCOMPARE(view.detailView()->commit().subject, newest.subject);
    }

    // Of loads that overlap, only the newest publishes: the answer for 250 arriving after the
    // one for 300 changes nothing.
    void newestLimitWins()
    {
        HistoryRepo fx;
        FakeGit fake;
        const QString gate = fx.tree.path("gate");
        QCOMPARE(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
        fake.makeScript("bin/git", "#!/bin/sh\n"
                                   "case \" $* \" in *\" -n 250 \"*)\n"
                                   "  touch '" + QFile::encodeName(gate) + ".asked'\n"
                                   "  cat '" + QFile::encodeName(gate) + "' > /dev/null\n"
                                   "  printf 'aaaa\\037Late\\0372024-01-01T00:00:00+00:00\\037late answer\\037\\036'; exit 0;;\n"
                                   "esac\n"
                                   "exec " + QFile::encodeName(realGit()) + " \"$@\"\n");
        fake.putFirstOnPath();
        HistoryView view(fx.repo.url());
        blockingWait(view.load());
        view.stepLimit(1);
        QTRY_VERIFY(fx.tree.exists("gate.asked"));
        view.stepLimit(1);
        // The newer load publishes. The older one is still waiting for its log, or, where its
        // naming of the repository came back after the press, has already stepped aside.
        QTRY_VERIFY(!view.isLoading() && view.loadsRunning() <= 1);
        QCOMPARE(view.limit(), 300);
        QCOMPARE(view.commits().size(), 4);

        const int fd = ::open(QFile::encodeName(gate).constData(), O_WRONLY);
        QVERIFY(fd >= 0);
        ::close(fd);
        QTRY_COMPARE(view.loadsRunning(), 0);
        QCOMPARE(view.limit(), 300);
        QCOMPARE(view.commits().size(), 4);
        QVERIFY(!subjectsOf(view.commits()).contains("late answer"));
        QVERIFY(!view.error());
    }

    // From the window, by keyboard: type a filter, pick the commit with Down, close with Escape.
    void opensFromTheWindow()
    {
        HistoryRepo fx;
        ShellWindow shell;
        SheetState &sheets = *shell.window->sheetState();
        sheets.setHistoryURL(fx.repo.url("src/app.c"));
        QTRY_VERIFY(qobject_cast<HistoryView *>(shell.window->sheetHost()->currentSheet()));
        auto *sheet = static_cast<HistoryView *>(shell.window->sheetHost()->currentSheet());
        QCOMPARE(sheet->target(), fx.repo.url("src/app.c"));
        QTRY_COMPARE(sheet->contentArea(), HistoryView::ContentArea::commits);
        QTest::keyClicks(sheet->filterField(), "crash");
        QCOMPARE(sheet->commitList()->model()->rowCount(), 1);
        QTest::keyClick(sheet->filterField(), Qt::Key_Down);
        QCOMPARE(sheet->selected()->sha, fx.shas.at(2));
        QVERIFY(sheet->detailView());
        QTRY_VERIFY(!sheet->detailView()->isLoadingFiles());
        QCOMPARE(sheet->detailView()->changedFiles(), QStringList{"src/app.c"});
        QTest::keyClick(sheet->filterField(), Qt::Key_Escape);
        QTRY_VERIFY(sheets.historyURL().isEmpty());
    }
};

PELK_TEST_CLASS(HistoryViewTest)
#include "HistoryViewTest.moc"
