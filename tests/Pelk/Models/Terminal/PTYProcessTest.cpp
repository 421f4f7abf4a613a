#include "TestRegistry.h"
#include "SpawnedProcess.h"
#include "TempTree.h"
#include "TerminalTestSupport.h"

#include "Models/Terminal/PTYProcess.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

using namespace Pelk;

namespace {

// What a shell printed and how it ended, gathered on its reader thread.
class Collector
{
public:
    void attach(PTYProcess &pty)
    {
        pty.setOnOutput([this](QByteArray chunk) {
            std::lock_guard lock(m_mutex);
            m_output += chunk;
        });
        pty.setOnExit([this](int code) {
            m_exitCode = code;
            ++m_exits;
        });
    }
    QByteArray output() const
    {
        std::lock_guard lock(m_mutex);
        return m_output;
    }
    int exits() const { return m_exits; }
    int exitCode() const { return m_exitCode; }

private:
    mutable std::mutex m_mutex;
    QByteArray m_output;
    std::atomic<int> m_exits{0};
    std::atomic<int> m_exitCode{-1};
};

std::unique_ptr<PTYProcess> startShell(const QString &shell, Collector &collector, const QMap<QString, QString> &environment = {})
{
    auto pty = PTYProcess::start(shell, QUrl::fromLocalFile(QDir::tempPath()), environment);
    collector.attach(*pty);
    pty->startReading();
    return pty;
}

// The targets of a listing by `ls -l /proc/PID/fd`.
QStringList descriptorTargets(const QByteArray &output)
{
    QStringList targets;
    for (const QByteArray &line : output.split('\n')) {
        const qsizetype arrow = line.indexOf(" -> ");
        if (arrow > 0)
            targets << QString::fromUtf8(line.mid(arrow + 4)).trimmed();
    }
    return targets;
}

} // namespace

// A shell that leaves its terminal behind when the application dies: started here, then this
// process is killed. The shell's pid goes to standard output first.
PELK_TEST_HELPER(orphanedShell)
{
    auto pty = PTYProcess::start(QStringLiteral("/bin/bash"), QUrl::fromLocalFile(QDir::tempPath()), {});
    pty->startReading();
    std::printf("%lld\n", pty->pid());
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
    return 1;
}

class PTYProcessTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The output comes as the terminal gives it: a line's end is CR LF (the terminal's own
    // output processing), a program that turned that off writes a bare LF, and a lone CR
    // stays; the grid needs them apart.
    void outputComesAsTheTerminalGivesIt()
    {
        Collector collector;
        auto pty = startShell(QStringLiteral("/bin/bash"), collector);
        pty->write("printf 'a\\nb\\r50%%\\r60%%\\n'; stty -opost; printf 'c\\nd\\n'; exit\n");
        QTRY_COMPARE_WITH_TIMEOUT(collector.exits(), 1, 20000);
        const QByteArray output = collector.output();
        QVERIFY2(output.contains("a\r\nb\r50%\r60%\r\n"), output.toPercentEncoding().constData());
        QVERIFY2(output.contains("c\nd\n"), output.toPercentEncoding().constData());
    }

    // From inside: the terminal's name, the size set, and no descriptor but the terminal's.
    void shellSeesItsTerminal_data()
    {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QByteArray>("inheritedTerm"); // empty: none
        QTest::addColumn<QString>("givenTerm");        // empty: none
        QTest::addColumn<QByteArray>("seen");
        QTest::newRow("bash without TERM") << "/bin/bash" << QByteArray() << QString() << QByteArray("xterm-256color");
        QTest::newRow("dash keeps TERM") << "/bin/dash" << QByteArray("vt100") << QString() << QByteArray("vt100");
        QTest::newRow("bash with TERM given") << "/bin/bash" << QByteArray("vt100") << "screen" << QByteArray("screen");
    }

    void shellSeesItsTerminal()
    {
        QFETCH(QString, shell);
        QFETCH(QByteArray, inheritedTerm);
        QFETCH(QString, givenTerm);
        QFETCH(QByteArray, seen);
        const QByteArray savedTerm = qgetenv("TERM");
        if (inheritedTerm.isEmpty())
            qunsetenv("TERM");
        else
            qputenv("TERM", inheritedTerm);
        // A descriptor of ours that is not close-on-exec must not reach the shell either.
        const int leaked = ::open("/dev/null", O_RDONLY);
        QVERIFY(leaked > 2);
        Collector collector;
        QMap<QString, QString> environment;
        if (!givenTerm.isEmpty())
            environment.insert(QStringLiteral("TERM"), givenTerm);
        auto pty = startShell(shell, collector, environment);
        ::close(leaked);
        qputenv("TERM", savedTerm);
        pty->setWindowSize(30, 100);
        pty->write("echo T=[$TERM]; stty size; ls -l /proc/$$/fd; exit 3\n");
        QTRY_COMPARE_WITH_TIMEOUT(collector.exits(), 1, 20000);
        const QByteArray output = collector.output();
        QVERIFY2(output.contains(QByteArray("T=[" + seen + "]")), output.constData());
        QVERIFY2(output.contains("\n30 100\r\n"), output.constData());
        const QStringList targets = descriptorTargets(output);
        QVERIFY2(targets.size() >= 3, output.constData());
        // The terminal itself, or the shell's own copy of it (dash keeps /dev/tty).
        for (const QString &target : targets)
            QVERIFY2(target.startsWith(QLatin1String("/dev/pts/")) || target == QLatin1String("/dev/tty"), qPrintable(target));
        QCOMPARE(collector.exitCode(), 3);
        QVERIFY(!pty->isRunning());
        QVERIFY(TerminalTest::childrenOf(QCoreApplication::applicationPid()).isEmpty());
    }

    void missingShellExits127Once()
    {
        Collector collector;
        auto pty = startShell(QStringLiteral("/nonexistent/shell"), collector);
        QTRY_COMPARE_WITH_TIMEOUT(collector.exits(), 1, 10000);
        QCOMPARE(collector.exitCode(), 127);
        // After the end: writing, resizing and terminating do nothing, and nothing fires again.
        pty->write("echo x\n");
        pty->setWindowSize(10, 10);
        pty->terminate();
        pty->terminate();
        QCOMPARE(collector.exits(), 1);
        QVERIFY(collector.output().isEmpty());
    }

    // bash ignores SIGTERM; the hang-up of the closed terminal ends it and the command it
    // runs, and both are reaped: nothing of them is left, not even a zombie.
    void terminateEndsTheShellAndItsCommand()
    {
        Collector collector;
        auto pty = startShell(QStringLiteral("/bin/bash"), collector);
        const qint64 shell = pty->pid();
        pty->write("sleep 1000\n");
        qint64 sleeper = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto &child : TerminalTest::childrenOf(shell)) {
                    if (child.name == "sleep")
                        sleeper = child.pid;
                }
                return sleeper != 0;
            }(),
            10000);
        pty->terminate();
        pty->write("echo late\n");
        pty->terminate();
        QTRY_VERIFY_WITH_TIMEOUT(!TerminalTest::exists(shell), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(PelkTest::isGone(sleeper), 10000);
        QCOMPARE(collector.exits(), 0);
        QVERIFY(!collector.output().contains("late"));
    }

    // A paste goes out whole, in order, however slowly the terminal takes it.
    void megabytePasteArrivesWhole()
    {
        PelkTest::TempTree tree;
        QByteArray paste;
        QByteArray seed = "pelk";
        while (paste.size() < (1 << 20)) {
            seed = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
            paste += seed.toBase64() + '\n';
        }
        const QString expected = tree.makeFile(QStringLiteral("expected"), paste);
        Collector collector;
        auto pty = PTYProcess::start(QStringLiteral("/bin/bash"), tree.url(), {});
        collector.attach(*pty);
        pty->startReading();
        pty->write("cat > pasted; cmp pasted expected && echo SAME\"\"-FILES; exit\n");
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto &child : TerminalTest::childrenOf(pty->pid())) {
                    if (child.name == "cat")
                        return true;
                }
                return false;
            }(),
            10000);
        pty->write(paste);
        pty->write(QByteArray(1, '\x04'));
        QTRY_COMPARE_WITH_TIMEOUT(collector.exits(), 1, 60000);
        QVERIFY2(collector.output().contains("SAME-FILES"), collector.output().right(300).constData());
        QCOMPARE(PelkTest::readFile(tree.path(QStringLiteral("pasted"))), paste);
        Q_UNUSED(expected);
    }

    // A program printing faster than the screen takes it waits in its write: nothing is read
    // ahead without bound, nothing is lost, and every byte has been handed on before the exit
    // is told.
    void aSlowCallbackHoldsTheProgramBack()
    {
        PelkTest::TempTree tree;
        auto pty = PTYProcess::start(QStringLiteral("/bin/bash"), tree.url(), {});
        std::mutex mutex;
        std::condition_variable released;
        bool holding = true;
        QByteArray output;
        std::atomic<qsizetype> atExit{-1};
        pty->setOnOutput([&](QByteArray chunk) {
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return !holding; });
            output += chunk;
        });
        pty->setOnExit([&](int) {
            std::lock_guard lock(mutex);
            atExit = output.size();
        });
        pty->startReading();
        constexpr int total = 30'000'000;
        pty->write(QByteArray("head -c ") + QByteArray::number(total) + " /dev/zero | tr '\\0' y; touch printed; exit\n");
        QTest::qWait(2000);
        QVERIFY2(!QFileInfo::exists(tree.path(QStringLiteral("printed"))), "the program was read ahead without a bound");
        {
            std::lock_guard lock(mutex);
            holding = false;
        }
        released.notify_all();
        QTRY_VERIFY_WITH_TIMEOUT(atExit.load() >= 0, 120000);
        std::lock_guard lock(mutex);
        QCOMPARE(atExit.load(), output.size());
        QVERIFY(QFileInfo::exists(tree.path(QStringLiteral("printed"))));
        QVERIFY2(output.count('y') >= total, QByteArray::number(output.count('y')).constData());
    }

    // The application killed outright: its shell goes with it.
    void shellDiesWithTheApplication()
    {
        PelkTest::SpawnedProcess helper;
        PelkTest::SpawnedProcess::Options options;
        options.errors = PelkTest::SpawnedProcess::Stream::null;
        QVERIFY(helper.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                             {QStringLiteral("--helper"), QStringLiteral("orphanedShell")}, options));
        QVERIFY(helper.waitForExit(20000));
        bool ok = false;
        const qint64 shell = helper.output().trimmed().toLongLong(&ok);
        QVERIFY(ok && shell > 0);
        QTRY_VERIFY_WITH_TIMEOUT(PelkTest::isGone(shell), 10000);
    }
};

PELK_TEST_CLASS(PTYProcessTest)
#include "PTYProcessTest.moc"
