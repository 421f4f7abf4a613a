// A diff git does not finish within its time limit (a file of hundreds of megabytes): the
// failure is a sentence naming the file, not git's command line, and a whole repository's
// diff shows every other file. A stand-in git hangs on the diffs that take in huge.txt (the
// whole one included, as git would) and is the real git otherwise; the limit is derived from
// how long a real diff takes here.
#include "TestRegistry.h"
#include "TempTree.h"
#include "GitFixture.h"

#include "Git/GitService.h"
#include "Platform/BlockingWait.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

struct SlowFileRepo
{
    TempTree tree;
    GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));
    FakeGit fake;
    QString program;
    std::chrono::milliseconds limit{0};

    SlowFileRepo()
    {
        for (const char *name : {"a.txt", "huge.txt", "z.txt"})
            repo.write(QString::fromLatin1(name), "one\ntwo\n");
        repo.git({"add", "."});
        repo.git({"commit", "-q", "-m", "three files"});
        for (const char *name : {"a.txt", "huge.txt", "z.txt"})
            repo.write(QString::fromLatin1(name), "one\ntwo and more\n");
        program = fake.makeScript(
            QStringLiteral("bin/git"),
            "#!/bin/sh\n"
            "case \" $* \" in\n"
            "  *\" --name-status \"*) ;;\n"
            "  *\" diff \"*) case \" $* \" in *huge.txt*) exec sleep 60;; *\" -- \"*) ;; *) exec sleep 60;; esac;;\n"
            "esac\n"
            "exec " + realGit().toUtf8() + " \"$@\"\n");
        // Three times what a diff of one file takes here through the same stand-in (its shell
        // and its guard's look at the configuration included), the slowest of a few: on a busy
        // machine one quick read alone makes a limit the next diffs overstay.
        qint64 slowest = 0;
        for (const bool staged : {false, true, false}) {
            QElapsedTimer timer;
            timer.start();
            blockingWait(GitService(program).diffBytes(repo.url("a.txt"), staged, repo.url()));
            slowest = std::max(slowest, timer.elapsed());
        }
        limit = std::chrono::milliseconds(std::max<qint64>(3 * slowest, 300));
    }

    GitService slowGit() const { return GitService(program, std::nullopt, limit); }
};

QStringList sectionPaths(const QByteArray &diff)
{
    QStringList paths;
    for (const QByteArray &line : diff.split('\n')) {
        if (line.startsWith("diff --git a/"))
            paths << QString::fromUtf8(line.mid(13, line.indexOf(" b/") - 13));
    }
    return paths;
}

void expectTimeOutOverHugeFile(const GitError &error)
{
    QCOMPARE(error.kind(), GitError::Kind::timedOut);
    QVERIFY2(error.message().startsWith(QStringLiteral("git diff took longer than ")), qPrintable(error.message()));
    QVERIFY2(error.message().endsWith(QStringLiteral(" over \u201Chuge.txt\u201D and was stopped.")), qPrintable(error.message()));
    QVERIFY(!error.message().contains(QStringLiteral("--")));
}

} // namespace

class DiffTimeLimitTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    void oneFileOutOfTimeIsNamed()
    {
        SlowFileRepo fx;
        const std::optional<GitError> error = failureOf(fx.slowGit().diffBytes(fx.repo.url("huge.txt"), false, fx.repo.url()));
        QVERIFY(error);
        expectTimeOutOverHugeFile(*error);
    }

    void wholeDiffShowsTheFilesInTime_data()
    {
        QTest::addColumn<bool>("staged");
        QTest::newRow("the work tree") << false;
        QTest::newRow("the index") << true;
    }
    void wholeDiffShowsTheFilesInTime()
    {
        QFETCH(bool, staged);
        SlowFileRepo fx;
        if (staged)
            fx.repo.git({"add", "."});
        const GitService git = fx.slowGit();
        const DiffReads::Whole whole = blockingWait(GitService(git).wholeDiffBytes(staged, fx.repo.url()));
        QCOMPARE(sectionPaths(whole.text), (QStringList{"a.txt", "z.txt"}));
        // Each section as git prints it for the file alone.
        const QByteArray a = blockingWait(GitService(realGit()).diffBytes(fx.repo.url("a.txt"), staged, fx.repo.url()));
        QVERIFY(whole.text.startsWith(a));
        QCOMPARE(whole.leftOut.size(), 1);
        expectTimeOutOverHugeFile(whole.leftOut.first());
    }

    // A diff git finishes in time is read once, whole.
    void wholeDiffInTimeIsGitsOwn()
    {
        SlowFileRepo fx;
        GitService git(realGit());
        const DiffReads::Whole whole = blockingWait(git.wholeDiffBytes(false, fx.repo.url()));
        QCOMPARE(whole.text, blockingWait(git.diffBytes(QList<QUrl>(), false, fx.repo.url())));
        QCOMPARE(sectionPaths(whole.text), (QStringList{"a.txt", "huge.txt", "z.txt"}));
        QVERIFY(whole.leftOut.isEmpty());
    }
};

PELK_TEST_CLASS(DiffTimeLimitTest)
#include "DiffTimeLimitTest.moc"
