/*
 * Exercises how GitService starts a git program, collects its two output streams and turns a bad
 * ending into an error with a kind, an exit code and a message. Mostly a shell script written by
 * FakeGit stands in for git, so a test decides what is printed, how long it takes and how it
 * exits; a few tests use the real git. Calls return futures: blockingWait takes the value of one
 * expected to succeed, failureOf the error of one expected to fail. Each test builds its own
 * service and temporary folders, but the process environment, PATH included, is shared by them
 * all.
 */
#include "TestRegistry.h"
#include "TempTree.h"
#include "GitFixture.h"

#include "Git/GitService.h"
#include "Platform/BlockingWait.h"

#include <QFile>
#include <QTest>

#include <cerrno>
#include <csignal>

using namespace Pelk;
using namespace PelkTest;
using namespace std::chrono_literals;

namespace {

// Signal 0 delivers nothing and only checks that the process exists. ESRCH is tested because kill
// can also fail with EPERM, which means the process is still there.
bool processIsGone(pid_t pid)
{
    // A zombie still answers kill(0): gone means ended and reaped.
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

} // namespace

// Qt Test runs the private slots in order; a slot ending in _data fills a table, and its namesake
// runs once per row. Q_OBJECT in a .cpp file needs the .moc include after the class.
class GitRunnerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    void successIgnoresErrorOutput()
    {
        FakeGit fake;
        TempTree tree;
        // The exact comparison below also shows that the trailing newline of the output is kept
        // and that the warning isn't mixed in.
        GitService service(fake.makeScript("chatty", "#!/bin/sh\necho out\necho warning >&2\nexit 0\n"));
        QCOMPARE(blockingWait(service.runRaw({"anything"}, tree.url())), QStringLiteral("out\n"));
    }

    void failureCarriesErrorOrOutputText_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("sentence");
        // Both streams carry text here, so the expected sentence shows that error output wins over
        // standard output.
        QTest::newRow("error output") << QByteArray("#!/bin/sh\necho ignored\necho 'fatal: bad thing' >&2\nexit 3\n")
                                      << "git do it failed (exit 3): fatal: bad thing";
        QTest::newRow("empty error output") << QByteArray("#!/bin/sh\necho 'said on stdout'\nexit 128\n")
                                            << "git do it failed (exit 128): said on stdout";
        // With no text on either stream the sentence still ends in a colon and a space.
        QTest::newRow("nothing said") << QByteArray("#!/bin/sh\nexit 1\n") << "git do it failed (exit 1): ";
    }
    void failureCarriesErrorOrOutputText()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, sentence);
        FakeGit fake;
        TempTree tree;
        GitService service(fake.makeScript("failing", script));
        const auto error = failureOf(service.runRaw({"do", "it"}, tree.url()));
        // QVERIFY returns from the test when it fails, so the dereferences below are reached only
        // with an error present.
        QVERIFY(error);
        QCOMPARE(error->kind(), GitError::Kind::commandFailed);
        QCOMPARE(error->message(), sentence);
    }

    void realGitErrorReadsAsGitWroteIt()
    {
        TempTree tree;
        const GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));
        const auto error = failureOf(GitService().switchBranch("feature", repo.url()));
        QVERIFY(error);
        QCOMPARE(error->exitCode(), 128);
        QCOMPARE(error->message(), QStringLiteral("git switch feature failed (exit 128): fatal: invalid reference: feature"));
    }

    void largeOutputOnBothStreams()
    {
        FakeGit fake;
        TempTree tree;
        // Each stream gets 3,000,000 bytes, far more than a pipe holds by default. A runner that
        // read standard output to its end before touching error output would hang: the script
        // would block writing the b's with standard output still open.
        const QString script = fake.makeScript("loud",
            "#!/bin/sh\nhead -c 3000000 /dev/zero | tr '\\0' a\nhead -c 3000000 /dev/zero | tr '\\0' b >&2\nexit 0\n");
        GitService service(script);
        const QString out = blockingWait(service.runRaw({"log"}, tree.url()));
        QCOMPARE(out.size(), 3000000);

        // Standard input that git never reads, while it fills both pipes.
        QVERIFY(!failureOf(service.applyPatch(QByteArray(200000, 'p'), false, false, tree.url())));
    }

    void timeLimitEndsAndReapsGit()
    {
        FakeGit fake;
        TempTree tree;
        // The script writes its shell's process id here. exec keeps that id and the ignored
        // SIGTERM, so the id read back is that of the sleep itself.
        const QString pidFile = tree.path("pid");
        // Ignores SIGTERM, so only the forced kill ends it.
        const QString script = fake.makeScript("hang", "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\ntrap '' TERM\nexec sleep 1000\n");
        // The limit of 1000 ms is what the message below words as "1 second".
        GitService service(script, std::nullopt, 1000ms);
        const auto error = failureOf(service.fetch(tree.url()));
        QVERIFY(error);
        QCOMPARE(error->exitCode(), -1);
        // A sentence, not git's command line.
        QCOMPARE(error->kind(), GitError::Kind::timedOut);
        QCOMPARE(error->message(), QStringLiteral("git fetch took longer than 1 second and was stopped."));
        // toInt gives 0 for a missing or garbled number, and kill would take 0 as the caller's own
        // process group, hence the check that follows.
        const pid_t pid = pid_t(tree.read("pid").trimmed().toInt());
        QVERIFY(pid > 0);
        QVERIFY(processIsGone(pid));
    }

    void gitThatCannotStart()
    {
        TempTree tree;
        QCOMPARE(failureOf(GitService("/nonexistent/git").runRaw({"status"}, tree.url()))->message(),
                 QStringLiteral("git is not installed on this system"));

        // Looked up on PATH at each call: a PATH without git means no git.
        const QByteArray savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(tree.root()));
        const auto error = failureOf(GitService().runRaw({"status"}, tree.url()));
        // Restored before any check, since a failing QVERIFY returns at once and would leave the
        // changed PATH to later tests.
        qputenv("PATH", savedPath);
        QVERIFY(error);
        QCOMPARE(error->kind(), GitError::Kind::gitNotInstalled);
    }

    void folderMustBeALocalFolder_data()
    {
        QTest::addColumn<QUrl>("folder");
        QTest::newRow("missing folder") << QUrl::fromLocalFile("/nonexistent/folder");
        QTest::newRow("remote location") << QUrl("pelk-sftp://host/home/me");
        QTest::newRow("a file") << QUrl::fromLocalFile("/etc/hostname");
    }
    void folderMustBeALocalFolder()
    {
        QFETCH(QUrl, folder);
        FakeGit fake;
        GitService service(fake.program());
        const auto error = failureOf(service.runRaw({"status"}, folder));
        QVERIFY(error);
        QCOMPARE(error->kind(), GitError::Kind::notARepository);
        // No recorded call means the folder was refused before git was started.
        QCOMPARE(fake.calls().size(), 0);
        // Discovery answers none instead.
        QCOMPARE(blockingWait(service.discoverRepo(folder)), std::nullopt);
    }

    void programAndEnvironment()
    {
        FakeGit fake;
        TempTree tree;
        fake.putFirstOnPath();
        // Through env, "git" leads; named directly, it does not.
        blockingWait(GitService("/usr/bin/env").runRaw({"--version"}, tree.url()));
        blockingWait(GitService(fake.program()).runRaw({"--version"}, tree.url()));
        const auto calls = fake.calls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(0).arguments, QStringList{"--version"});
        QCOMPARE(calls.at(1).arguments, QStringList{"--version"});
        QCOMPARE(calls.at(0).cwd, tree.root());

        // A complete environment replaces the inherited one.
        const QString printer = fake.makeScript("env-printer", "#!/bin/sh\nenv\n");
        // PATH is passed along because the script has to find env itself. The absence of HOME
        // below shows that the map isn't merged into the inherited variables.
        GitService isolated(printer, QMap<QString, QString>{{"PATH", "/usr/bin:/bin"}, {"ONLY_THIS", "1"}});
        const QString env = blockingWait(isolated.runRaw({}, tree.url()));
        const QStringList lines = env.split('\n', Qt::SkipEmptyParts);
        QVERIFY(lines.contains("ONLY_THIS=1"));
        for (const QString &line : lines)
            QVERIFY2(!line.startsWith("HOME=") && !line.startsWith("GIT_AUTHOR_NAME="), qPrintable(line));
    }

    // Reads of one folder that start together (every list of a repository and discovery at
    // start-up) wait for one listing of its configuration, not one each.
    void readsStartedTogetherListTheConfigurationOnce()
    {
        TempTree tree;
        const GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));
        // One changed file gives each status below exactly one entry.
        repo.write("a", "changed\n");
        FakeGit fake(FakeGit::Mode::Wrapper);
        // The listing takes a second, so that the reads surely overlap it.
        const QString slow = fake.makeScript("slowconfig", "#!/bin/sh\n"
                                                         "case \"$*\" in *--show-origin*) sleep 1;; esac\n"
                                                         "exec '" + QFile::encodeName(fake.program()) + "' \"$@\"\n");
        GitService service(slow);
        QList<QFuture<QList<GitFileEntry>>> reads;
        // All four reads start before any is waited for; waiting inside this loop would run them
        // one after another, with nothing to share.
        for (int i = 0; i < 4; ++i)
            reads << service.status(repo.url());
        for (const QFuture<QList<GitFileEntry>> &read : std::as_const(reads))
            QCOMPARE(blockingWait(read).size(), 1);
        // Four reads, one listing: the count comes from the calls the fake recorded, and the
        // service's own counter has to agree.
        QCOMPARE(fake.countCalls({"--show-origin", "--name-only", "--list"}), 1);
        QCOMPARE(service.guardProbes(), 1);
    }
};

PELK_TEST_CLASS(GitRunnerTest)
#include "GitRunnerTest.moc"
