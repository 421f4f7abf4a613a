#include "TerminalSession.h"

#include "PTYProcess.h"
#include "ShellFolderChange.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/Paths.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/ProcessRunner.h"
#include "Platform/WorkPool.h"
#include "Terminal/TerminalGrid.h"
#include "Terminal/TerminalScreen.h"
#include "Terminal/TerminalText.h"
#include "Platform/PostTo.h"

#include <QCoro/QCoroFuture>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace Pelk {

namespace {

// How long, and how often, the shell's folder is read after a line went to it (a cd into a
// slow mount takes its time; the frames of any output it prints read it as well).
constexpr int kFolderWatchMs = 5000;
constexpr int kFolderWatchIntervalMs = 20;

QString procEntry(qint64 pid, const char *name)
{
    return QStringLiteral("/proc/%1/").arg(pid) + QLatin1String(name);
}

QString echoLine(const QString &command)
{
    return QStringLiteral("$ ") + command + u'\n';
}

QString localPathOf(const QUrl &url)
{
    return url.isLocalFile() ? FileNameCodec::localPath(url) : url.path();
}

} // namespace

TerminalSession::TerminalSession(QObject *parent)
    : QObject(parent), m_cwd(FileNameCodec::fileUrl(Paths::homeDir())),
      m_screen(std::make_shared<TerminalScreen>(24, 80))
{
    connect(&m_recall, &TerminalRecall::commandsChanged, this, &TerminalSession::commandHistoryChanged);
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, &TerminalSession::publishFrame);
    m_folderWatch.setInterval(kFolderWatchIntervalMs);
    connect(&m_folderWatch, &QTimer::timeout, this, [this] {
        followShellFolder();
        if (!m_pty || m_folderWatchSince.elapsed() >= kFolderWatchMs)
            m_folderWatch.stop();
    });
}

TerminalSession::~TerminalSession()
{
    m_oneShots.cancel();
    // First of all: once the shell is terminated no callback of it runs any more.
    m_pty.reset();
}

QString TerminalSession::output() const
{
    if (!m_output) {
        const QString text = m_showsScreen ? m_screen->rendering() + m_text : m_text;
        m_output = TerminalText::lastGraphemes(text, TerminalScreen::maxRenderedCharacters);
    }
    return *m_output;
}

void TerminalSession::setOutput(const QString &text)
{
    if (!m_showsScreen && m_text == text)
        return;
    showText(text, false);
}

void TerminalSession::showText(const QString &text, bool afterScreen)
{
    m_showsScreen = afterScreen;
    m_text = text;
    ++m_textVersion;
    m_output.reset();
    Q_EMIT outputChanged();
}

void TerminalSession::setDisplayName(const QString &name)
{
    if (m_displayName == name)
        return;
    m_displayName = name;
    Q_EMIT displayNameChanged();
}

void TerminalSession::setCwd(const QUrl &url)
{
    if (m_cwd == url)
        return;
    m_cwd = url;
    Q_EMIT cwdChanged();
}

bool TerminalSession::hasShell() const
{
    return m_pty != nullptr;
}

qint64 TerminalSession::shellPid() const
{
    return m_pty ? m_pty->pid() : 0;
}

// The terminal's foreground process group, named by its leader's first argument (the name it
// was started by, where /proc's own name is cut at 15 bytes).
QString TerminalSession::foregroundProgram() const
{
    if (!m_pty)
        return QString();
    const qint64 group = m_pty->foregroundGroup();
    if (group <= 0 || group == m_pty->pid())
        return QString();
    // The group may end at any moment: a file that is gone reads as nothing.
    const auto head = [](const QString &path, qint64 bytes) {
        try {
            return FileOps::readHead(path, bytes);
        } catch (const FileSystemError &) {
            return QByteArray();
        }
    };
    QByteArray name = head(procEntry(group, "cmdline"), 4096);
    name.truncate(name.indexOf('\0') < 0 ? name.size() : name.indexOf('\0'));
    name = name.mid(name.lastIndexOf('/') + 1);
    if (name.isEmpty())
        name = head(procEntry(group, "comm"), 64).trimmed();
    return name.isEmpty() ? QStringLiteral("process %1").arg(group) : FileNameCodec::decode(name);
}

// The shell's own folder becomes the session's: what the panel says is where the shell is.
void TerminalSession::followShellFolder()
{
    if (!m_pty)
        return;
    const QByteArray link = FileNameCodec::encode(procEntry(m_pty->pid(), "cwd"));
    char target[4096];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length <= 0 || length >= ssize_t(sizeof target) || target[0] != '/')
        return;
    const QByteArray path(target, length);
    if (path.endsWith(" (deleted)"))
        return;
    setCwd(FileNameCodec::fileUrl(FileNameCodec::decode(path)));
}

void TerminalSession::watchShellFolder()
{
    m_folderWatchSince.restart();
    m_folderWatch.start();
}

QString TerminalSession::userShell()
{
    const QString fromEnvironment = qEnvironmentVariable("SHELL");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    passwd entry{};
    passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_shell &&
        *found->pw_shell)
        return FileNameCodec::decode(found->pw_shell);
    if (::access("/bin/bash", X_OK) == 0)
        return QStringLiteral("/bin/bash");
    return QStringLiteral("/bin/sh");
}

void TerminalSession::start(const QUrl &folder)
{
    if (m_pty) {
        ++m_generation;
        m_pty.reset();
    }
    setCwd(folder);
    m_frameTimer.stop();
    m_folderWatch.stop();
    m_screen->reset();
    showText(QString(), false);
    m_recall.reload();

    const QMap<QString, QString> environment{{QStringLiteral("PS1"), QString()},
                                             {QStringLiteral("PROMPT_COMMAND"), QString()}};
    std::unique_ptr<PTYProcess> pty;
    try {
        pty = PTYProcess::start(userShell(), folder, environment, quint16(m_screen->rows()),
                                quint16(m_screen->cols()));
    } catch (const PTYError &) {
        // Silently no shell: commands then run one-shot.
        Q_EMIT hasShellChanged();
        return;
    }
    const quint64 generation = ++m_generation;
    // Both run on the shell's reader thread. They may use `this`: the session terminates its
    // shell before anything of it goes, and no callback runs once that has returned.
    // A frame of a shell that was stopped or replaced meanwhile is not shown: it would put the
    // old shell's screen back over what was shown since.
    pty->setOnOutput([this, generation, screen = m_screen](QByteArray chunk) {
        if (screen->feed(chunk)) {
            postTo(this, [this, generation] {
                if (generation == m_generation)
                    frameDue();
            });
        }
    });
    pty->setOnExit([this, generation](int exitCode) {
        postTo(this, [this, generation, exitCode] { shellEnded(generation, exitCode); });
    });
    m_pty = std::move(pty);
    m_pty->startReading();
    Q_EMIT hasShellChanged();
}

void TerminalSession::stop()
{
    if (!m_pty)
        return;
    ++m_generation;
    m_frameTimer.stop();
    m_folderWatch.stop();
    m_pty.reset();
    Q_EMIT hasShellChanged();
}

void TerminalSession::sendControlByte(quint8 value)
{
    if (m_pty)
        m_pty->write(QString(QChar(value)).toUtf8());
}

void TerminalSession::clearScreen()
{
    m_screen->clearScreen();
    frameDue();
}

bool TerminalSession::programInForeground() const
{
    if (!m_pty)
        return false;
    const qint64 group = m_pty->foregroundGroup();
    return group > 0 && group != m_pty->pid();
}

void TerminalSession::sendKeys(const QByteArray &bytes)
{
    if (m_pty && !bytes.isEmpty())
        m_pty->write(bytes);
}

void TerminalSession::setSize(quint16 rows, quint16 cols)
{
    const int r = std::clamp(int(rows), 1, TerminalGrid::maxRows);
    const int c = std::clamp(int(cols), 1, TerminalGrid::maxCols);
    if (m_pty)
        m_pty->setWindowSize(quint16(r), quint16(c));
    m_screen->resize(r, c);
}

int TerminalSession::rows() const
{
    return m_screen->rows();
}

int TerminalSession::cols() const
{
    return m_screen->cols();
}

void TerminalSession::appendOutput(const QString &text)
{
    // Bounded like the shell's rendering: one-shot output must not grow without end either.
    showText(TerminalText::lastGraphemes(m_text + text, TerminalScreen::maxRenderedCharacters), m_showsScreen);
}

// A change of the grid: shown at once when the last frame is old enough, else with the next
// frame, so a flood of output costs one rendering per frame.
void TerminalSession::frameDue()
{
    if (m_frameTimer.isActive())
        return;
    const qint64 since = m_sinceFrame.isValid() ? m_sinceFrame.elapsed() : frameIntervalMs;
    if (since >= frameIntervalMs)
        publishFrame();
    else
        m_frameTimer.start(int(frameIntervalMs - since));
}

// The shell wrote: its screen shows again, in place of whatever text was shown or appended.
void TerminalSession::publishFrame()
{
    m_sinceFrame.restart();
    if (!m_screen->takeChange())
        return;
    followShellFolder();
    if (!m_showsScreen || !m_text.isEmpty()) {
        m_showsScreen = true;
        m_text.clear();
        ++m_textVersion;
    }
    m_output.reset();
    Q_EMIT outputChanged();
}

void TerminalSession::shellEnded(quint64 generation, int exitCode)
{
    if (generation != m_generation || !m_pty)
        return;
    m_frameTimer.stop();
    m_folderWatch.stop();
    publishFrame(); // the last output comes before the notice
    m_pty.reset();
    appendOutput(QStringLiteral("\n[shell exited %1]\n").arg(exitCode));
    Q_EMIT hasShellChanged();
}

QCoro::Task<std::optional<QString>> TerminalSession::reverseSearch(QString query)
{
    return m_recall.search(std::move(query), localPathOf(m_cwd));
}

QCoro::Task<> TerminalSession::run(QString text)
{
    const QStringList commands = TerminalText::commandLines(text);
    QPointer<TerminalSession> self(this);
    for (const QString &command : commands) {
        co_await runCommand(command);
        if (!self)
            co_return;
    }
}

QCoro::Task<> TerminalSession::runCommand(QString command)
{
    m_recall.record(command, localPathOf(m_cwd));
    const bool isCd = command == QLatin1String("cd")
                      || (command.startsWith(QLatin1String("cd ")) && !ShellFolderChange::holdsShellOperators(command));
    if (m_pty) {
        // The shell's own echo replaces this line with its next output.
        appendOutput(echoLine(command));
        if (isCd) {
            const QString argument = TerminalText::trimmedHorizontal(QStringView(command).sliced(2));
            const QString line = ShellFolderChange::shellLine(argument, localPathOf(m_cwd));
            // A folder name may hold control characters (an unpacked archive's); written to the
            // terminal they are keys (Ctrl+U erases the line, a carriage return runs what
            // follows), so such a line is never sent.
            if (std::any_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; })) {
                // Shown in the shell's screen, where its own messages are (nothing was written).
                if (m_screen->feed((controlCharactersMessage() + QStringLiteral("\r\n")).toUtf8()))
                    frameDue();
                co_return;
            }
            // The folder's own bytes: a name that is not UTF-8 is the shell's to find as it is.
            m_pty->write(FileNameCodec::encode(line) + '\r');
        } else {
            // Return is CR on every terminal (a program that reads keys takes LF for Ctrl+J).
            m_pty->write(command.toUtf8() + '\r');
        }
        // Whatever the line was (a cd, pushd, a script that moves), the session's folder is
        // the shell's.
        watchShellFolder();
        co_return;
    }
    if (command == QLatin1String("cd") || command == QLatin1String("cd ~")) {
        setCwd(FileNameCodec::fileUrl(Paths::homeDir()));
        appendOutput(echoLine(command));
        co_return;
    }
    if (isCd) {
        co_await changeFolder(command);
        co_return;
    }
    co_await runOneShot(command);
}

// Without a live shell, cd moves the session alone: the next one-shot command starts there.
QCoro::Task<> TerminalSession::changeFolder(QString command)
{
    const QString argument = TerminalText::trimmedHorizontal(QStringView(command).sliced(3));
    const QString base = localPathOf(m_cwd);
    QPointer<TerminalSession> self(this);
    QFuture<std::optional<QString>> looking =
        WorkPool::run(WorkPool::io(), [argument, base] { return ShellFolderChange::target(argument, base); });
    const std::optional<QString> target = co_await WorkPool::joining(looking);
    if (!self)
        co_return;
    if (target) {
        setCwd(FileNameCodec::fileUrl(*target));
        appendOutput(echoLine(command));
    } else {
        appendOutput(QStringLiteral("$ ") + command + QStringLiteral("\ncd: no such file or directory: ") + argument +
                     u'\n');
    }
}

// One command in a fresh login shell: no input, both streams in one, the time limit (SIGTERM,
// then SIGKILL a second later) and the process runner's output cap.
QCoro::Task<> TerminalSession::runOneShot(QString command)
{
    appendOutput(echoLine(command));
    ProcessRequest request;
    request.program = userShell();
    request.arguments = {QStringLiteral("-l"), QStringLiteral("-c"), command};
    if (m_cwd.isLocalFile())
        request.workingDirectory = FileNameCodec::localPath(m_cwd);
    request.timeoutMs = m_commandTimeoutMs;
    request.graceMs = 1000;
    request.mergeStandardError = true;
    const int limitSeconds = qRound(m_commandTimeoutMs / 1000.0);
    QPointer<TerminalSession> self(this);
    QFuture<ProcessResult> running = ProcessRunner::run(request, m_oneShots.token());
    QString text;
    try {
        const ProcessResult result = co_await WorkPool::joining(running);
        text = result.outputText();
        if (result.timedOut) {
            const QString notice = QStringLiteral("command timed out after %1s").arg(limitSeconds);
            text = text.isEmpty() ? notice : text + u'\n' + notice + u'\n';
        }
    } catch (const ProcessError &error) {
        text = QStringLiteral("error: ") + error.message() + u'\n';
    }
    if (!self)
        co_return;
    QString shown = TerminalText::stripANSI(text);
    if (!text.endsWith(u'\n'))
        shown += u'\n';
    appendOutput(shown);
}

} // namespace Pelk
