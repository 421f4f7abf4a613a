// The repository views' small process runner, with /bin/sh children.
#include "TestRegistry.h"
#include "TempTree.h"
#include "../../../PelkCore/Git/GitFixture.h"

#include "Platform/BlockingWait.h"
#include "Views/Git/SubprocessUtil.h"

#include <QTest>

using namespace Pelk;
using namespace PelkTest;
using Kind = SubprocessUtil::Result::Kind;

namespace {

const QUrl sh = QUrl::fromLocalFile(QStringLiteral("/bin/sh"));

SubprocessUtil::Result runShell(const QString &script, const QUrl &cwd, double timeout = 30,
                                qint64 outputLimit = SubprocessUtil::defaultOutputLimit)
{
    return blockingWait(SubprocessUtil::run(sh, {QStringLiteral("-c"), script}, cwd, timeout, {}, outputLimit));
}

} // namespace

class SubprocessUtilTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Both streams are drained while the child runs: 8 MiB written to each at once arrive whole.
    void largeOutputOnBothStreams()
    {
        TempTree tree;
        const auto result = runShell("(yes | head -c 8M >&2) & yes | head -c 8M; wait", tree.url(), 30, qint64(64) << 20);
        QCOMPARE(result.kind, Kind::success);
        QCOMPARE(result.value.exitCode, 0);
        const QByteArray expected = QByteArray("y\n").repeated(4 << 20);
        QVERIFY(result.value.standardOutputBytes == expected);
        QVERIFY(result.value.standardErrorBytes == expected);
    }

    void finishedChildren_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("silent") << "true" << 0 << "" << "";
        QTest::newRow("exit 1 is still a success") << "echo out; echo err >&2; exit 1" << 1 << "out\n" << "err\n";
        // One bad byte never empties a stream, and the other stream is decoded on its own.
        QTest::newRow("bad byte on stderr") << "printf 'caf\\303\\251'; printf 'a\\377b' >&2" << 0 << "café"
                                            << QStringLiteral("a\uFFFDb");
        // Nothing is ever written to the child: it reads /dev/null and does not wait for input.
        QTest::newRow("stdin is /dev/null") << "cat; readlink /proc/$$/fd/0" << 0 << "/dev/null\n" << "";
        QTest::newRow("killed by a signal") << "kill -9 $$" << 9 << "" << "";
    }
    void finishedChildren()
    {
        QFETCH(QString, script);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        TempTree tree;
        const auto result = runShell(script, tree.url());
        QCOMPARE(result.kind, Kind::success);
        QCOMPARE(result.value.exitCode, exitCode);
        QCOMPARE(result.value.standardOutput(), out);
        QCOMPARE(result.value.standardError(), err);
    }

    void runsInTheGivenFolder()
    {
        TempTree tree;
        const QString folder = tree.makeDir("café dir");
        const auto result = runShell("pwd", QUrl::fromLocalFile(folder));
        QCOMPARE(result.value.standardOutput(), folder + "\n");
    }

    // Nothing starts: a missing program, or a folder that is not a local folder (the child would
    // otherwise run in the application's own folder, maybe another repository).
    void spawnFailures_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("folder"); // relative to the tree; "-" for a URL that is not local
        QTest::addColumn<QString>("message");
        QTest::newRow("missing program") << "/nonexistent/tool" << "." << "The tool “/nonexistent/tool” could not be found.";
        QTest::newRow("folder not local") << "/bin/sh" << "-"
                                          << "The tool “/bin/sh” could not be started because the folder “https://example.com/repo” does not exist.";
        QTest::newRow("folder missing") << "/bin/sh" << "gone" << "The tool “/bin/sh” could not be started because the folder “$ROOT/gone” does not exist.";
        QTest::newRow("folder is a file") << "/bin/sh" << "file" << "The tool “/bin/sh” could not be started because the folder “$ROOT/file” does not exist.";
    }
    void spawnFailures()
    {
        QFETCH(QString, program);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        TempTree tree;
        tree.makeFile("file");
        const QUrl cwd = folder == "-" ? QUrl("https://example.com/repo") : tree.url(folder);
        const QString marker = tree.path("ran");
        const auto result = blockingWait(SubprocessUtil::run(QUrl::fromLocalFile(program), {"-c", "touch " + marker}, cwd, 30));
        QCOMPARE(result.kind, Kind::spawnFailed);
        QCOMPARE(result.error.message, message.replace("$ROOT", tree.root()));
        QVERIFY(!tree.exists("ran"));
    }

    // A child that ignores SIGTERM is killed a second after the deadline and reaped before the
    // caller hears of it; what it wrote is dropped.
    void timeLimitEndsAStubbornChild()
    {
        TempTree tree;
        const QString pidFile = tree.path("pid");
        const auto result = runShell("trap '' TERM; echo early; echo $$ > '" + pidFile + "'; exec sleep 60", tree.url(), 0.3);
        QCOMPARE(result.kind, Kind::timedOut);
        QVERIFY(result.value.standardOutputBytes.isEmpty());
        const qint64 pid = readFile(pidFile).trimmed().toLongLong();
        QVERIFY(pid > 0);
        QVERIFY(isGone(pid));
    }

    // Output past the limit ends the child as the time limit would; the caller hears why.
    void outputPastTheLimit()
    {
        TempTree tree;
        const auto result = runShell("yes | head -c 1M; sleep 30", tree.url(), 30, 64 * 1024);
        QCOMPARE(result.kind, Kind::success);
        QCOMPARE(result.value.exitCode, -1);
        QVERIFY(result.value.standardOutputBytes.isEmpty());
        QCOMPARE(result.value.standardError(), QStringLiteral("The tool “/bin/sh” was stopped because its output passed the limit of 64 KiB."));
    }

    // git runs with the service's protective options and never prompts on a terminal.
    void gitRunsAsTheServiceWould()
    {
        TempTree tree;
        FakeGit fake;
        fake.makeScript("bin/git", "#!/bin/sh\nprintf '%s\\0' \"prompt=$GIT_TERMINAL_PROMPT\" \"$PWD\" \"$@\"\n");
        fake.putFirstOnPath();
        GitCall call{{"show", "--no-color", "-x", "--", "*.c"}, tree.url()};
        call.endOfOptionsAt = 2;
        call.literalPathspecs = true;
        const auto result = blockingWait(SubprocessUtil::runGit(call));
        QCOMPARE(result.kind, Kind::success);
        QList<QByteArray> printed = result.value.standardOutputBytes.split('\0');
        printed.removeLast();
        QCOMPARE(printed, (QList<QByteArray>{"prompt=0", tree.root().toUtf8(), "--literal-pathspecs", "show", "--no-color",
                                             "--end-of-options", "-x", "--", "*.c"}));
    }
};

PELK_TEST_CLASS(SubprocessUtilTest)
#include "SubprocessUtilTest.moc"
