#include "TestRegistry.h"
#include "SpawnedProcess.h"
#include "TempTree.h"
#include "TerminalTestSupport.h"

#include "Models/Terminal/TerminalSession.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Platform/ProcessRunner.h"
#include "Terminal/TerminalKeys.h"
#include "Terminal/TerminalScreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <pwd.h>
#include <unistd.h>
#include <QThread>

#include <cmath>
#include <csignal>
#include <memory>

using namespace Pelk;

namespace {

constexpr int kShellWait = 20000;
// Wide enough that a temporary path and the shell's message about it stay on one line of the
// screen (the screen breaks longer lines at its edge, and drops a line's trailing blanks).
constexpr quint16 kWideColumns = 400;

void run(TerminalSession &session, const QString &text)
{
    blockingWait(session.run(text));
}

// A session with its own history file, in the tree's folder; live when `shell` is true.
std::unique_ptr<TerminalSession> makeSession(const PelkTest::TempTree &tree, bool shell)
{
    auto session = std::make_unique<TerminalSession>();
    session->setHistoryPath(tree.path(QStringLiteral("history.jsonl")));
    session->start(tree.url());
    if (!shell)
        session->stop();
    return session;
}

} // namespace

class TerminalSessionTest : public QObject
{
    Q_OBJECT
private:
    QByteArray m_savedShell;

private Q_SLOTS:
    void initTestCase()
    {
        m_savedShell = qgetenv("SHELL");
        qputenv("SHELL", "/bin/bash");
    }

    void cleanupTestCase()
    {
        qputenv("SHELL", m_savedShell);
    }

    void cleanup()
    {
        qputenv("SHELL", "/bin/bash");
    }

    void liveShellRunsCommandsAtItsSize()
    {
        PelkTest::TempTree tree;
        auto session = makeSession(tree, true);
        QVERIFY(session->hasShell());
        session->setSize(30, 100);
        run(*session, QStringLiteral("stty size; echo hello\"\"-there"));
        QTRY_VERIFY_WITH_TIMEOUT(session->output().contains(QLatin1String("\nhello-there")), kShellWait);
        QVERIFY2(session->output().contains(QLatin1String("\n30 100\n")), qPrintable(session->output()));
        QCOMPARE(session->rows(), 30);
        QCOMPARE(session->cols(), 100);
    }

    // The real status, then the next command runs one-shot.
    void exitShowsTheStatusAndFallsBackToOneShot()
    {
        PelkTest::TempTree tree;
        auto session = makeSession(tree, true);
        run(*session, QStringLiteral("exit 3"));
        QTRY_VERIFY_WITH_TIMEOUT(session->output().endsWith(QLatin1String("\n[shell exited 3]\n")), kShellWait);
        QVERIFY(!session->hasShell());
        run(*session, QStringLiteral("echo hi"));
        QVERIFY(session->output().endsWith(QLatin1String("\n[shell exited 3]\n$ echo hi\nhi\n")));
    }

    void missingShellExitsWith127Once()
    {
        PelkTest::TempTree tree;
        qputenv("SHELL", "/nonexistent/shell");
        auto session = makeSession(tree, true);
        QTRY_COMPARE_WITH_TIMEOUT(session->output(), QStringLiteral("\n[shell exited 127]\n"), kShellWait);
        run(*session, QStringLiteral("echo x"));
        const ProcessError missing(ProcessError::Kind::ToolMissing, QStringLiteral("/nonexistent/shell"));
        QCOMPARE(session->output(), "\n[shell exited 127]\n$ echo x\nerror: " + missing.message() + "\n");
    }

    // A character and a control sequence split between reads render whole; a byte that is
    // not UTF-8 shows U+FFFD.
    void outputDecodesAcrossReads()
    {
        PelkTest::TempTree tree;
        auto session = makeSession(tree, true);
        run(*session, QStringLiteral("printf 'caf\\303'; sleep 0.2; printf '\\251 \\033[3'; sleep 0.2; printf '1mred\\033[0m \\351!\\n'"));
        QTRY_VERIFY_WITH_TIMEOUT(session->output().contains(QString::fromUtf8("café red \xef\xbf\xbd!")), kShellWait);
    }

    void oneShotCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("shown");
        QTest::newRow("output") << "echo hi" << "hi\n";
        QTest::newRow("both streams in order") << "echo out; echo err >&2; echo out2" << "out\nerr\nout2\n";
        QTest::newRow("no input") << "read line; echo got:[$line]" << "got:[]\n";
        QTest::newRow("escapes stripped") << "printf '\\033[31mred\\033[0m\\r\\n'" << "red\n";
        QTest::newRow("a line feed added") << "printf 'no newline'" << "no newline\n";
        QTest::newRow("nothing printed") << "true" << "\n";
    }

    void oneShotCommands()
    {
        QFETCH(QString, command);
        QFETCH(QString, shown);
        PelkTest::TempTree tree;
        auto session = makeSession(tree, false);
        run(*session, command);
        QCOMPARE(session->output(), "$ " + command + "\n" + shown);
    }

    // A command that outlives the limit is ended; what it wrote before is kept, above the
    // notice. The limit must leave the shell time to start and write: it is three times what a
    // whole "echo" takes on this machine now, in whole seconds (the notice counts seconds),
    // one at least.
    void oneShotTimesOut()
    {
        PelkTest::TempTree tree;
        auto session = makeSession(tree, false);
        QElapsedTimer timer;
        timer.start();
        run(*session, QStringLiteral("echo partial"));
        QCOMPARE(session->output(), QStringLiteral("$ echo partial\npartial\n"));
        const int seconds = std::max(1, int(std::ceil(3.0 * double(timer.elapsed()) / 1000.0)));
        const QString notice = QStringLiteral("command timed out after %1s\n").arg(seconds);
        session->setCommandTimeout(seconds * 1000);
        session->setOutput(QString());
        run(*session, QStringLiteral("sleep 600"));
        QCOMPARE(session->output(), QStringLiteral("$ sleep 600\n") + notice);
        session->setOutput(QString());
        run(*session, QStringLiteral("echo partial; exec sleep 600"));
        QCOMPARE(session->output(), QStringLiteral("$ echo partial; exec sleep 600\npartial\n\n") + notice);
        QTRY_VERIFY(TerminalTest::childrenOf(QCoreApplication::applicationPid()).isEmpty());
    }

    void oneShotOutputIsCapped()
    {
        PelkTest::TempTree tree;
        auto session = makeSession(tree, false);
        run(*session, QStringLiteral("head -c 20000000 /dev/zero | tr '\\0' a"));
        const QString error = ProcessError::outputTooLarge(QStringLiteral("/bin/bash"), ProcessRequest::defaultOutputLimit).message();
        QVERIFY2(session->output().endsWith("\nerror: " + error + "\n"), qPrintable(session->output().right(200)));
    }

    // Output the shell wrote just before it was stopped reaches the session after the stop; it
    // must not put the old shell's screen back over the one-shot commands shown since.
    void aStoppedShellsLastOutputLeavesTheText()
    {
        PelkTest::TempTree tree;
        auto session = makeSession(tree, true);
        QVERIFY(session->hasShell());
        session->sendKeys("echo from-the-shell\n");
        // No events meanwhile: the shell's frame waits in the queue while the shell is stopped.
        QThread::msleep(1500);
        session->stop();
        run(*session, QStringLiteral("echo one-shot"));
        const QString output = session->output();
        QVERIFY2(output.startsWith(QLatin1String("$ echo one-shot\n")) && output.endsWith(QLatin1String("\none-shot\n")),
                 qPrintable(output));
        QVERIFY2(!output.contains(QLatin1String("from-the-shell")), qPrintable(output));
    }

    // A text of several lines is one command per line; control characters never reach the
    // shell.
    void linesRunAsSeparateCommands()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("x"));
        auto session = makeSession(tree, false);
        // (The history file is written off the main thread: ls may or may not see it yet.)
        run(*session, QStringLiteral("ls x\nrm x"));
        QVERIFY2(session->output().contains(QLatin1String("$ ls x\nx\n$ rm x\n\n")), qPrintable(session->output()));
        QVERIFY(!tree.exists(QStringLiteral("x")));
        QCOMPARE(session->commandHistory().mid(session->commandHistory().size() - 2), (QStringList{"ls x", "rm x"}));

        auto live = makeSession(tree, true);
        run(*live, QStringLiteral("echo one\x03\necho two\x1b[A"));
        QTRY_VERIFY_WITH_TIMEOUT(live->output().contains(QLatin1String("\ntwo[A")), kShellWait);
        QVERIFY(live->output().contains(QLatin1String("\none\n")));
        QCOMPARE(live->commandHistory().mid(live->commandHistory().size() - 2), (QStringList{"echo one", "echo two[A"}));
        // The history file is written off the main thread.
        QList<QByteArray> lines;
        QTRY_VERIFY((lines = PelkTest::readFile(tree.path(QStringLiteral("history.jsonl"))).split('\n')).size() >= 5);
        QVERIFY(lines.at(lines.size() - 2).contains("\"cmd\":\"echo two[A\""));
    }

    void builtInCd()
    {
        PelkTest::TempTree tree;
        const QString home = QDir::homePath();
        QDir(home).mkpath(QStringLiteral("Documents"));
        tree.makeFile(QStringLiteral("file"));
        auto session = makeSession(tree, false);
        const QUrl start = session->cwd();
        run(*session, QStringLiteral("cd nosuch"));
        QCOMPARE(session->output(), QStringLiteral("$ cd nosuch\ncd: no such file or directory: nosuch\n"));
        run(*session, QStringLiteral("cd file"));
        QCOMPARE(session->cwd(), start);
        run(*session, QStringLiteral("cd"));
        QCOMPARE(session->cwd(), QUrl::fromLocalFile(home));
        run(*session, QStringLiteral("cd  ~/Documents"));
        QCOMPARE(session->cwd(), QUrl::fromLocalFile(home + "/Documents"));
        run(*session, QStringLiteral("cd ~"));
        run(*session, QStringLiteral("cd .."));
        QCOMPARE(session->cwd(), QUrl::fromLocalFile(QFileInfo(home).absolutePath()));
        run(*session, QStringLiteral("cd ~root"));
        QCOMPARE(session->cwd(), QUrl::fromLocalFile(QStringLiteral("/root")));
        QVERIFY(session->commandHistory().contains(QStringLiteral("cd nosuch")));
    }

    // With a live shell, cd moves the shell: the session's folder is the shell's, and what runs
    // next (pwd, rm) runs where the panel says. The name is one literal argument, whatever
    // blanks, quotes, variables or patterns it holds.
    void cdMovesTheShell_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed"); // %1: the name, %2: the tree
        QTest::newRow("relative") << "plain" << "cd %1";
        QTest::newRow("a blank, a quote and a variable") << "it's a $HOME dir" << "cd %1";
        QTest::newRow("absolute") << "abs {x,y} $x" << "cd %2/%1";
        QTest::newRow("spaces around, quotes inside") << "\"q\" 'q'" << "cd   %1  ";
        QTest::newRow("a backslash and a star") << "a\\b*" << "cd %1";
    }
    void cdMovesTheShell()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        PelkTest::TempTree tree;
        const QString folder = tree.makeDir(name);
        auto session = makeSession(tree, true);
        session->setSize(24, kWideColumns);
        run(*session, QString(typed).replace(QLatin1String("%2"), tree.root()).replace(QLatin1String("%1"), name));
        QTRY_COMPARE_WITH_TIMEOUT(session->cwd(), QUrl::fromLocalFile(folder), kShellWait);
        QCOMPARE(TerminalTest::workingFolderOfProcess(session->shellPid()), folder);
        run(*session, QStringLiteral("pwd; echo DO\"\"NE"));
        QTRY_VERIFY_WITH_TIMEOUT(session->output().contains(QLatin1String("\nDONE")), kShellWait);
        QVERIFY2(session->output().split(u'\n').contains(folder), qPrintable(session->output()));
        QVERIFY(!tree.exists(QStringLiteral("x")) && !tree.exists(QStringLiteral("y")));
        QVERIFY(!tree.exists(name + QStringLiteral("/x")));
    }

    // A cd line that holds shell operators is a command for the shell, run whole (the panel
    // reads no folder out of it): with a live shell the session's folder then follows the
    // shell's; without one it runs once, in the session's folder, which stays.
    void cdWithShellOperatorsIsACommand_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("printed"); // relative to the tree; the folder pwd prints
        QTest::addColumn<QString>("made");    // a file the line made, relative to the tree
        QTest::newRow("&&") << true << "cd sub && pwd" << "sub" << QString();
        QTest::newRow("&&, twice") << true << "cd sub/.. && cd sub && pwd" << "sub" << QString();
        QTest::newRow(";") << true << "cd sub; touch made; pwd" << "sub" << "sub/made";
        QTest::newRow("||") << true << "cd nosuch 2>/dev/null || cd sub; pwd" << "sub" << QString();
        QTest::newRow("a pipe") << true << "cd sub | true; pwd" << "." << QString();
        QTest::newRow("a redirection") << true << "cd sub >out.txt; pwd" << "sub" << "out.txt";
        QTest::newRow("a command substitution") << true << "cd $(echo sub); pwd" << "sub" << QString();
        QTest::newRow("backticks") << true << "cd `echo sub`; pwd" << "sub" << QString();
        QTest::newRow("one-shot") << false << "cd sub && touch made && pwd" << "sub" << "sub/made";
    }
    void cdWithShellOperatorsIsACommand()
    {
        QFETCH(bool, live);
        QFETCH(QString, typed);
        QFETCH(QString, printed);
        QFETCH(QString, made);
        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("sub"));
        auto session = makeSession(tree, live);
        const QUrl start = session->cwd();
        run(*session, typed);
        run(*session, QStringLiteral("echo DO\"\"NE"));
        const QString where = QDir::cleanPath(tree.path(printed));
        QTRY_VERIFY_WITH_TIMEOUT(session->output().contains(QLatin1String("\nDONE")), kShellWait);
        QVERIFY2(session->output().split(u'\n').contains(where), qPrintable(session->output()));
        QVERIFY2(!session->output().contains(QLatin1String("no such file")), qPrintable(session->output()));
        if (!made.isEmpty())
            QVERIFY(tree.exists(made));
        if (live) {
            QTRY_COMPARE_WITH_TIMEOUT(session->cwd(), QUrl::fromLocalFile(where), kShellWait);
            QCOMPARE(TerminalTest::workingFolderOfProcess(session->shellPid()), where);
        } else {
            QCOMPARE(session->cwd(), start);
        }
    }

    // A folder whose name holds control characters is never written to the terminal as part
    // of a cd line: Ctrl+U would erase the line and a carriage return run what follows.
    void cdNeverSendsControlCharacters()
    {
        PelkTest::TempTree tree;
        const QString hostile = QStringLiteral("a\x15touch pwned\r");
        tree.makeDir(hostile + QStringLiteral("/sub"));
        auto session = makeSession(tree, true);
        run(*session, QStringLiteral("pushd a?touch* >/dev/null")); // the shell expands it, not the panel
        QTRY_COMPARE_WITH_TIMEOUT(session->cwd(), QUrl::fromLocalFile(tree.path(hostile)), kShellWait);
        run(*session, QStringLiteral("cd sub"));
        run(*session, QStringLiteral("echo DO\"\"NE"));
        QTRY_VERIFY_WITH_TIMEOUT(session->output().contains(QLatin1String("\nDONE")), kShellWait);
        QVERIFY2(session->output().contains(TerminalSession::controlCharactersMessage()), qPrintable(session->output()));
        QCOMPARE(session->cwd(), QUrl::fromLocalFile(tree.path(hostile)));
        QVERIFY(!tree.exists(QStringLiteral("pwned")) && !tree.exists(hostile + QStringLiteral("/pwned")));
    }

    // A folder whose name is not UTF-8: the cd line names its bytes, so the shell moves into
    // the folder below it and not into a look-alike (or nowhere).
    void cdKeepsTheBytesOfTheFolder()
    {
        PelkTest::TempTree tree;
        const QString odd = tree.makeRawDir("caf\xe9");
        tree.makeRawDir("caf\xe9/sub");
        auto session = makeSession(tree, true);
        run(*session, QStringLiteral("pushd caf? >/dev/null")); // the shell finds it by its bytes
        QTRY_COMPARE_WITH_TIMEOUT(session->cwd(), FileNameCodec::fileUrl(odd), kShellWait);
        run(*session, QStringLiteral("cd sub"));
        QTRY_COMPARE_WITH_TIMEOUT(session->cwd(), FileNameCodec::fileUrl(odd + QStringLiteral("/sub")), kShellWait);
        QCOMPARE(FileNameCodec::encode(FileNameCodec::localPath(session->cwd())), QByteArray(FileNameCodec::encode(tree.root()) + "/caf\xe9/sub"));
    }

    // Home, ~user and .. as the built-in reads them, through the shell; a cd that fails leaves
    // the shell's own message on screen (later output does not take it away) and the folder.
    void cdThroughTheShellGoesHomeAndFails()
    {
        PelkTest::TempTree tree;
        const QString home = QDir::homePath();
        // ~user is the account's own folder, not the HOME the run gives the shell.
        const passwd *account = ::getpwuid(::geteuid());
        QVERIFY(account);
        const QString user = QString::fromLocal8Bit(account->pw_name);
        const QString accountHome = QString::fromLocal8Bit(account->pw_dir);
        if (!QFileInfo(accountHome).isDir() || !QFileInfo(accountHome).isExecutable())
            QSKIP("this account's own folder cannot be entered, so ~user has nowhere to go");
        auto session = makeSession(tree, true);
        session->setSize(24, kWideColumns);
        run(*session, QStringLiteral("cd"));
        QTRY_COMPARE_WITH_TIMEOUT(session->cwd(), QUrl::fromLocalFile(home), kShellWait);
        run(*session, QStringLiteral("cd ~%1/").arg(user));
        QTRY_COMPARE_WITH_TIMEOUT(session->cwd(), QUrl::fromLocalFile(accountHome), kShellWait);
        run(*session, QStringLiteral("cd ~"));
        QTRY_COMPARE_WITH_TIMEOUT(session->cwd(), QUrl::fromLocalFile(home), kShellWait);
        run(*session, QStringLiteral("cd ~%1").arg(user));
        QTRY_COMPARE_WITH_TIMEOUT(session->cwd(), QUrl::fromLocalFile(accountHome), kShellWait);
        run(*session, QStringLiteral("cd ") + tree.root());
        QTRY_COMPARE_WITH_TIMEOUT(session->cwd(), tree.url(), kShellWait);
        run(*session, QStringLiteral("cd .."));
        QTRY_COMPARE_WITH_TIMEOUT(session->cwd(), QUrl::fromLocalFile(QFileInfo(tree.root()).absolutePath()), kShellWait);
        run(*session, QStringLiteral("cd ") + tree.root());
        QTRY_COMPARE_WITH_TIMEOUT(session->cwd(), tree.url(), kShellWait);

        run(*session, QStringLiteral("cd nosuch"));
        run(*session, QStringLiteral("echo AF\"\"TER"));
        QTRY_VERIFY_WITH_TIMEOUT(session->output().contains(QLatin1String("\nAFTER")), kShellWait);
        QVERIFY2(session->output().contains(tree.root() + QStringLiteral("/nosuch: No such file or directory")),
                 qPrintable(session->output()));
        QCOMPARE(session->cwd(), tree.url());
        QCOMPARE(TerminalTest::workingFolderOfProcess(session->shellPid()), tree.root());
    }

    // Lines of emoji and other characters outside the Basic Multilingual Plane, with text after
    // them, come through whole.
    void astralLinesComeThroughWhole()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("emoji.txt"), QStringLiteral("😀😀😀😀😀 hello\n📄📄📄📄📄 report.txt\n日本語 text\n").toUtf8());
        auto session = makeSession(tree, true);
        run(*session, QStringLiteral("cat emoji.txt; echo EN\"\"D"));
        QTRY_VERIFY_WITH_TIMEOUT(session->output().contains(QLatin1String("\nEND")), kShellWait);
        const QStringList lines = session->output().split(u'\n');
        QVERIFY2(lines.contains(QStringLiteral("😀😀😀😀😀 hello")), qPrintable(session->output()));
        QVERIFY(lines.contains(QStringLiteral("📄📄📄📄📄 report.txt")));
        QVERIFY(lines.contains(QStringLiteral("日本語 text")));
    }

    // The program in the terminal's foreground is named while it runs; the shell waiting for a
    // command runs none.
    void namesTheForegroundProgram()
    {
        PelkTest::TempTree tree;
        auto session = makeSession(tree, true);
        QCOMPARE(session->foregroundProgram(), QString());
        run(*session, QStringLiteral("sleep 100"));
        QTRY_COMPARE_WITH_TIMEOUT(session->foregroundProgram(), QStringLiteral("sleep"), kShellWait);
        session->sendControlByte(3);
        QTRY_COMPARE_WITH_TIMEOUT(session->foregroundProgram(), QString(), kShellWait);
        session->stop();
        QCOMPARE(session->foregroundProgram(), QString());
    }

    // A line goes to the terminal ended by CR, as Return does on every terminal: a program
    // that reads the bytes as they come sees CR, never LF (nano's Ctrl+J, Justify).
    void linesEndWithCarriageReturn()
    {
        PelkTest::TempTree tree;
        auto session = makeSession(tree, true);
        run(*session, QStringLiteral("stty -icrnl -icanon min 1; head -c 3 | od -An -tx1; stty sane"));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto &child : TerminalTest::childrenOf(session->shellPid())) {
                    if (child.name == "head" && child.inForeground())
                        return true;
                }
                return false;
            }(),
            kShellWait);
        QVERIFY(session->programInForeground());
        run(*session, QStringLiteral("ab"));
        QTRY_VERIFY2_WITH_TIMEOUT(session->output().contains(QLatin1String("61 62 0d")), qPrintable(session->output()), kShellWait);
        QTRY_VERIFY_WITH_TIMEOUT(!session->programInForeground(), kShellWait);
    }

    // nano in a session draws what it draws in tmux, an independent terminal, at the same size:
    // opened, a page further (scrolling regions, lines inserted and deleted), and edited.
    void nanoDrawsAsInTmux()
    {
        const QString tmux = QStandardPaths::findExecutable(QStringLiteral("tmux"));
        if (tmux.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("nano")).isEmpty())
            QSKIP("tmux or nano is not installed (scripts/packages/test/terminal.txt)");
        PelkTest::TempTree tree;
        QByteArray text;
        for (int i = 1; i <= 80; ++i)
            text += "line " + QByteArray::number(i) + " of the file, " + QByteArray(i % 50, 'x') + "\n";
        tree.makeFile(QStringLiteral("notes.txt"), text);
        tree.makeFile(QStringLiteral("tmux.conf"), "set -g status off\nset -g exit-empty off\n");
        // The server's socket in the tree, and the server in the foreground as this process's
        // child: both go with the run, also one that ctest kills at its limit.
        const QString socket = tree.path(QStringLiteral("tmux.sock"));
        PelkTest::SpawnedProcess server;
        PelkTest::SpawnedProcess::Options serverOptions;
        serverOptions.output = PelkTest::SpawnedProcess::Stream::null;
        serverOptions.errors = PelkTest::SpawnedProcess::Stream::null;
        serverOptions.parentDeathSignal = SIGTERM;
        QVERIFY(server.start(tmux, {"-D", "-u", "-S", socket, "-f", tree.path(QStringLiteral("tmux.conf"))}, serverOptions));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), kShellWait);
        const auto inTmux = [&](const QStringList &arguments) {
            PelkTest::ToolOptions options;
            options.workingDirectory = tree.root();
            options.separateErrors = true;
            options.timeoutMs = 30000;
            return QString::fromUtf8(
                PelkTest::runTool(tmux, QStringList{"-u", "-S", socket, "-f", tree.path(QStringLiteral("tmux.conf"))} + arguments, options)
                    .output);
        };
        inTmux({"new-session", "-d", "-s", "nano", "-x", "80", "-y", "24", "-c", tree.root(), "nano -I notes.txt"});
        const auto stopTmux = qScopeGuard([&] { inTmux({"kill-server"}); });
        auto session = makeSession(tree, true);
        session->setSize(24, 80);
        run(*session, QStringLiteral("TERM=xterm-256color nano -I notes.txt"));

        const auto tidy = [](QStringList lines) {
            for (QString &line : lines) {
                while (line.endsWith(u' '))
                    line.chop(1);
            }
            return lines.join(u'\n');
        };
        const auto tmuxScreen = [&] {
            QStringList lines = inTmux({"capture-pane", "-p", "-t", "nano"}).split(u'\n');
            lines = lines.mid(0, 24);
            while (lines.size() < 24)
                lines << QString();
            return tidy(lines);
        };
        const auto ourScreen = [&] {
            const TerminalScreen::Range range = session->screen()->range();
            QStringList lines;
            for (const TerminalScreen::Line &line : session->screen()->lines(range.end - 24, range.end))
                lines << line.text;
            return tidy(lines);
        };
        const auto alike = [&](const QString &seen) {
            QString theirs;
            QString ours;
            QElapsedTimer waited;
            waited.start();
            do {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                theirs = tmuxScreen();
                ours = ourScreen();
            } while ((theirs != ours || !ours.contains(seen)) && waited.elapsed() < kShellWait);
            if (theirs != ours)
                qWarning().noquote() << "--- tmux:\n" << theirs << "\n--- session:\n" << ours;
            return theirs == ours && ours.contains(seen);
        };
        QVERIFY(alike(QStringLiteral("line 20 of the file")));
        session->sendKeys("\x16"); // Ctrl+V, the next page
        inTmux({"send-keys", "-t", "nano", "C-v"});
        QVERIFY(alike(QStringLiteral("line 30 of the file")));
        // The cursor keys as the panel sends them, in the mode nano asked for.
        const auto key = [&](Qt::Key which) {
            return TerminalKeys::bytes(which, Qt::NoModifier, QString(), session->screen()->applicationCursorKeys());
        };
        QVERIFY(session->screen()->applicationCursorKeys());
        session->sendKeys(key(Qt::Key_Up) + key(Qt::Key_Up) + "hello\rthere" + key(Qt::Key_Down));
        inTmux({"send-keys", "-t", "nano", "Up", "Up", "hello", "Enter", "there", "Down"});
        QVERIFY(alike(QStringLiteral("there")));
        // Up past the top, then Ctrl+C shows where the cursor is.
        for (int i = 0; i < 12; ++i) {
            session->sendKeys(key(Qt::Key_Up));
            inTmux({"send-keys", "-t", "nano", "Up"});
        }
        session->sendKeys("\x03");
        inTmux({"send-keys", "-t", "nano", "C-c"});
        QVERIFY(alike(QStringLiteral("%), col")));
        session->sendKeys("\x18n"); // Ctrl+X, not saved
        QTRY_VERIFY_WITH_TIMEOUT(!session->programInForeground(), kShellWait);
        QCOMPARE(PelkTest::readFile(tree.path(QStringLiteral("notes.txt"))), text);
    }

    void controlByteInterrupts()
    {
        PelkTest::TempTree tree;
        auto session = makeSession(tree, true);
        const qint64 shell = session->shellPid();
        run(*session, QStringLiteral("sleep 100"));
        // Once it is the terminal's foreground job, Ctrl+C reaches it and not the shell.
        QTRY_VERIFY_WITH_TIMEOUT(
            [shell] {
                const auto children = TerminalTest::childrenOf(shell);
                return children.size() == 1 && children.first().name == "sleep" && children.first().inForeground();
            }(),
            kShellWait);
        session->sendControlByte(3);
        run(*session, QStringLiteral("echo status:$?"));
        QTRY_VERIFY_WITH_TIMEOUT(session->output().contains(QLatin1String("\nstatus:130")), kShellWait);
    }

    // A stranger's output through a real terminal: an endless line, huge moves, deep
    // parameters, an operating-system command without end and bytes that are not UTF-8. The
    // shown text stays bounded and what follows still shows.
    void hostileOutputStaysBounded()
    {
        PelkTest::TempTree tree;
        QByteArray hostile(3 << 20, 'A');
        hostile += "\033[999999999999999999A\033[99999999;99999999H\033[-99999999999999999999D";
        hostile += "\033[" + QByteArray(200000, ';') + "m";
        hostile += "\033[" + QByteArray(50000, '9') + "S";
        hostile += "\033]52;c;" + QByteArray(1 << 20, 'x');
        hostile += "\xff\xfe\xc3\n\033]0;title without end";
        const QString file = tree.makeFile(QStringLiteral("hostile"), hostile);
        auto session = makeSession(tree, true);
        run(*session, QStringLiteral("cat hostile; seq 2000; echo MARK\"\"ER"));
        QTRY_VERIFY2_WITH_TIMEOUT(session->output().contains(QLatin1String("\nMARKER")), qPrintable(session->output().right(500)), 60000);
        QVERIFY(session->output().size() <= 2 * TerminalScreen::maxRenderedCharacters);
        run(*session, QStringLiteral("echo al\"\"ive"));
        QTRY_VERIFY_WITH_TIMEOUT(session->output().contains(QLatin1String("\nalive")), kShellWait);
        Q_UNUSED(file);
    }

    void restartReplacesTheShell()
    {
        PelkTest::TempTree tree;
        auto session = makeSession(tree, true);
        const qint64 first = session->shellPid();
        run(*session, QStringLiteral("echo one"));
        session->start(tree.url());
        QVERIFY(session->shellPid() != first);
        QTRY_VERIFY_WITH_TIMEOUT(!TerminalTest::exists(first), kShellWait);
        QVERIFY(!session->output().contains(QLatin1String("[shell exited")));
    }

    void closedSessionsLeaveNoChild()
    {
        // The shells of the cases before end off the main thread, after their sessions have
        // gone: on a busy machine one may still be ending (or be a zombie not yet reaped) here.
        QTRY_VERIFY2_WITH_TIMEOUT(TerminalTest::childrenOf(QCoreApplication::applicationPid()).isEmpty(),
                                  "a child of an earlier case outlived its session", kShellWait);
        PelkTest::TempTree tree;
        std::vector<std::unique_ptr<TerminalSession>> sessions;
        for (int i = 0; i < 20; ++i)
            sessions.push_back(makeSession(tree, true));
        run(*sessions.back(), QStringLiteral("sleep 1000"));
        QCOMPARE(TerminalTest::childrenOf(QCoreApplication::applicationPid()).size(), 20);
        sessions.clear();
        QTRY_VERIFY_WITH_TIMEOUT(TerminalTest::childrenOf(QCoreApplication::applicationPid()).isEmpty(), kShellWait);
    }

    // One file for every session: a new session recalls what another ran, and the search
    // ranks it; without a file the search still finds this session's commands.
    void historyIsSharedAndSearched()
    {
        PelkTest::TempTree tree;
        auto first = makeSession(tree, false);
        for (const QString &command : {QStringLiteral("git status"), QStringLiteral("ls"), QStringLiteral("git log")})
            run(*first, command);
        // The file is written off the main thread: the second session reads it once written.
        QTRY_COMPARE_WITH_TIMEOUT(PelkTest::readFile(tree.path(QStringLiteral("history.jsonl"))).count('\n'), 3, kShellWait);
        auto second = makeSession(tree, false);
        QTRY_COMPARE_WITH_TIMEOUT(second->commandHistory(), (QStringList{"git status", "ls", "git log"}), kShellWait);
        QCOMPARE(second->historyEntry(0, QStringLiteral("gi")), std::optional<QString>("git log"));
        QCOMPARE(second->historyEntry(1, QStringLiteral("gi")), std::optional<QString>("git status"));
        QCOMPARE(blockingWait(second->reverseSearch(QStringLiteral("STAT"))), std::optional<QString>("git status"));

        auto unfiled = std::make_unique<TerminalSession>();
        unfiled->setHistoryPath(tree.path(QStringLiteral("no/such/folder/history.jsonl")));
        run(*unfiled, QStringLiteral("echo findme"));
        QCOMPARE(blockingWait(unfiled->reverseSearch(QStringLiteral("FINDME"))), std::optional<QString>("echo findme"));
        QCOMPARE(blockingWait(unfiled->reverseSearch(QStringLiteral("absent"))), std::nullopt);
    }

    // A session started before another ran a command finds it at the first query: every query
    // reads the file as it is.
    void searchSeesTheNewestHistory()
    {
        PelkTest::TempTree tree;
        auto first = makeSession(tree, false);
        auto second = makeSession(tree, false);
        run(*first, QStringLiteral("echo before"));
        QTRY_COMPARE_WITH_TIMEOUT(PelkTest::readFile(tree.path(QStringLiteral("history.jsonl"))).count('\n'), 1, kShellWait);
        QCOMPARE(blockingWait(second->reverseSearch(QStringLiteral("e"))), std::optional<QString>("echo before"));
        run(*first, QStringLiteral("make fresh-target"));
        QTRY_COMPARE_WITH_TIMEOUT(PelkTest::readFile(tree.path(QStringLiteral("history.jsonl"))).count('\n'), 2, kShellWait);
        QCOMPARE(blockingWait(second->reverseSearch(QStringLiteral("fresh"))), std::optional<QString>("make fresh-target"));
        // This session's own command, whether its line is in the file yet or not.
        run(*second, QStringLiteral("ls own-command"));
        QCOMPARE(blockingWait(second->reverseSearch(QStringLiteral("own-c"))), std::optional<QString>("ls own-command"));
    }

    // Recall seeds from the file's last 1,000 lines, those that do not decode skipped: older
    // lines do not stand in for them.
    void recallReadsTheLast1000Lines_data()
    {
        QTest::addColumn<int>("undecodable");
        QTest::addColumn<QStringList>("recalled");
        QTest::newRow("one older command among the last 1,000 lines") << 998 << QStringList{"older-two", "newest"};
        QTest::newRow("none among them") << 999 << QStringList{"newest"};
    }
    void recallReadsTheLast1000Lines()
    {
        QFETCH(int, undecodable);
        QFETCH(QStringList, recalled);
        PelkTest::TempTree tree;
        const auto line = [](const char *command) -> QByteArray {
            return QByteArray("{\"cmd\":\"") + command + "\",\"cwd\":\"/\",\"ts\":1}\n";
        };
        QByteArray file = line("older-one") + line("older-two");
        for (int i = 0; i < undecodable; ++i)
            file += "{\"cmd\":\"no time\",\"cwd\":\"/\"}\n";
        file += line("newest");
        tree.makeFile(QStringLiteral("history.jsonl"), file);
        auto session = std::make_unique<TerminalSession>();
        session->setHistoryPath(tree.path(QStringLiteral("history.jsonl")));
        QSignalSpy loaded(session.get(), &TerminalSession::commandHistoryChanged);
        session->start(tree.url());
        session->stop();
        // The read may end before start() returns, so count rather than wait for a later emit.
        QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, kShellWait);
        QCOMPARE(session->commandHistory(), recalled);
    }
};

PELK_TEST_CLASS(TerminalSessionTest)
#include "TerminalSessionTest.moc"
