/*
 * Runs real shell commands and small programs through runTool, which returns once the tool is
 * done, and through SpawnedProcess, which a test steers while the child lives. The runTool tests
 * compare exit code and both output streams with what the script must produce. The SpawnedProcess
 * tests follow a child through start, input, exit and kill, and through the end of the object or
 * thread that started it.
 */
#include "SpawnedProcess.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include <QFileInfo>
#include <QThread>
#include <QTest>

#include <csignal>
#include <thread>

using namespace PelkTest;

// The test kit's own children: every fixture's server and tool goes through these two.
class SpawnedProcessTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void runToolGivesWhatTheToolDid_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("separateErrors");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("errors");
        // Without separateErrors both streams arrive in output, in the order they were written,
        // and errors stays empty.
        QTest::newRow("merged") << "echo out; echo err >&2; exit 3" << QByteArray() << false << -1 << 3 << QByteArray("out\nerr\n")
                                << QByteArray();
        QTest::newRow("separate") << "echo out; echo err >&2" << QByteArray() << true << -1 << 0 << QByteArray("out\n")
                                  << QByteArray("err\n");
        // More than a pipe holds, both ways: neither side may stall on the other.
        QTest::newRow("large input") << "wc -c" << QByteArray(300000, 'x') << false << -1 << 0 << QByteArray("300000\n")
                                     << QByteArray();
        // Here the bulk goes to the error stream: 200000 zero bytes, while output carries just the
        // count. Reading one stream to its end before the other would block the child once the
        // unread pipe is full.
        QTest::newRow("large output") << "head -c 300000 /dev/zero | tr '\\0' y | wc -c; head -c 200000 /dev/zero >&2" << QByteArray()
                                      << true << -1 << 0 << QByteArray("300000\n") << QByteArray(200000, '\0');
        // The shell exits without reading, so writing the 300000 bytes meets a closed pipe. That
        // must neither end the test process nor change the exit code.
        QTest::newRow("input unread") << "exit 0" << QByteArray(300000, 'x') << false << -1 << 0 << QByteArray() << QByteArray();
        // cat ends only at the end of its input, so empty input still has to reach the child as a
        // closed stream.
        QTest::newRow("no input") << "cat" << QByteArray() << false << -1 << 0 << QByteArray() << QByteArray();
        // What was written before the kill is kept, and the exit code is -1. With exec, sleep
        // takes the shell's place, so the kill hits it directly and leaves no grandchild behind.
        QTest::newRow("killed at the limit") << "echo started; exec sleep 60" << QByteArray() << false << 500 << -1
                                             << QByteArray("started\n") << QByteArray();
        // The child's own child keeps the pipe: the run ends with the child all the same.
        QTest::newRow("daemon left behind") << "sleep 30 & echo parent" << QByteArray() << false << -1 << 0 << QByteArray("parent\n")
                                            << QByteArray();
    }
    void runToolGivesWhatTheToolDid()
    {
        QFETCH(QString, script);
        QFETCH(QByteArray, input);
        QFETCH(bool, separateErrors);
        QFETCH(int, timeoutMs);
        ToolOptions options;
        options.input = input;
        options.separateErrors = separateErrors;
        options.timeoutMs = timeoutMs;
        const ToolRun run = runTool(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, options);
        QTEST(run.exitCode, "exitCode");
        QTEST(run.output, "output");
        QTEST(run.errors, "errors");
    }

    void runToolTakesFolderAndEnvironment()
    {
        TempTree tree;
        ToolOptions options;
        options.workingDirectory = tree.root();
        // Starts from the test's own environment, since the script also prints HOME; an
        // environment with just the new variable would lose it.
        options.environment = QProcessEnvironment::systemEnvironment();
        options.environment.insert(QStringLiteral("PELK_SPAWN_TEST"), QStringLiteral("ä b"));
        const ToolRun run = runTool(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("pwd; echo \"$PELK_SPAWN_TEST\"; echo \"$HOME\"")},
                                    options);
        QCOMPARE(run.exitCode, 0);
        // pwd reports the resolved folder, so the expected path is made canonical in case the
        // temporary folder lies behind a symlink.
        QCOMPARE(QString::fromUtf8(run.output),
                 QFileInfo(tree.root()).canonicalFilePath() + QStringLiteral("\nä b\n") + qEnvironmentVariable("HOME") + u'\n');
        // A program that can't be started gives -1 too, the same code as a killed one.
        QCOMPARE(runTool(QStringLiteral("/nonexistent/tool"), {}, ToolOptions()).exitCode, -1);
    }

    // A server's life: ready line, then input held open until the test closes it.
    void aChildReadsUntilItsInputCloses()
    {
        SpawnedProcess child;
        SpawnedProcess::Options options;
        options.input = SpawnedProcess::Stream::pipe;
        // wc prints its count only at the end of input, so this one line gives no answer until
        // closeInput.
        options.inputData = "first\n";
        options.keepInputOpen = true;
        QVERIFY(child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo ready; wc -l")}, options));
        QCOMPARE(child.readLine(30000), QByteArray("ready"));
        QVERIFY(child.isRunning());
        // False means that the 50 ms ran out with the child still reading; the child is left as it
        // was.
        QVERIFY(!child.waitForExit(50));
        child.closeInput();
        QVERIFY(child.waitForExit(30000));
        QVERIFY(!child.isRunning());
        QCOMPARE(child.exitCode(), 0);
        // The ready line was already taken by readLine, so just the count of one line is left.
        QCOMPARE(child.output().trimmed(), QByteArray("1"));
    }

    void aKilledChildIsReapedAndSaysSo()
    {
        qint64 pid = 0;
        {
            SpawnedProcess child;
            QVERIFY(child.start(QStringLiteral("sleep"), {QStringLiteral("60")}));
            pid = child.pid();
            child.kill();
            QVERIFY(child.waitForExit(30000));
            QVERIFY(child.crashed());
            QCOMPARE(child.exitCode(), -1);
            // Started again, then left to the destructor.
            QVERIFY(child.start(QStringLiteral("sleep"), {QStringLiteral("60")}));
            // Kept outside the block, because the child object is gone when the pid is checked.
            pid = child.pid();
        }
        QVERIFY(isGone(pid));
        SpawnedProcess missing;
        QVERIFY(!missing.start(QStringLiteral("/nonexistent/server"), {}));
        QVERIFY(!missing.errorString().isEmpty());
    }

    // A server must not outlive the test that started it (the thread that started it ends).
    void theParentDeathSignalReachesTheChild()
    {
        TempTree tree;
        const QString pidFile = tree.path(QStringLiteral("pid"));
        SpawnedProcess child;
        // On Linux the parent death signal fires when the thread that made the child ends, not the
        // whole process. A short-lived thread can thus play the dying parent while the test goes
        // on.
        std::thread starter([&child, &pidFile] {
            SpawnedProcess::Options options;
            options.parentDeathSignal = SIGTERM;
            options.output = SpawnedProcess::Stream::null;
            // $$ is the shell's pid, and exec keeps it for sleep, so the number in the file must
            // equal child.pid().
            if (!child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$ > '%1'; exec sleep 60").arg(pidFile)},
                             options))
                return;
            // The thread may end only once the signal is set (the shell runs): until then its
            // end would go unnoticed.
            for (int i = 0; i < 3000 && readFile(pidFile).isEmpty(); ++i)
                QThread::msleep(10);
        });
        starter.join();
        bool ok = false;
        // A failed start shows up here: no pid was written, so the conversion leaves ok false. A
        // QVERIFY inside the thread would only return from the lambda.
        const qint64 pid = readFile(pidFile).trimmed().toLongLong(&ok);
        QVERIFY(ok && pid == child.pid());
        // The limit is half of the sleep's 60 seconds, so a child that missed the signal fails
        // here instead of ending by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!child.isRunning(), 30000);
        QVERIFY(child.waitForExit(30000));
        QVERIFY(child.crashed()); // by SIGTERM, not the minute's end
    }
};

PELK_TEST_CLASS(SpawnedProcessTest)
#include "SpawnedProcessTest.moc"
