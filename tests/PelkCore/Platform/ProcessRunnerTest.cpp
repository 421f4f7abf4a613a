/*
 * Runs real child processes through ProcessRunner and checks what comes back: exit codes, signals,
 * captured streams, limits, cancellation and launch errors. Each test fills a ProcessRequest,
 * often with a /bin/sh script from shell(), and passes it to runSync() or to run() with
 * blockingWait(); an expected launch or output-limit failure arrives as a ProcessError. Two helper
 * entry points let the suite's own executable act as the child, for what can be seen only from
 * inside a child or after its parent has died. Scripts that outlive a call report pids, through
 * captured output or a file in a TempTree, so that the tests can check whether those processes are
 * gone.
 */
#include "SpawnedProcess.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/ProcessRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTest>

#include <optional>

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

// Arguments appended later become the script's positional parameters, starting at $0. A test that
// wants a path as "$1" therefore appends a placeholder "sh" first and the path second.
ProcessRequest shell(const QString &script)
{
    ProcessRequest request;
    request.program = QStringLiteral("/bin/sh");
    request.arguments = {QStringLiteral("-c"), script};
    return request;
}

// Yields nothing when the run returns a result, which includes a tool that exits with an error
// code, because only a thrown ProcessError counts as failure here. The result itself is dropped,
// so a test that needs the output has to run the request again.
std::optional<ProcessError> failureOf(const ProcessRequest &request)
{
    try {
        ProcessRunner::runSync(request);
    } catch (const ProcessError &error) {
        return error;
    }
    return std::nullopt;
}

// Lines that are not a positive number are skipped, including the empty piece after the last
// newline: "12\n34\n" splits into three pieces and gives two pids.
QList<qint64> pidsIn(const QByteArray &output)
{
    QList<qint64> pids;
    for (const QByteArray &line : output.split('\n')) {
        bool ok = false;
        const qint64 pid = line.trimmed().toLongLong(&ok);
        if (ok && pid > 0)
            pids << pid;
    }
    return pids;
}

// The seed is fixed, so a given size yields the same bytes on each run. The extra word covers
// sizes that are not a multiple of four: 10 bytes need 10 / 4 + 1 = 3 words, of which 10 of the 12
// bytes are copied out.
QByteArray randomBytes(qsizetype size)
{
    QList<quint32> words(size / 4 + 1);
    QRandomGenerator(20240611).fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), size);
}

// Writes the parent-death signal this process was started with to the file named first.
PELK_TEST_HELPER(reportDeathSignal)
{
    // Stays -1 if prctl fails, which differs from both values the test expects, so a failed query
    // cannot look like "no signal set".
    int signal = -1;
    ::prctl(PR_GET_PDEATHSIG, &signal);
    QFile file(arguments.value(0));
    // Even the signal 0 is written as one character, so a successful write returns more than zero.
    // The buffered data reaches the file when the QFile is destroyed on return.
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray::number(signal)) > 0 ? 0 : 1;
}

// Runs a tool that writes its pid to the file named first and then waits for ever.
PELK_TEST_HELPER(runToolForEver)
{
    // exec replaces the shell without changing its pid, so the number written is also the pid of
    // the sleep that follows.
    ProcessRequest request = shell(QStringLiteral("echo $$ > \"$1\"; exec sleep 100000"));
    request.arguments << QStringLiteral("sh") << arguments.value(0);
    // Zero means no time limit, so the tool does not end by a timeout while the test is watching
    // it.
    request.timeoutMs = 0;
    ProcessRunner::runSync(request);
    return 0;
}

// /proc/self/exe refers to whichever process looks at it, so the link is resolved here, to a real
// path that names this test program for the child as well.
QString suiteExecutable()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace

// Qt Test calls each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the test it is named after. A failed QVERIFY or QCOMPARE returns from the slot at once,
// which is why cleanup has to come before a check or sit in a destructor.
class ProcessRunnerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Passes text that a shell would split, expand or execute and expects it back unchanged. If
    // one of the touch commands were run, the marker file would exist at the end.
    void argumentsArePassedLiterally()
    {
        PelkTest::TempTree tree;
        const QString marker = tree.path(QStringLiteral("pwned"));
        ProcessRequest request;
        request.program = QStringLiteral("printf");
        // printf repeats its format until the arguments are used up, so each argument comes out on
        // its own bracketed line. That makes argument boundaries visible: "two words" split in two
        // would print two lines, and the empty argument still prints [].
        request.arguments = {QStringLiteral("[%s]\\n"),
                             QStringLiteral("two words"),
                             QStringLiteral("it's \"quoted\""),
                             QStringLiteral("a; touch %1").arg(marker),
                             QStringLiteral("$(touch %1)").arg(marker),
                             QStringLiteral("`touch %1`").arg(marker),
                             QStringLiteral("*"),
                             QStringLiteral("$HOME"),
                             QString(),
                             QStringLiteral("naïve ✓")};
        request.workingDirectory = tree.root();
        // Gives an expanded * something to match in the working directory: it would print
        // [only-file] instead of [*].
        tree.makeFile(QStringLiteral("only-file"));
        const ProcessResult result = ProcessRunner::runSync(request);
        QVERIFY(result.succeeded());
        QCOMPARE(result.outputText(),
                 QStringLiteral("[two words]\n[it's \"quoted\"]\n[a; touch %1]\n[$(touch %1)]\n[`touch %1`]\n[*]\n[$HOME]\n[]\n[naïve ✓]\n")
                     .arg(marker));
        QVERIFY(!QFile::exists(marker));
    }

    void exitCodesSignalsAndBothStreams_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("success") << "echo out; echo err >&2" << 0 << 0 << QByteArray("out\n") << QByteArray("err\n");
        QTest::newRow("exit code") << "echo partial; echo why >&2; exit 3" << 3 << 0 << QByteArray("partial\n") << QByteArray("why\n");
        // A child ended by a signal has no exit code, which the result shows as -1 with the
        // signal's number beside it. USR1 is not handled by the script, so its default action ends
        // the shell.
        QTest::newRow("signal") << "echo before; kill -USR1 $$" << -1 << int(SIGUSR1) << QByteArray("before\n") << QByteArray();
        QTest::newRow("killed") << "kill -KILL $$" << -1 << int(SIGKILL) << QByteArray() << QByteArray();
    }

    void exitCodesSignalsAndBothStreams()
    {
        QFETCH(QString, script);
        QFETCH(int, exitCode);
        QFETCH(int, signal);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, error);
        // Goes through the future returned by run(), where most other tests call runSync().
        const ProcessResult result = blockingWait(ProcessRunner::run(shell(script)));
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.signal, signal);
        QCOMPARE(result.standardOutput, output);
        QCOMPARE(result.standardError, error);
        QCOMPARE(result.succeeded(), exitCode == 0 && signal == 0);
        QVERIFY(!result.timedOut);
        QVERIFY(!result.cancelled);
    }

    // A runner that drains one stream to its end before the other deadlocks on these: the
    // child blocks on a full stderr pipe while the runner waits for stdout to end.
    void largeOutputOnBothStreams_data()
    {
        QTest::addColumn<QString>("script");
        // 6000000 bytes are far more than a pipe holds by default, so the shell cannot reach the
        // second command until its errors are being read.
        QTest::newRow("stderr first") << "yes err | head -c 6000000 >&2; yes out | head -c 6000000";
        // The first pipeline runs in the background while the second writes, so both streams fill
        // together. The final wait keeps the shell alive until the background writer has finished.
        QTest::newRow("at once") << "yes out | head -c 6000000 & yes err | head -c 6000000 >&2; wait";
    }

    void largeOutputOnBothStreams()
    {
        QFETCH(QString, script);
        ProcessRequest request = shell(script);
        request.timeoutMs = 120000;
        const ProcessResult result = ProcessRunner::runSync(request);
        QVERIFY(result.succeeded());
        QCOMPARE(result.standardOutput.size(), qsizetype(6000000));
        QCOMPARE(result.standardError.size(), qsizetype(6000000));
        // "out\n" and "err\n" are four bytes each, so 1500000 repeats make exactly 6000000 bytes.
        // Comparing the content as well as the size also catches blocks that were reordered or
        // mixed between the streams.
        QVERIFY(result.standardOutput == QByteArray("out\n").repeated(1500000));
        QVERIFY(result.standardError == QByteArray("err\n").repeated(1500000));
    }

    // Every call has an output cap; a tool that prints past it is ended and the call fails
    // with the limit named, whichever stream it floods, and however much more it would print.
    void outputPastTheLimitEndsTheTool_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<qint64>("limit");
        // True when the script's output passes the limit and the run must fail; false when the run
        // must succeed.
        QTest::addColumn<bool>("passes");
        QTest::newRow("endless output") << "cat /dev/zero" << qint64(1 << 20) << true;
        QTest::newRow("endless errors") << "cat /dev/zero >&2" << qint64(1 << 20) << true;
        // Each stream stays below 1048576 bytes, but together they reach 1200000, so this row
        // fails unless both count against one shared limit.
        QTest::newRow("both streams together") << "head -c 600000 /dev/zero; head -c 600000 /dev/zero >&2" << qint64(1 << 20) << true;
        // The shell itself prints nothing and just sleeps; the flood comes from a background
        // process that has inherited its stdout.
        QTest::newRow("a descendant floods") << "(cat /dev/zero &) ; sleep 60" << qint64(1 << 20) << true;
        // The limit is inclusive: 1048576 bytes with a limit of 1048576 is still a success.
        QTest::newRow("exactly the limit") << "head -c 1048576 /dev/zero" << qint64(1 << 20) << false;
        // echo adds a newline, so six bytes meet a limit of four.
        QTest::newRow("a tiny limit") << "echo 12345" << qint64(4) << true;
    }
    void outputPastTheLimitEndsTheTool()
    {
        QFETCH(QString, script);
        QFETCH(qint64, limit);
        QFETCH(bool, passes);
        ProcessRequest request = shell(script);
        request.outputLimit = limit;
        request.timeoutMs = 120000;
        const auto error = failureOf(request);
        if (!passes) {
            QVERIFY(!error);
            // failureOf() drops the result, so the request runs a second time to show that no byte
            // was lost at the limit.
            QCOMPARE(ProcessRunner::runSync(request).standardOutput.size(), qsizetype(limit));
            return;
        }
        QVERIFY(error);
        QCOMPARE(error->kind(), ProcessError::Kind::OutputTooLarge);
        QCOMPARE(error->outputLimit(), limit);
        // 1 << 20 is the value that the message words as 1 MiB; the row with the four-byte limit
        // checks just the kind and the number.
        if (limit == (1 << 20))
            QCOMPARE(error->message(), QStringLiteral("The tool “/bin/sh” was stopped because its output passed the limit of 1 MiB."));
    }

    void standardInputRoundTrip_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("toStandardError");
        // With empty input cat must still see its standard input end. If the pipe were left open,
        // or the child read from somewhere else, it would wait.
        QTest::newRow("nothing reads as end of input") << "cat" << QByteArray() << false;
        QTest::newRow("small") << "cat" << QByteArray("hello\nworld") << false;
        // cat writes while we still write: feeding stdin must not block reading.
        QTest::newRow("10 MB binary") << "cat" << randomBytes(10 * 1024 * 1024) << false;
        QTest::newRow("10 MB to stderr") << "cat >&2" << randomBytes(10 * 1024 * 1024) << true;
    }

    // The input must come back complete on the chosen stream while the other stays empty, so bytes
    // sent to the wrong stream are caught too.
    void standardInputRoundTrip()
    {
        QFETCH(QString, script);
        QFETCH(QByteArray, input);
        QFETCH(bool, toStandardError);
        ProcessRequest request = shell(script);
        request.standardInput = input;
        request.timeoutMs = 120000;
        const ProcessResult result = ProcessRunner::runSync(request);
        QVERIFY(result.succeeded());
        QVERIFY((toStandardError ? result.standardError : result.standardOutput) == input);
        QVERIFY((toStandardError ? result.standardOutput : result.standardError).isEmpty());
    }

    // A protocol on the standard streams: each answer is written as the output it answers
    // arrives, standard input stays open between them, and closes once the conversation says
    // it is done (the child, reading to the end of its input, then ends by itself).
    void aConversationAnswersOutputAsItArrives()
    {
        ProcessRequest request = shell(QStringLiteral(
            "while read line; do echo \"got $line\"; done; echo end"));
        // The opening line starts the exchange: the child prints nothing until it has read one, so
        // without it both sides would wait.
        request.standardInput = "1\n";
        request.timeoutMs = 60000;
        QByteArray seen;
        int answers = 0;
        // Output may arrive in pieces, so it is collected in seen and answered only once it ends
        // in a newline. An empty answer with done left alone means there is nothing to say yet.
        request.converse = [&seen, &answers](QByteArrayView output, bool *done) {
            seen.append(output);
            if (!seen.endsWith('\n'))
                return QByteArray();
            ++answers;
            // Takes the number from the latest line: after "got 1\ngot 2\n" the last piece is "got
            // 2", mid(4) leaves "2", and the answer is "3\n". When "got 3" arrives, done is set
            // and nothing more is sent.
            const int last = seen.trimmed().split('\n').constLast().mid(4).toInt();
            *done = last >= 3;
            return last < 3 ? QByteArray(QByteArray::number(last + 1) + '\n') : QByteArray();
        };
        const ProcessResult result = ProcessRunner::runSync(request);
        QVERIFY(result.succeeded());
        QCOMPARE(result.standardOutput, QByteArray("got 1\ngot 2\ngot 3\nend\n"));
        // A lower bound, because the child's closing "end" line may reach the callback as well.
        QVERIFY(answers >= 3);
    }

    void childThatIgnoresItsInputEndsNormally()
    {
        // Writing to a pipe nobody reads raises SIGPIPE; it must not end this process.
        ProcessRequest request = shell(QStringLiteral("exec 0<&-; echo done"));
        // 8 MiB do not fit into a default pipe buffer, so the input cannot all be handed over
        // before the child closes its end.
        request.standardInput = QByteArray(8 * 1024 * 1024, 'x');
        const ProcessResult result = ProcessRunner::runSync(request);
        QVERIFY(result.succeeded());
        QCOMPARE(result.standardOutput, QByteArray("done\n"));
    }

    // An ignored signal stays ignored in processes the shell starts, so SIGTERM ends neither the
    // shell nor its sleep. The run has to move on to SIGKILL after the 300 ms of grace, and for
    // the descendant as well as the child; the script prints both pids so that each can be
    // checked.
    void timeLimitEndsAChildThatIgnoresTermAndItsDescendants()
    {
        ProcessRequest request = shell(QStringLiteral("trap '' TERM; sleep 1000 & echo $!; echo $$; echo started >&2; wait; wait"));
        request.timeoutMs = 1000; // ample time to set the trap first
        request.graceMs = 300;
        const ProcessResult result = ProcessRunner::runSync(request);
        QVERIFY(result.timedOut);
        QVERIFY(!result.cancelled);
        QVERIFY(!result.succeeded());
        // SIGKILL rather than SIGTERM proves that the trap was in place when the limit struck.
        QCOMPARE(result.signal, int(SIGKILL));
        QCOMPARE(result.standardError, QByteArray("started\n"));
        const QList<qint64> pids = pidsIn(result.standardOutput);
        QCOMPARE(pids.size(), 2);
        for (qint64 pid : pids)
            QVERIFY2(isGone(pid), qPrintable(QStringLiteral("process %1 outlived the run").arg(pid)));
    }

    // A child that reacts to SIGTERM within the grace period keeps its own exit code, and what it
    // prints after the signal is still captured. The run counts as timed out all the same.
    void timeLimitLetsAChildThatHandlesTermFinish()
    {
        // A shell runs a trap only between foreground commands, so the loop sleeps in short steps
        // to react soon after the signal.
        ProcessRequest request = shell(QStringLiteral("trap 'echo cleaned; exit 7' TERM; echo ready; while :; do sleep 0.05; done"));
        request.timeoutMs = 1000; // ample time to set the trap first
        request.graceMs = 5000;
        const ProcessResult result = ProcessRunner::runSync(request);
        QVERIFY(result.timedOut);
        QCOMPARE(result.exitCode, 7);
        QCOMPARE(result.standardOutput, QByteArray("ready\ncleaned\n"));
    }

    // The shell exits at once, but its background sleep has inherited stdout and keeps the pipe
    // open. Waiting for the end of output alone would take 1000 seconds, so the leftover process
    // has to be ended, and that must not turn the child's success into a failure.
    void descendantHoldingTheOutputIsEndedWhenTheChildExits()
    {
        ProcessRequest request = shell(QStringLiteral("sleep 1000 & echo $!"));
        request.timeoutMs = 0; // no limit: only the runner's own cleanup can end the wait
        const ProcessResult result = ProcessRunner::runSync(request);
        QVERIFY(result.succeeded());
        const QList<qint64> pids = pidsIn(result.standardOutput);
        QCOMPARE(pids.size(), 1);
        QVERIFY(isGone(pids.first()));
    }

    // A launcher (xdg-open) hands over to an application that must keep running: neither the
    // launcher's exit nor its time limit may end what it started, and the application must not
    // be left writing into pipes nobody reads.
    void launcherLeavesWhatItStartedRunning_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("timesOut");
        // The noise on both streams must not appear in the result, which the test expects to be
        // empty for launchers.
        QTest::newRow("launcher exits at once") << QStringLiteral("sleep 1000 & echo $! > \"$1\"; echo noise; echo noise >&2") << false;
        // The launcher itself never finishes in time, so this row covers the time limit: the
        // launcher is ended, yet the sleep it waits for must live on.
        QTest::newRow("launcher waits for it") << QStringLiteral("sleep 1000 & echo $! > \"$1\"; wait") << true;
    }

    void launcherLeavesWhatItStartedRunning()
    {
        QFETCH(QString, script);
        QFETCH(bool, timesOut);
        PelkTest::TempTree tree;
        const QString marker = tree.path(QStringLiteral("started"));
        ProcessRequest request = shell(script);
        request.arguments << QStringLiteral("sh") << marker;
        request.leavesDescendants = true;
        request.timeoutMs = timesOut ? 1500 : 0; // ample time to write the marker first
        request.graceMs = 300;
        const ProcessResult result = ProcessRunner::runSync(request);
        QCOMPARE(result.timedOut, timesOut);
        QCOMPARE(result.succeeded(), !timesOut);
        QVERIFY(result.standardOutput.isEmpty());
        QVERIFY(result.standardError.isEmpty());
        const qint64 pid = tree.read(QStringLiteral("started")).trimmed().toLongLong();
        // Also guards the kill below: kill() with pid 0 would signal the test's own process group.
        QVERIFY(pid > 0);
        // The answer is stored before the process is killed and checked afterwards, so a failed
        // check cannot leave the sleep running.
        const bool alive = !isGone(pid);
        ::kill(pid_t(pid), SIGKILL);
        QVERIFY2(alive, "the launched process was ended with its launcher");
    }

    // A tool dies with Pelk: a killed process leaves nothing running for it. A launcher's
    // work is meant to outlive Pelk, and only it is exempt.
    void childrenEndWithTheProcessButLaunchers_data()
    {
        QTest::addColumn<bool>("launcher");
        // The parent-death signal expected in the child, as the text the helper writes: SIGTERM
        // for a tool, 0 (none set) for a launcher.
        QTest::addColumn<QByteArray>("signal");
        QTest::newRow("tool") << false << QByteArray::number(SIGTERM);
        QTest::newRow("launcher") << true << QByteArray("0");
    }

    // Starts the suite's own executable as the child. The parent-death setting survives the exec,
    // so the helper can read it back with prctl and leave it in a file for comparison.
    void childrenEndWithTheProcessButLaunchers()
    {
        QFETCH(bool, launcher);
        QFETCH(QByteArray, signal);
        PelkTest::TempTree tree;
        ProcessRequest request;
        request.program = suiteExecutable();
        request.arguments = {QStringLiteral("--helper"), QStringLiteral("reportDeathSignal"), tree.path(QStringLiteral("signal"))};
        request.leavesDescendants = launcher;
        request.timeoutMs = 60000;
        QVERIFY(ProcessRunner::runSync(request).succeeded());
        QCOMPARE(tree.read(QStringLiteral("signal")), signal);
    }

    // Involves three processes: this test, a second copy of the suite that calls runSync(), and
    // the sleep started by that copy. The middle one is killed, and the sleep must then end
    // although nothing is left to clean up after it.
    void aKilledRunnerLeavesNoTool()
    {
        PelkTest::TempTree tree;
        const QString pidFile = tree.path(QStringLiteral("pid"));
        SpawnedProcess runner;
        SpawnedProcess::Options options;
        options.output = SpawnedProcess::Stream::inherit;
        QVERIFY(runner.start(suiteExecutable(), {QStringLiteral("--helper"), QStringLiteral("runToolForEver"), pidFile}, options));
        // The file exists before the pid is in it, because the shell creates it first. The
        // trailing newline shows that the number is complete.
        QTRY_VERIFY_WITH_TIMEOUT(tree.read(QStringLiteral("pid")).endsWith('\n'), 30000);
        const qint64 tool = tree.read(QStringLiteral("pid")).trimmed().toLongLong();
        QVERIFY(tool > 0 && !isGone(tool));
        // Set up before the kill, so the endless sleep is removed on whichever later check the
        // slot returns.
        const auto endTool = qScopeGuard([tool] { ::kill(pid_t(tool), SIGKILL); }); // should the test fail
        runner.kill();
        QVERIFY(runner.waitForExit(10000));
        QVERIFY(runner.crashed());
        // Polled, because the tool gets its signal as a consequence of the runner's death and may
        // still exist for a moment afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(isGone(tool), 10000);
    }

    // With no time limit set, cancelling is what has to end this run. The child does not handle
    // SIGTERM, so the first signal suffices and the result names SIGTERM, not SIGKILL.
    void cancellationEndsTheChild()
    {
        PelkTest::TempTree tree;
        const QString marker = tree.path(QStringLiteral("started"));
        CancellationSource source;
        ProcessRequest request = shell(QStringLiteral("echo $$ > \"$1\"; exec sleep 1000"));
        request.arguments << QStringLiteral("sh") << marker;
        request.timeoutMs = 0;
        QFuture<ProcessResult> future = ProcessRunner::run(request, source.token());
        // Cancelling before the child has started would test a different case, so the test first
        // waits for a complete pid line.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker) && tree.read(QStringLiteral("started")).endsWith('\n'), 10000);
        QVERIFY(!future.isFinished());
        source.cancel();
        const ProcessResult result = blockingWait(future);
        QVERIFY(result.cancelled);
        QVERIFY(!result.timedOut);
        QCOMPARE(result.signal, int(SIGTERM));
        QVERIFY(isGone(tree.read(QStringLiteral("started")).trimmed().toLongLong()));
    }

    // A token that is already cancelled gives a normal result marked as cancelled, not an error,
    // and the program must not be started at all: touch would leave a file behind.
    void cancelledBeforeStartRunsNothing()
    {
        PelkTest::TempTree tree;
        CancellationSource source;
        source.cancel();
        ProcessRequest request;
        request.program = QStringLiteral("/usr/bin/touch");
        request.arguments = {tree.path(QStringLiteral("ran"))};
        const ProcessResult result = ProcessRunner::runSync(request, source.token());
        QVERIFY(result.cancelled);
        QVERIFY(!tree.exists(QStringLiteral("ran")));
    }

    void missingToolIsNamed_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("bare name") << "pelk-no-such-tool";
        QTest::newRow("absolute path") << "/nonexistent/pelk-tool";
        // A folder exists, so it is not reported as missing; starting it is refused with
        // "Permission denied" instead.
        QTest::newRow("folder is no tool") << "/usr/bin";
    }

    void missingToolIsNamed()
    {
        QFETCH(QString, program);
        ProcessRequest request;
        request.program = program;
        // Without this flag the test would pass if no error were thrown, since the comparisons sit
        // inside the catch block.
        bool caught = false;
        try {
            blockingWait(ProcessRunner::run(request)); // the error must cross the future unchanged
        } catch (const ProcessError &error) {
            caught = true;
            if (program == QLatin1String("/usr/bin")) {
                QCOMPARE(error.kind(), ProcessError::Kind::LaunchFailed);
                QCOMPARE(error.message(), QStringLiteral("The tool “/usr/bin” could not be started: Permission denied."));
            } else {
                QCOMPARE(error.kind(), ProcessError::Kind::ToolMissing);
                QCOMPARE(error.tool(), program);
                QCOMPARE(error.message(), QStringLiteral("The tool “%1” could not be found.").arg(program));
            }
        }
        QVERIFY(caught);
    }

    void bareNamesAreLookedUpOnTheRequestsPath()
    {
        PelkTest::TempTree tree;
        const QString tool = tree.makeFile(QStringLiteral("bin/pelk-probe"), "#!/bin/sh\necho probed \"$@\"\n");
        QVERIFY(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Created without execute permission and placed ahead of the real tool on the search path
        // further down, so the lookup has to go past it.
        tree.makeFile(QStringLiteral("plain/pelk-probe"), "#!/bin/sh\necho not executable\n");

        ProcessRequest request;
        request.program = QStringLiteral("pelk-probe");
        request.arguments = {QStringLiteral("x")};
        // The request has no PATH of its own yet, so the tool in the temporary folder cannot be
        // found.
        QCOMPARE(failureOf(request)->kind(), ProcessError::Kind::ToolMissing);

        // Empty and relative entries never count, and a file without execute permission is skipped.
        request.environment.insert(QStringLiteral("PATH"), QStringLiteral("::.:bin:%1:%2").arg(tree.path(QStringLiteral("plain")), tree.path(QStringLiteral("bin"))));
        // Makes the relative "bin" entry name a real folder for the child, yet findExecutable()
        // must still return the tool's absolute path.
        request.workingDirectory = tree.root();
        QCOMPARE(ProcessRunner::runSync(request).standardOutput, QByteArray("probed x\n"));
        QCOMPARE(ProcessRunner::findExecutable(QStringLiteral("pelk-probe"), request.environment.value(QStringLiteral("PATH"))), tool);
        const QString found = ProcessRunner::findExecutable(QStringLiteral("sh"));
        QVERIFY(found.startsWith(u'/') && found.endsWith(QLatin1String("/sh")));

        // A program given with a path is not searched for. The file exists but may not be
        // executed, so the error is LaunchFailed rather than ToolMissing.
        request.program = tree.path(QStringLiteral("plain/pelk-probe"));
        const auto refused = failureOf(request);
        QVERIFY(refused);
        QCOMPARE(refused->kind(), ProcessError::Kind::LaunchFailed);
        QCOMPARE(refused->message(), QStringLiteral("The tool “%1” could not be started: Permission denied.").arg(request.program));
    }

    // Program arguments are C strings, which end at the first NUL: this one would reach the tool
    // as just "safe". The request is refused with an error instead of running with a shortened
    // argument.
    void nulBytesAreRefusedRatherThanCut()
    {
        ProcessRequest request;
        request.program = QStringLiteral("printf");
        request.arguments = {QStringLiteral("safe%1; rm -rf ~").arg(QChar(u'\0'))};
        auto error = failureOf(request);
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("The tool “printf” could not be started: Invalid argument."));
        request.arguments.clear();
        // An environment entry is stored as name=value, so this would become "A=B=c" and the child
        // would read a variable A with the value "B=c". The arguments are cleared first so that
        // the name is the sole cause of the failure.
        request.environment.insert(QStringLiteral("A=B"), QStringLiteral("c"));
        error = failureOf(request);
        QVERIFY(error);
        QCOMPARE(error->kind(), ProcessError::Kind::LaunchFailed);
    }

    // Added, replaced and removed variables must show up in the child, while the rest is
    // inherited, as TZ shows. The test relies on the suite itself running with HOME set and LC_ALL
    // set to C.UTF-8.
    void environmentChangesReachOnlyTheChild()
    {
        QVERIFY(qEnvironmentVariableIsSet("HOME"));
        ProcessRequest request;
        request.program = QStringLiteral("/usr/bin/env");
        request.environment.insert(QStringLiteral("PELK_PROBE"), QStringLiteral("a b;$(c)"));
        request.environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        request.unsetEnvironment << QStringLiteral("HOME");
        const QStringList lines = ProcessRunner::runSync(request).outputText().split(u'\n');
        QVERIFY(lines.contains(QStringLiteral("PELK_PROBE=a b;$(c)")));
        QVERIFY(lines.contains(QStringLiteral("LC_ALL=C")));
        // The replaced variable must appear once; an entry appended beside the inherited one would
        // give two lines.
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^LC_ALL="))).size(), 1);
        QVERIFY(lines.filter(QRegularExpression(QStringLiteral("^HOME="))).isEmpty());
        QVERIFY(lines.contains(QStringLiteral("TZ=%1").arg(qEnvironmentVariable("TZ"))));

        // The changes must not have been made in this process, where they would leak into later
        // tests and children.
        QVERIFY(!qEnvironmentVariableIsSet("PELK_PROBE"));
        QVERIFY(qEnvironmentVariableIsSet("HOME"));
        QCOMPARE(qEnvironmentVariable("LC_ALL"), QStringLiteral("C.UTF-8"));
    }

    void workingDirectory()
    {
        PelkTest::TempTree tree;
        const QString folder = tree.makeDir(QStringLiteral("with space"));
        ProcessRequest request;
        request.program = QStringLiteral("pwd");
        request.workingDirectory = folder;
        QCOMPARE(ProcessRunner::runSync(request).outputText(), folder + u'\n');

        // A missing folder and a missing program both amount to "no such file" for the system, so
        // the error kind has to tell them apart.
        request.workingDirectory = tree.path(QStringLiteral("gone"));
        const auto error = failureOf(request);
        QVERIFY(error);
        QCOMPARE(error->kind(), ProcessError::Kind::WorkingDirectoryMissing);
        QCOMPARE(error->message(), QStringLiteral("The tool “pwd” could not be started because the folder “%1” does not exist.").arg(request.workingDirectory));
    }

    void invalidUtf8IsDecodedLeniently()
    {
        ProcessRequest request;
        request.program = QStringLiteral("printf");
        // printf turns the octal escapes into the bytes 0xFF and 0xC3. The first is never valid in
        // UTF-8, and the second opens a two-byte sequence that "(" cannot complete.
        request.arguments = {QStringLiteral("a\\377b\\303(c ✓\\n")};
        const ProcessResult result = ProcessRunner::runSync(request);
        // The literal is split after \xff because a hex escape takes in as many hex digits as
        // follow, and the "b" would be read as one. The raw bytes are kept as they came.
        QCOMPARE(result.standardOutput, QByteArray("a\xff" "b\xc3(c \xe2\x9c\x93\n"));
        // Each bad byte becomes one U+FFFD, and decoding carries on with the next character, so
        // the "(" and the valid check mark survive.
        QCOMPARE(result.outputText(), QStringLiteral("a\uFFFDb\uFFFD(c ✓\n"));
        request.program = QStringLiteral("/bin/sh");
        request.arguments = {QStringLiteral("-c"), QStringLiteral("printf 'bad \\377 end' >&2")};
        QCOMPARE(ProcessRunner::runSync(request).errorText(), QStringLiteral("bad \uFFFD end"));
    }
};

PELK_TEST_CLASS(ProcessRunnerTest)
#include "ProcessRunnerTest.moc"
