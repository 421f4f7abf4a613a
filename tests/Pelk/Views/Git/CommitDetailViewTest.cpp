// One commit's details over real repositories; git's failures from a recording stand-in; the
// explanation from a provider of the test's own (no AI provider runs here).
#include "TestRegistry.h"
#include "TempTree.h"
#include "DiffTestSupport.h"
#include "../../../PelkCore/Git/GitFixture.h"

#include "Models/AI/AIPreferences.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Views/Git/CommitDetailView.h"
#include "Views/Git/DiffView.h"
#include "Views/Sheets/ListSheetParts.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;
using DiffArea = CommitDetailView::DiffArea;

namespace {

// repo takes its path from tree, so tree has to stay declared before it: members are built in this
// order and torn down in reverse.
struct DetailRepo
{
    TestGitConfig config;
    TempTree tree;
    GitRepo repo{tree.path("repo")};

    // The base commit gives the commits that tests add a parent, and leaves b.c tracked, so it is
    // listed again only in a commit that changes it.
    DetailRepo() { repo.write("b.c", "b\n"); repo.commitAll("base"); }

    // The GitCommit is put together by hand, not read back from git: its date is the time of the
    // call and may differ from the one git recorded. --allow-empty lets a test commit with no
    // change at all, and a body goes in as a second -m, which git makes a paragraph of its own.
    GitCommit commitAll(const QString &subject, const std::optional<QString> &body = std::nullopt) const
    {
        QStringList message{"commit", "-q", "--allow-empty", "-m", subject};
        if (body)
            message << "-m" << *body;
        repo.git({"add", "-A"});
        repo.git(message);
        // The id is read after the commit has run, so it is the new commit's and not its parent's.
        return GitCommit{repo.head(), "Pelk Tester", QDateTime::currentDateTimeUtc(), subject, body};
    }
};

// A view whose files are loaded.
std::unique_ptr<CommitDetailView> detailOf(const DetailRepo &fx, const GitCommit &commit, AIPreferences *ai = nullptr)
{
    auto view = std::make_unique<CommitDetailView>(fx.repo.url(), commit, nullptr, ai);
    blockingWait(view->loadFiles());
    return view;
}

// selectFile only starts the load; the wait turns the event loop until the diff of the file now
// selected is in. On a timeout the macro records the failure and returns from this helper alone,
// so the calling test goes on.
void pick(CommitDetailView &view, const QString &path)
{
    view.selectFile(path);
    QTRY_VERIFY(!view.isLoadingDiff());
}

// Counts a header only where a line break comes before it. That suits a view's text, which opens
// with a "commit <sha>" line, but a bare patch starting with "diff --git" would be counted one
// short.
int diffHeaders(const QByteArray &text)
{
    return int(text.count("\ndiff --git "));
}

} // namespace

// Each test builds its own repository, so none relies on another's commits. A slot ending in _data
// fills the table for the slot it is named after, which QtTest then runs once per row.
class CommitDetailViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Names that git would quote or read as patterns are listed as they are and each shows
    // its own diff.
    void namesGitWouldQuote()
    {
        DetailRepo fx;
        fx.repo.write("café.txt", "accent\n");
        fx.repo.write("a\"b.txt", "quote\n");
        fx.repo.write("*.c", "star\n");
        const GitCommit odd = fx.commitAll("odd names");
        const auto view = detailOf(fx, odd);
        // The order is by character code: "*" before "a" before "c". b.c is absent because this
        // commit did not touch it.
        QCOMPARE(view->changedFiles(), (QStringList{"*.c", "a\"b.txt", "café.txt"}));
        QCOMPARE(view->fileList()->model()->rowCount(), 3);
        QVERIFY(!view->error());
        // Each file holds a different line, so the line found in a diff tells which file the diff
        // is of.
        const QMap<QString, QByteArray> contents{{"*.c", "+star\n"}, {"a\"b.txt", "+quote\n"}, {"café.txt", "+accent\n"}};
        for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
            pick(*view, it.key());
            QCOMPARE(view->diffArea(), DiffArea::diff);
            QVERIFY2(view->diffText().contains(it.value()), view->diffText().constData());
            QVERIFY(view->diffText().startsWith(QByteArray("commit " + odd.sha.toLatin1())));
            QCOMPARE(diffHeaders(view->diffText()), 1);
            QCOMPARE(view->diffView()->source().url, std::optional<QUrl>(fx.repo.url(it.key())));
            // A commit's diff names the commit and its parent, not the work tree and the index.
            QCOMPARE(view->diffView()->headerSubtitle(),
                     fx.repo.filePath(it.key()) + QStringLiteral(" • ") + odd.sha.left(8) + QStringLiteral(" ↔ parent • repo"));
        }

        // "*.c" is that file alone, not every C file of the commit.
        fx.repo.write("*.c", "star 2\n");
        // b.c has to change in the same commit: read as a pattern, "*.c" would then match two
        // files and give two headers. In the first commit it would have matched one file either
        // way.
        fx.repo.write("b.c", "b 2\n");
        const auto both = detailOf(fx, fx.commitAll("two C files"));
        QCOMPARE(both->changedFiles(), (QStringList{"*.c", "b.c"}));
        pick(*both, "*.c");
        QCOMPARE(diffHeaders(both->diffText()), 1);
        QVERIFY(!both->diffText().contains("b.c"));
    }

    // A name that is not UTF-8 keeps its bytes to its diff; a Latin-1 patch still shows.
    void bytesThatAreNotUTF8()
    {
        DetailRepo fx;
        // The name is written as raw bytes because a lone 0xE9 is not valid UTF-8. A hex escape
        // runs on for as long as hex digits follow, so these literals rely on the next character
        // ("s", "." or a backslash) not being one.
        writeRaw(QFile::encodeName(fx.repo.path()) + "/r\xe9sum\xe9.txt", "caf\xe9\n");
        const auto view = detailOf(fx, fx.commitAll("latin-1"));
        QCOMPARE(view->changedFiles().size(), 1);
        const QString name = view->changedFiles().first();
        // The string in changedFiles must turn back into the very bytes on disk, while the row's
        // text shows U+FFFD for each bad byte. The row's text therefore cannot be used to find the
        // file again.
        QCOMPARE(FileNameCodec::encode(name), QByteArray("r\xe9sum\xe9.txt"));
        QCOMPARE(view->fileList()->model()->index(0, 0).data().toString(), QStringLiteral("r\uFFFDsum\uFFFD.txt"));
        pick(*view, name);
        QCOMPARE(view->diffArea(), DiffArea::diff);
        QVERIFY(view->diffText().contains("+caf\xe9\n"));
    }

    void gitFailures_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("error");
        // The time limit is short only where the slowness is what is tried: a loaded machine can
        // take seconds to start a git that fails at once.
        QTest::addColumn<double>("limit");
        // What the "No diff" panel says of the file picked: its name, or why git gave nothing.
        QTest::addColumn<QString>("noDiff");
        // With nothing on standard error the view falls back on a message of its own.
        QTest::newRow("silent failure") << QByteArray("exit 1") << "git show failed" << 30.0 << "b.c";
        // The doubled backslashes leave the \n for the shell's printf to expand. The line of two
        // spaces and the last line break must survive, so the text is not trimmed.
        QTest::newRow("git's words, verbatim") << QByteArray("printf 'fatal: bad object\\n  \\n' >&2; exit 128")
                                               << "fatal: bad object\n  \n" << 30.0 << "b.c";
        // The colour sequences are taken out, and the rest, line break included, stays as git
        // wrote it.
        QTest::newRow("git's words in colour") << QByteArray("printf '\\033[31mfatal: bad object\\033[m\\n' >&2; exit 128")
                                               << "fatal: bad object\n" << 30.0 << "b.c";
        // exec puts sleep in the place of the shell, so stopping the process that was started
        // stops the sleep itself. Its 30 seconds are far beyond the limit of 0.5.
        QTest::newRow("too slow") << QByteArray("exec sleep 30") << "git show took longer than 0.5 seconds and was stopped." << 0.5
                                  << "git show took longer than 0.5 seconds over “b.c” and was stopped.";
    }
    void gitFailures()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, error);
        QFETCH(double, limit);
        QFETCH(QString, noDiff);
        DetailRepo fx;
        const GitCommit base{fx.repo.head(), "Pelk Tester", QDateTime::currentDateTimeUtc(), "base", std::nullopt};
        FakeGit fake;
        // The configuration is read (for the guard of a read); the show itself fails.
        fake.makeScript("bin/git", "#!/bin/sh\ncase \"$*\" in *config*--list*) exit 0;; esac\n" + script + "\n");
        fake.putFirstOnPath();
        // Built here and not through detailOf, which would load the files before the time limit
        // could be set.
        CommitDetailView view(fx.repo.url(), base);
        view.setGitTimeLimit(limit);
        blockingWait(view.loadFiles());
        QCOMPARE(view.error(), std::optional<QString>(error));
        QCOMPARE(view.filesErrorLabel()->text(), error);
        QVERIFY(view.changedFiles().isEmpty());
        QVERIFY(view.noFilesLabel()->isVisibleTo(&view) || view.fileList()->model()->rowCount() == 0);
        // A diff that fails says nothing but "No diff", unless it ran out of time.
        pick(view, "b.c");
        // b.c was picked although the list is empty: selectFile also takes a path that the list
        // does not hold.
        QCOMPARE(view.diffArea(), DiffArea::noDiff);
        QCOMPARE(view.noDiffState()->title(), QStringLiteral("No diff"));
        QCOMPARE(view.noDiffState()->description(), noDiff);
    }

    // git that cannot start leaves the files listed before and says why.
    void launchFailureKeepsTheList()
    {
        DetailRepo fx;
        const auto view = detailOf(fx, GitCommit{fx.repo.head(), "Pelk Tester", {}, "base", std::nullopt});
        QCOMPARE(view->changedFiles(), QStringList{"b.c"});
        // The process is to start in this folder, so without it the launch itself fails and git
        // never runs. That is a different case from gitFailures, where a git starts and then
        // fails.
        QVERIFY(QDir(fx.repo.path()).removeRecursively());
        blockingWait(view->loadFiles());
        QCOMPARE(view->changedFiles(), QStringList{"b.c"});
        QCOMPARE(*view->error(), QStringLiteral("The tool “/usr/bin/env” could not be started because the folder “%1” does not exist.")
                                     .arg(fx.repo.path()));
    }

    // A late answer for a file picked before never replaces the file picked now.
    void lateDiffIsDropped()
    {
        DetailRepo fx;
        fx.repo.write("fast.txt", "fast\n");
        fx.repo.write("slow.txt", "slow\n");
        const GitCommit both = fx.commitAll("two files");
        const QString gate = fx.tree.path("gate");
        // A reader of a FIFO waits until a writer opens it, so the script's cat holds the slow
        // diff back for as long as the test likes.
        QCOMPARE(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
        FakeGit fake;
        // The spaces around $* let the pattern match slow.txt as a whole argument, even the last
        // one. The ".asked" file tells the test that the script has got this far. The real git is
        // called by its path, since a plain "git" would find this script again.
        fake.makeScript("bin/git", "#!/bin/sh\n"
                                   "case \" $* \" in *\" -- slow.txt \"*)\n"
                                   "  touch '" + QFile::encodeName(gate) + ".asked'; cat '" + QFile::encodeName(gate) + "' >/dev/null;;\n"
                                   "esac\n"
                                   "exec " + QFile::encodeName(realGit()) + " \"$@\"\n");
        fake.putFirstOnPath();
        const auto view = detailOf(fx, both);
        // Not pick, which would wait for a load that cannot end before the gate opens.
        view->selectFile("slow.txt");
        QTRY_VERIFY(fx.tree.exists("gate.asked"));
        pick(*view, "fast.txt");
        QVERIFY(view->diffText().contains("+fast\n"));
        // The slow load is still running though isLoadingDiff is already false: that speaks for
        // the file now selected, this count for superseded loads too.
        QCOMPARE(view->diffLoadsRunning(), 1);
        // Opening for writing waits until cat has the other end open, so it does not matter which
        // comes first. Closing without a write gives cat its end of file, and the script goes on
        // to the real git.
        const int fd = ::open(QFile::encodeName(gate).constData(), O_WRONLY);
        QVERIFY(fd >= 0);
        ::close(fd);
        // The late answer must have come in before the text is checked again, or the check would
        // prove nothing.
        QTRY_COMPARE(view->diffLoadsRunning(), 0);
        QVERIFY(view->diffText().contains("+fast\n"));
        QCOMPARE(view->selectedFile(), std::optional<QString>("fast.txt"));

        view->selectFile(std::nullopt);
        QCOMPARE(view->diffArea(), DiffArea::pickFile);
        QVERIFY(view->diffText().isEmpty());
    }

    // The explanation is told the commit's subject, body and how many files it changed.
    void explanationStats_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("stats");
        QTest::newRow("none") << 0 << "0 files changed";
        QTest::newRow("one") << 1 << "1 file changed";
        QTest::newRow("twelve") << 12 << "12 files changed";
    }
    void explanationStats()
    {
        QFETCH(int, files);
        QFETCH(QString, stats);
        DetailRepo fx;
        for (int i = 0; i < files; ++i)
            fx.repo.write(QStringLiteral("f%1.txt").arg(i), "x\n");
        // Only the one-file row has a body, so the rows cover both cases: a missing body reaches
        // the provider as an empty string, and the view then has no body area.
        const std::optional<QString> body = files == 1 ? std::optional<QString>("Why it matters.") : std::nullopt;
        const GitCommit commit = fx.commitAll("Subject line", body);
        ConfiguredAI ai;
        // The pieces are joined as they come, with nothing put between them: "It adds " and
        // "files." give "It adds files."
        ai.provider->pieces = {"It adds ", "files."};
        const auto view = detailOf(fx, commit, &ai.prefs);
        QCOMPARE(view->changedFiles().size(), files);
        QCOMPARE(view->noFilesLabel()->isVisibleTo(view.get()), files == 0);
        blockingWait(view->runExplainCommit());
        QCOMPARE(ai.provider->commitAsks.size(), 1);
        QCOMPARE(ai.provider->commitAsks.first(), (QStringList{"Subject line", body.value_or(QString()), stats}));
        QCOMPARE(view->aiSummary(), std::optional<QString>("It adds files."));
        QCOMPARE(view->aiText()->text(), QStringLiteral("It adds files."));
        QVERIFY(!view->explainButton()->isVisibleTo(view.get()));
        QCOMPARE(view->bodyArea() != nullptr, body.has_value());
    }

    // The AI section follows the settings; a failure after some text keeps the text.
    void explanationStates()
    {
        DetailRepo fx;
        const GitCommit commit = fx.commitAll("Subject line");
        ConfiguredAI ai;
        ai.prefs.setEnabled(false);
        const auto view = detailOf(fx, commit, &ai.prefs);
        QVERIFY(!view->aiSection()->isVisibleTo(view.get()));
        // Called directly, since the hidden section offers no button; the run ends with an error
        // in place of a summary.
        blockingWait(view->runExplainCommit());
        QCOMPARE(view->aiSummaryError(), std::optional<QString>("AI provider not configured."));

        ai.prefs.setEnabled(true);
        ai.prefs.setProviderKind(AIProviderKind::anthropic);
        // The same view shows its section again once the settings change, without being built or
        // loaded anew.
        QVERIFY(view->aiSection()->isVisibleTo(view.get()));
        // A second view, because the first already carries the error of the run above.
        const auto fresh = detailOf(fx, commit, &ai.prefs);
        QVERIFY(fresh->explainButton()->isVisibleTo(fresh.get()));
        QCOMPARE(fresh->explainButton()->toolTip(), QStringLiteral("Ask Anthropic for a one-sentence summary of this commit."));

        // While held, the provider does not finish until release(), which gives the test time to
        // look at the loading state.
        ai.provider->hold = true;
        ai.provider->pieces = {"Partly "};
        ai.provider->failure = QStringLiteral("The provider hung up.");
        // The task runs at once up to its first wait, so the loading state can be checked on the
        // next line without turning the event loop.
        QCoro::Task<> asking = fresh->runExplainCommit();
        QVERIFY(fresh->aiSummaryLoading());
        QCOMPARE(fresh->aiAskingText()->text(), QStringLiteral("Asking Anthropic…"));
        QVERIFY(!fresh->explainButton()->isVisibleTo(fresh.get()));
        // The release has to come before the wait below, which would otherwise have nothing to end
        // it.
        ai.provider->release();
        blockingWait(std::move(asking));
        // Both the text and the error are kept, but only the text is shown; the error label
        // appears when no text came, as in the last case below.
        QCOMPARE(fresh->aiSummary(), std::optional<QString>("Partly "));
        QCOMPARE(fresh->aiSummaryError(), std::optional<QString>("The provider hung up."));
        QVERIFY(fresh->aiText()->isVisibleTo(fresh.get()));
        QVERIFY(!fresh->aiErrorText()->isVisibleTo(fresh.get()));

        ai.provider->pieces.clear();
        ai.provider->failure = QStringLiteral("No model.");
        ai.provider->hold = false;
        const auto failing = detailOf(fx, commit, &ai.prefs);
        blockingWait(failing->runExplainCommit());
        QVERIFY(failing->aiErrorText()->isVisibleTo(failing.get()));
        QCOMPARE(failing->aiErrorText()->text(), QStringLiteral("No model."));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
PELK_TEST_CLASS(CommitDetailViewTest)
#include "CommitDetailViewTest.moc"
