/*
 * Runs a child through posix_spawn and drives its pipes from the calling thread, without threads
 * or signal handlers. Starting builds the command, the descriptors and the signal state; after
 * that a single poll step moves input out and output in, and the waits and line reads loop over
 * it. Reaping takes the exit status, collects the last output and closes the pipes, and from then
 * on the pid is no longer signalled. Two free functions at the end find and end processes by their
 * command line, whether or not they were started here.
 */
#include "SpawnedProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace PelkTest {

namespace {

// Resets the descriptor to -1, so closing it again does nothing and loops testing for >= 0 stop.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Opens the stream's file for the child at descriptor target; false when the stream is no file.
bool addFile(posix_spawn_file_actions_t *actions, int target, SpawnedProcess::Stream stream, const QByteArray &path)
{
    switch (stream) {
    case SpawnedProcess::Stream::null:
        posix_spawn_file_actions_addopen(actions, target, "/dev/null", target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        return true;
    case SpawnedProcess::Stream::file:
        if (target == STDIN_FILENO)
            posix_spawn_file_actions_addopen(actions, target, path.constData(), O_RDONLY, 0);
        else
            posix_spawn_file_actions_addopen(actions, target, path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        return true;
    case SpawnedProcess::Stream::append:
        posix_spawn_file_actions_addopen(actions, target, path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0666);
        return true;
    // Pipes and a stream joined to the output are set up by start() with dup2.
    default:
        return false;
    }
}

// Reads what the pipe holds now; closes it at its end.
void drain(int &fd, QByteArray &into)
{
    char buffer[65536];
    // The descriptor must be non-blocking: EAGAIN means empty for now and leaves it open, EINTR
    // tries again, and an end or another error closes it, which ends the loop.
    while (fd >= 0) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            into.append(buffer, got);
        else if (got == 0 || (errno != EINTR && errno != EAGAIN))
            closeFd(fd);
        else if (errno == EAGAIN)
            return;
    }
}

} // namespace

SpawnedProcess::~SpawnedProcess()
{
    end();
}

bool SpawnedProcess::start(const QString &program, const QStringList &arguments, const Options &options)
{
    // An object can be started again; the earlier child is ended first, and its output and status
    // are dropped.
    end();
    m_output.clear();
    m_errors.clear();
    m_error.clear();
    m_exitCode = -1;
    m_signal = 0;

    QStringList command{program};
    if (options.parentDeathSignal != 0) {
        // setpriv would start, and fail only in its child: say here that the program is missing.
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            m_error = program + QStringLiteral(": no such program");
            return false;
        }
        // setpriv sets the death signal on itself and then becomes the program, so the pid stays
        // the same. sigabbrev_np gives the name without its prefix, TERM for SIGTERM.
        command = QStringList{QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--pdeathsig"),
                              QString::fromLatin1(::sigabbrev_np(options.parentDeathSignal)), QStringLiteral("--"), program};
    }
    std::vector<QByteArray> bytes;
    for (const QString &each : command + arguments)
        bytes.push_back(QFile::encodeName(each));
    std::vector<char *> argv;
    // The pointers lead into bytes, so they are taken only once that list is complete and it must
    // stay unchanged until the spawn. The same holds for variables and envp.
    for (QByteArray &each : bytes)
        argv.push_back(each.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> variables;
    std::vector<char *> envp;
    if (!options.environment.inheritsFromParent()) {
        for (const QString &each : options.environment.toStringList())
            variables.push_back(each.toLocal8Bit());
        for (QByteArray &each : variables)
            envp.push_back(each.data());
        envp.push_back(nullptr);
    }

    // Every descriptor of the test's own is close-on-exec: other children must not hold a pipe.
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int errors[2] = {-1, -1};
    const auto fail = [&](const QString &why) {
        // Works at every stage of a failed start, because descriptors not opened or already closed
        // are -1.
        for (int *pair : {input, output, errors}) {
            closeFd(pair[0]);
            closeFd(pair[1]);
        }
        m_error = why;
        return false;
    };
    if ((options.input == Stream::pipe && ::pipe2(input, O_CLOEXEC) != 0)
        || (options.output == Stream::pipe && ::pipe2(output, O_CLOEXEC) != 0)
        || (options.errors == Stream::pipe && ::pipe2(errors, O_CLOEXEC) != 0))
        return fail(QString::fromLocal8Bit(std::strerror(errno)));

    // The child carries these actions out in the order they are added. The copies dup2 makes are
    // not close-on-exec, so the child keeps its standard streams and loses the pipes' original
    // descriptors.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input == Stream::pipe)
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    else
        addFile(&actions, STDIN_FILENO, options.input, QFile::encodeName(options.inputFile));
    if (options.output == Stream::pipe)
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    else
        addFile(&actions, STDOUT_FILENO, options.output, QFile::encodeName(options.outputFile));
    if (options.errors == Stream::pipe)
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    else if (options.errors == Stream::output)
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    else
        addFile(&actions, STDERR_FILENO, options.errors, QFile::encodeName(options.errorFile));
    const QByteArray folder = QFile::encodeName(options.workingDirectory);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    // The child starts with the signals as a fresh program has them (the test may ignore SIGPIPE).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    // An empty mask unblocks every signal in the child. An ignored signal would stay ignored
    // across exec, so SIGPIPE is put back to its default separately.
    sigemptyset(&none);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so the message below is made from spawned and
    // not from errno.
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(),
                                       options.environment.inheritsFromParent() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child's ends are closed here whether or not the spawn worked. If the test kept a write
    // end open, its own read would not reach the end of the stream.
    closeFd(input[0]);
    closeFd(output[1]);
    closeFd(errors[1]);
    if (spawned != 0)
        return fail(program + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(spawned)));

    m_pid = pid;
    m_ended = false;
    // Close-on-exec; without one the waits ask every few ms. (glibc 2.36's <sys/pidfd.h> has no
    // C linkage for C++.)
    m_pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    m_input = input[1];
    m_outputPipe = output[0];
    m_errorPipe = errors[0];
    for (int fd : {m_input, m_outputPipe, m_errorPipe}) {
        // One thread serves all three pipes, so a full or empty one must not block the others.
        if (fd >= 0)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    if (m_input >= 0) {
        // A child that ends without reading all of its input must not end the test (as QProcess).
        static const bool ignored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
        Q_UNUSED(ignored);
        m_pendingInput = options.inputData;
        m_keepInput = options.keepInputOpen;
        // Sends what fits into the pipe at once; the rest follows in later pumps, so a large input
        // is finished only while something waits on or reads from the child.
        pump(0);
    }
    return true;
}

bool SpawnedProcess::start(const QString &program, const QStringList &arguments)
{
    return start(program, arguments, Options());
}

bool SpawnedProcess::isRunning() const
{
    if (m_ended)
        return false;
    siginfo_t info{};
    // WNOWAIT: the child stays to be reaped by a wait, which takes its status.
    return ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Takes the child's status once; after that it just returns true. Returns false only while the
// child still runs.
bool SpawnedProcess::reap(bool block)
{
    if (m_ended)
        return true;
    int status = 0;
    pid_t got;
    do
        got = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == 0)
        return false;
    // Set even when waitpid fails, so that waits do not loop for ever; the exit code then stays -1
    // and the signal 0.
    m_ended = true;
    closeFd(m_pidfd);
    if (got == m_pid && WIFEXITED(status))
        m_exitCode = WEXITSTATUS(status);
    else if (got == m_pid && WIFSIGNALED(status))
        m_signal = WTERMSIG(status);
    // What the child wrote before it ended is in the pipes; later writers (its own children)
    // are not waited for.
    drain(m_outputPipe, m_output);
    // The final drain must come before closePipes(), or bytes still in the pipes would be lost.
    drain(m_errorPipe, m_errors);
    closePipes();
    return true;
}

void SpawnedProcess::feedInput()
{
    // Writes until the pipe is full or nothing is left. A partial write removes just the bytes
    // taken, and the loop goes on with the rest.
    while (m_input >= 0 && !m_pendingInput.isEmpty()) {
        const ssize_t wrote = ::write(m_input, m_pendingInput.constData(), std::size_t(m_pendingInput.size()));
        if (wrote > 0) {
            m_pendingInput.remove(0, wrote);
        } else if (errno == EAGAIN) {
            return;
        } else if (errno != EINTR) {
            m_pendingInput.clear(); // the child closed its end
            closeFd(m_input);
        }
    }
    // Reached only when all input is out or the pipe is closed. Closing gives the child its end of
    // input, unless the caller asked to keep it open.
    if (!m_keepInput)
        closeFd(m_input);
}

// One step of the exchange: waits up to the timeout for something to happen, then serves every
// pipe. A negative timeout waits without limit when a pidfd is there.
void SpawnedProcess::pump(int timeoutMs)
{
    feedInput();
    std::vector<pollfd> watched;
    // A pidfd becomes readable when the child ends, which wakes the poll even if all pipes are
    // quiet.
    if (m_pidfd >= 0)
        watched.push_back({m_pidfd, POLLIN, 0});
    // Watched only with input pending: an idle pipe can nearly always be written, and the poll
    // would return at once each time.
    if (m_input >= 0 && !m_pendingInput.isEmpty())
        watched.push_back({m_input, POLLOUT, 0});
    for (int fd : {m_outputPipe, m_errorPipe}) {
        if (fd >= 0)
            watched.push_back({fd, POLLIN, 0});
    }
    // Without a pidfd nothing tells of the child's end: ask again after a few ms.
    const int wait = m_pidfd < 0 && (timeoutMs < 0 || timeoutMs > 5) ? 5 : timeoutMs;
    if (::poll(watched.data(), nfds_t(watched.size()), wait) <= 0)
        return;
    feedInput();
    drain(m_outputPipe, m_output);
    drain(m_errorPipe, m_errors);
}

bool SpawnedProcess::waitForExit(int timeoutMs)
{
    return waitUntilExit(timeoutMs, false);
}

bool SpawnedProcess::waitForExitServingEvents(int timeoutMs)
{
    return waitUntilExit(timeoutMs, true);
}

bool SpawnedProcess::waitUntilExit(int timeoutMs, bool serveEvents)
{
    if (m_pid < 0)
        return false;
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
    // Reaping is tried before the deadline is checked, so a timeout of 0 still notices a child
    // that has already ended. Pumping between tries keeps a child from blocking on a full output
    // pipe.
    while (!reap(false)) {
        if (deadline.hasExpired())
            return false;
        if (!serveEvents) {
            pump(deadline.isForever() ? -1 : int(deadline.remainingTime()));
            continue;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents does not run deleteLater() deletions posted at this loop level, so they
        // are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The child's end wakes the poll at once; the events wait a few ms at most.
        pump(deadline.isForever() ? 5 : int(qMin<qint64>(deadline.remainingTime(), 5)));
    }
    return true;
}

QByteArray SpawnedProcess::readLine(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // A line already buffered is returned without waiting. Reaping drains and closes the pipe, so
    // lines written just before the child's end are still found.
    while (!m_output.contains('\n') && m_outputPipe >= 0 && !deadline.hasExpired()) {
        if (reap(false))
            break;
        pump(int(deadline.remainingTime()));
    }
    const qsizetype end = m_output.indexOf('\n');
    // Text without a line break stays in m_output, and the empty result looks the same as an empty
    // line.
    if (end < 0)
        return {};
    const QByteArray line = m_output.left(end);
    m_output.remove(0, end + 1);
    return line;
}

void SpawnedProcess::terminate()
{
    if (!m_ended) // not reaped: the pid is still the child's own
        ::kill(m_pid, SIGTERM);
}

void SpawnedProcess::kill()
{
    if (!m_ended)
        ::kill(m_pid, SIGKILL);
}

void SpawnedProcess::closeInput()
{
    // Input still pending is written first; if the pipe is full, a later pump finishes it and
    // closes the pipe then.
    m_keepInput = false;
    feedInput();
}

void SpawnedProcess::closePipes()
{
    closeFd(m_input);
    closeFd(m_outputPipe);
    closeFd(m_errorPipe);
    m_pendingInput.clear();
}

void SpawnedProcess::end()
{
    // SIGTERM gets 5 s, then SIGKILL 10 s. Both waits pump, so a child busy writing its last
    // output can finish.
    if (m_pid >= 0 && !m_ended) {
        terminate();
        if (!waitForExit(5000)) {
            kill();
            // A child stuck in the kernel (a FUSE call) is left rather than the test hung.
            waitForExit(10000);
        }
    }
    closeFd(m_pidfd);
    closePipes();
    // The object is back to having no child, so isRunning() is false and the waits return false
    // until the next start.
    m_pid = -1;
    m_ended = true;
}

QList<pid_t> processesMentioning(const QByteArray &text)
{
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const pid_t pid = pid_t(entry.toLongLong(&ok));
        // Entries of /proc that are not numbers are no processes. The caller is left out, as its
        // own command line may hold the text.
        if (!ok || pid == ::getpid())
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !commandLine.open(QIODevice::ReadOnly))
            continue;
        const QByteArray state = stat.readAll();
        // The name in parentheses may itself hold parentheses, so the last one counts: in "42 (a)
        // b) S 1" the state S stands two places after it.
        const qsizetype end = state.lastIndexOf(')');
        // A zombie has already ended and only waits for its parent, so no signal would change it.
        if (end >= 0 && end + 2 < state.size() && state.at(end + 2) == 'Z')
            continue;
        // Arguments are separated by NUL bytes; as spaces they let the text span several
        // arguments, such as "--port 80".
        if (commandLine.readAll().replace('\0', ' ').contains(text))
            found.append(pid);
    }
    return found;
}

void endProcessesMentioning(const QByteArray &text, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    int signal = SIGTERM;
    for (QList<pid_t> left = processesMentioning(text); !left.isEmpty(); left = processesMentioning(text)) {
        // The first pass after the deadline switches to SIGKILL and still sends it; if a process
        // is left on the next pass, 20 ms later, the function gives up.
        if (deadline.hasExpired()) {
            if (signal == SIGKILL)
                return;
            signal = SIGKILL;
        }
        for (const pid_t pid : left)
            ::kill(pid, signal);
        ::usleep(20000);
    }
}

} // namespace PelkTest
