/*
 * Runs small real programs, most of them shell scripts, through RemoteToolRunner and checks what
 * comes back: collected output, lines handed on during the run, and how a run ends by itself, by
 * its output cap, its time limit or the caller's token. Where a tool must be ended, its script
 * first leaves its process id in a file, and the test reads it back to check that the process is
 * gone. Most tests block in runSync; the token test uses run, since it has to cancel while the
 * tool is alive.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Remotes/RemoteToolRunner.h"

#include <QFile>
#include <QMutex>
#include <QTest>

#include <cerrno>
#include <csignal>

using namespace Pelk;
using namespace PelkTest;

namespace {

RemoteToolRequest shell(const QString &script)
{
    RemoteToolRequest request;
    request.tool = QStringLiteral("/bin/sh");
    request.arguments = {QStringLiteral("-c"), script};
    return request;
}

// Gives 0 for a file that is missing, empty or not a number. The shell creates the file before
// echo fills it, so a test that polls must take an empty one as not yet written.
qint64 pidIn(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

} // namespace

class RemoteToolRunnerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A line is handed on once its end has arrived, however the output was cut into pieces; a
    // carriage return ends a line as a line feed does, empty lines are skipped and an unended
    // last line is not handed on.
    void linesWhileTheToolRuns()
    {
        QStringList lines;
        // The first piece stops inside "part", and the sleep gives it time to arrive alone. The
        // second carriage return, and the line feed after "next\r", each end an empty line; "last"
        // has no end and shows up only in the collected output.
        RemoteToolRequest request = shell(QStringLiteral("printf 'f  45%% par'; sleep 0.2; printf 't\\r\\r'; "
                                                         "printf 'next\\r\\nlast'"));
        request.onOutputLine = [&lines](const QString &line) { lines << line; };
        const RemoteToolResult result = RemoteToolRunner::runSync(request);
        QVERIFY(result.succeeded());
        QCOMPARE(lines, QStringList({QStringLiteral("f  45% part"), QStringLiteral("next")}));
        QCOMPARE(result.standardOutput, QByteArray("f  45% part\r\rnext\r\nlast"));
    }

    void largeOutputIsCollectedWhole()
    {
        // Three million bytes are far more than a pipe holds, so the tool would block on its write
        // if its output were read only after it had ended.
        const RemoteToolResult result =
            RemoteToolRunner::runSync(shell(QStringLiteral("head -c 3000000 /dev/zero | tr '\\0' a; echo done >&2")));
        QVERIFY(result.succeeded());
        QCOMPARE(result.standardOutput.size(), 3000000);
        QCOMPARE(result.standardError, QByteArray("done\n"));
    }

    void outputCapEndsARunawayTool()
    {
        RemoteToolRequest request;
        request.tool = QStringLiteral("/usr/bin/yes");
        // `yes` writes without end, so only the cap of 1048576 bytes can finish this run; there is
        // no token to cancel it, and `cancelled` has to stay false.
        request.outputCap = 1 << 20;
        const RemoteToolResult result = RemoteToolRunner::runSync(request);
        QVERIFY(result.outputCapped);
        QVERIFY(!result.cancelled);
        QVERIFY(!result.succeeded());
        QVERIFY(result.standardOutput.size() <= request.outputCap);
    }

    void timeLimitEndsAndReapsTheTool()
    {
        PelkTest::TempTree tree;
        const QString pidFile = tree.path(QStringLiteral("pid"));
        // exec puts sleep in the shell's place under the same process id, so the id in the file is
        // that of the process which must be gone. Without it, sleep could be a child with another
        // id.
        RemoteToolRequest request = shell(QStringLiteral("echo $$ > '%1'; exec sleep 60").arg(pidFile));
        request.timeoutMs = 300;
        request.graceMs = 200;
        const RemoteToolResult result = RemoteToolRunner::runSync(request);
        QVERIFY(result.timedOut);
        QVERIFY(!result.succeeded());
        const qint64 pid = pidIn(pidFile);
        QVERIFY(pid > 0);
        QVERIFY(isGone(pid));
    }

    void callerTokenEndsTheTool()
    {
        PelkTest::TempTree tree;
        const QString pidFile = tree.path(QStringLiteral("pid"));
        CancellationSource source;
        RemoteToolRequest request = shell(QStringLiteral("echo $$ > '%1'; exec sleep 60").arg(pidFile));
        request.timeoutMs = 0;
        request.token = source.token();
        QFuture<RemoteToolResult> run = RemoteToolRunner::run(request);
        // Cancelling before the id is written might catch the tool before it runs, and there would
        // be no process to check afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(pidIn(pidFile) > 0, 10000);
        source.cancel();
        const RemoteToolResult result = blockingWait(run);
        QVERIFY(result.cancelled);
        QVERIFY(!result.outputCapped);
        QVERIFY(isGone(pidIn(pidFile)));
    }

    void standardInputCarriesABatch()
    {
        RemoteToolRequest request;
        request.tool = QStringLiteral("/bin/cat");
        // cat ends only at the end of its input, so a successful run also shows that the input was
        // closed after the batch.
        request.standardInput = "ls -la\nbye\n";
        const RemoteToolResult result = RemoteToolRunner::runSync(request);
        QVERIFY(result.succeeded());
        QCOMPARE(result.standardOutput, request.standardInput);
    }

    void oneBadByteNeverEmptiesTheText()
    {
        // Octal 351 is the byte E9, which in UTF-8 must be followed by continuation bytes; a line
        // feed follows, so that byte alone becomes U+FFFD and the rest stays readable.
        const RemoteToolResult result = RemoteToolRunner::runSync(shell(QStringLiteral("printf 'caf\\351\\nok\\n'")));
        QCOMPARE(result.outputText(), QStringLiteral("caf\uFFFD\nok\n"));
    }

    void failuresAreInTheResult()
    {
        const RemoteToolResult result = RemoteToolRunner::runSync(shell(QStringLiteral("echo no >&2; exit 3")));
        QVERIFY(!result.succeeded());
        QCOMPARE(result.status(), 3);
        QCOMPARE(result.errorText(), QStringLiteral("no\n"));
        RemoteToolRequest missing;
        missing.tool = QStringLiteral("/nonexistent/sftp");
        // A tool that ran and exited with 3 is told in the result, while one that cannot be
        // started throws.
        QVERIFY_THROWS_EXCEPTION(ProcessError, RemoteToolRunner::runSync(missing));
        // The words are joined by plain spaces without quotes, so "a b" can no longer be told from
        // two arguments.
        QCOMPARE(RemoteToolRunner::commandText(QStringLiteral("/bin/x"), {QStringLiteral("a b"), QStringLiteral("c")}),
                 QStringLiteral("/bin/x a b c"));
    }
};

PELK_TEST_CLASS(RemoteToolRunnerTest)
#include "RemoteToolRunnerTest.moc"
