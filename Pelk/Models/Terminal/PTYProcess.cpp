#include "PTYProcess.h"

#include "Platform/FileNameCodec.h"
#include "Platform/UniqueFd.h"

#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace Pelk {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr qsizetype kReadSize = 64 * 1024;
// Reads per wake-up before the loop looks at writes and the stop request again.
constexpr int kReadsPerRound = 16;
// Once the shell has exited, how long whatever it left holding the terminal may keep the
// output open before the session ends anyway.
constexpr milliseconds kLinger{200};
// Once the output has ended, how long the shell may take to exit by itself.
constexpr milliseconds kExitWait{1000};
// Between SIGTERM and SIGKILL.
constexpr milliseconds kGrace{1000};

std::vector<char *> pointersOf(std::vector<QByteArray> &strings)
{
    std::vector<char *> pointers;
    pointers.reserve(strings.size() + 1);
    for (QByteArray &string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The child's environment: ours, TERM kept or set, then the caller's variables on top.
std::vector<QByteArray> childEnvironment(const QMap<QString, QString> &extra)
{
    std::vector<QByteArray> entries;
    bool hasTerm = false;
    for (char **entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        const qsizetype equals = text.indexOf('=');
        if (equals <= 0)
            continue;
        const QString name = FileNameCodec::decode(text.left(equals));
        if (extra.contains(name))
            continue;
        hasTerm = hasTerm || name == QLatin1String("TERM");
        entries.push_back(text);
    }
    if (!hasTerm && !extra.contains(QStringLiteral("TERM")))
        entries.push_back(QByteArrayLiteral("TERM=xterm-256color"));
    for (auto it = extra.begin(); it != extra.end(); ++it)
        entries.push_back(FileNameCodec::encode(it.key()) + '=' + FileNameCodec::encode(it.value()));
    return entries;
}

int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 0;
}

// Everything the forked child does before exec: only async-signal-safe calls, on strings made
// before the fork.
[[noreturn]] void becomeShell(pid_t parent, int slave, const char *program, char *const *argv, char *const *envp,
                              const char *folder)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) // the application ended before the line above
        ::_exit(127);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        ::dup2(slave, fd);
    if (::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, 0) != 0) {
        const long most = ::sysconf(_SC_OPEN_MAX);
        for (long fd = STDERR_FILENO + 1; fd < (most > 0 ? most : 1024); ++fd)
            ::close(int(fd));
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (folder)
        (void)::chdir(folder);
    ::execve(program, argv, envp);
    ::_exit(127);
}

} // namespace

struct PTYProcess::Shared
{
    pid_t pid = -1;
    UniqueFd pidfd;
    UniqueFd wake;

    std::mutex mutex; // the master, the queued input and the stop request
    UniqueFd master;
    QByteArray pending;
    qsizetype pendingOffset = 0;
    bool stopRequested = false;
    bool threadStarted = false;

    std::atomic<bool> running{true};

    std::mutex callbackMutex; // held while a callback runs
    OutputCallback onOutput;
    ExitCallback onExit;

    void wakeUp() const
    {
        const uint64_t one = 1;
        (void)!::write(wake.get(), &one, sizeof one);
    }

    bool childHasExited() const
    {
        siginfo_t info{};
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid == pid;
        return errno == ECHILD;
    }

    // Waits up to `limit` for the shell to exit, without reaping it.
    bool awaitExit(milliseconds limit) const
    {
        const auto until = Clock::now() + limit;
        while (!childHasExited()) {
            const auto left = std::chrono::ceil<milliseconds>(until - Clock::now()).count();
            if (left <= 0)
                return false;
            if (pidfd.isValid()) {
                pollfd fd{pidfd.get(), POLLIN, 0};
                ::poll(&fd, 1, int(std::min<qint64>(left, 100)));
            } else {
                ::usleep(10000);
            }
        }
        return true;
    }

    int reap() const
    {
        int status = 0;
        pid_t reaped;
        do {
            reaped = ::waitpid(pid, &status, 0);
        } while (reaped < 0 && errno == EINTR);
        return reaped == pid ? exitCodeOf(status) : 0;
    }

    // SIGTERM, SIGKILL after the grace period, then the reaping.
    int end() const
    {
        if (!childHasExited()) {
            ::kill(pid, SIGTERM);
            ::kill(pid, SIGCONT);
            if (!awaitExit(kGrace))
                ::kill(pid, SIGKILL);
        }
        return reap();
    }

    void deliver(const QByteArray &chunk)
    {
        std::lock_guard lock(callbackMutex);
        if (onOutput)
            onOutput(chunk);
    }

    // Writes what the master takes now; the rest waits for it to become writable.
    void flushPending()
    {
        std::lock_guard lock(mutex);
        while (master.isValid() && pendingOffset < pending.size()) {
            const ssize_t written = ::write(master.get(), pending.constData() + pendingOffset,
                                            size_t(pending.size() - pendingOffset));
            if (written > 0) {
                pendingOffset += written;
            } else if (written < 0 && errno == EINTR) {
                continue;
            } else {
                if (written < 0 && errno != EAGAIN)
                    pending.clear(); // the terminal is gone: nobody will read the rest
                break;
            }
        }
        if (pendingOffset >= pending.size()) {
            pending.clear();
            pendingOffset = 0;
        }
    }

    bool hasPending()
    {
        std::lock_guard lock(mutex);
        return pendingOffset < pending.size();
    }

    bool isStopRequested()
    {
        std::lock_guard lock(mutex);
        return stopRequested;
    }

    static void pump(std::shared_ptr<Shared> self);
    void pumpOutput();
    void finishAfterOutput();
    void finishTerminated();
};

void PTYProcess::Shared::pump(std::shared_ptr<Shared> self)
{
    char name[16];
    std::snprintf(name, sizeof name, "pelk.pty.%d", int(self->pid));
    pthread_setname_np(pthread_self(), name);
    if (!self->isStopRequested())
        self->pumpOutput();
    if (self->isStopRequested())
        self->finishTerminated();
    else
        self->finishAfterOutput();
}

// Reads and writes until the output ends, the shell has exited (and its linger passed), or a
// stop is requested.
void PTYProcess::Shared::pumpOutput()
{
    QByteArray buffer(kReadSize, Qt::Uninitialized);
    bool exited = false;
    Clock::time_point lingerUntil;
    while (true) {
        pollfd fds[3];
        const bool writing = hasPending();
        fds[0] = pollfd{wake.get(), POLLIN, 0};
        fds[1] = pollfd{master.get(), short(POLLIN | (writing ? POLLOUT : 0)), 0};
        fds[2] = pollfd{pidfd.isValid() && !exited ? pidfd.get() : -1, POLLIN, 0};
        int timeout = -1;
        if (exited)
            timeout = int(std::max<qint64>(std::chrono::ceil<milliseconds>(lingerUntil - Clock::now()).count(), 0));
        else if (!pidfd.isValid())
            timeout = 50;
        if (::poll(fds, 3, timeout) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            (void)!::read(wake.get(), &count, sizeof count);
        }
        if (isStopRequested())
            return;
        if ((fds[1].revents & POLLOUT) || fds[0].revents)
            flushPending(); // writable, or new input queued: try at once
        bool ended = false;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            for (int round = 0; round < kReadsPerRound; ++round) {
                const ssize_t count = ::read(master.get(), buffer.data(), size_t(buffer.size()));
                if (count > 0) {
                    deliver(QByteArray(buffer.constData(), count));
                    continue;
                }
                if (count < 0 && errno == EINTR)
                    continue;
                // EIO once no one holds the terminal's other side; anything else ends it too.
                ended = count == 0 || errno != EAGAIN;
                break;
            }
        }
        if (!exited && (fds[2].revents & POLLIN || (!pidfd.isValid() && childHasExited()))) {
            exited = true;
            lingerUntil = Clock::now() + kLinger;
        }
        if (ended || (exited && Clock::now() >= lingerUntil))
            return;
    }
}

void PTYProcess::Shared::finishAfterOutput()
{
    if (!running.exchange(false))
        return; // terminate() came first: it cleared the callbacks
    if (!awaitExit(kExitWait))
        ::kill(pid, SIGHUP);
    const int code = end();
    {
        std::lock_guard lock(mutex);
        master.reset();
        pending.clear();
    }
    std::lock_guard lock(callbackMutex);
    if (onExit)
        onExit(code);
    onOutput = {};
    onExit = {};
}

void PTYProcess::Shared::finishTerminated()
{
    {
        std::lock_guard lock(mutex);
        master.reset(); // the hang-up: bash ignores SIGTERM but not this
        pending.clear();
    }
    end();
}

QString PTYError::message() const
{
    return QStringLiteral("forkpty() failed: ") + QString::fromLocal8Bit(std::strerror(m_systemError));
}

PTYProcess::PTYProcess(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

PTYProcess::~PTYProcess()
{
    terminate();
}

std::unique_ptr<PTYProcess> PTYProcess::start(const QString &shell, const QUrl &cwd,
                                              const QMap<QString, QString> &environment, quint16 rows, quint16 cols)
{
    // Everything the child needs is made here: after fork it may not allocate.
    std::vector<QByteArray> arguments{FileNameCodec::encode(QFileInfo(shell).fileName()), QByteArrayLiteral("-l")};
    std::vector<QByteArray> variables = childEnvironment(environment);
    std::vector<char *> argv = pointersOf(arguments);
    std::vector<char *> envp = pointersOf(variables);
    const QByteArray program = FileNameCodec::encode(shell);
    const QByteArray folder = cwd.isLocalFile() ? FileNameCodec::encode(FileNameCodec::localPath(cwd)) : QByteArray();

    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master.isValid() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
        throw PTYError(errno);
    char slaveName[128];
    if (::ptsname_r(master.get(), slaveName, sizeof slaveName) != 0)
        throw PTYError(errno);
    UniqueFd slave(::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave.isValid())
        throw PTYError(errno);
    const winsize size{rows, cols, 0, 0};
    ::ioctl(master.get(), TIOCSWINSZ, &size);
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.isValid())
        throw PTYError(errno);

    // Every signal stays blocked across the fork: until the child has put each one back to
    // its default, a signal (the SIGTERM of a quick terminate()) must not run one of our
    // handlers in it.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        becomeShell(parent, slave.get(), program.constData(), argv.data(), envp.data(),
                    folder.isEmpty() ? nullptr : folder.constData());
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0)
        throw PTYError(forkError);

    slave.reset();
    ::fcntl(master.get(), F_SETFL, ::fcntl(master.get(), F_GETFL) | O_NONBLOCK);
    auto shared = std::make_shared<Shared>();
    shared->pid = pid;
    shared->pidfd = UniqueFd(int(::syscall(SYS_pidfd_open, pid, 0))); // without one the pump asks
    shared->wake = std::move(wake);
    shared->master = std::move(master);
    return std::unique_ptr<PTYProcess>(new PTYProcess(std::move(shared)));
}

qint64 PTYProcess::pid() const
{
    return m_shared->pid;
}

bool PTYProcess::isRunning() const
{
    return m_shared->running.load();
}

qint64 PTYProcess::foregroundGroup() const
{
    std::lock_guard lock(m_shared->mutex);
    if (!m_shared->running.load() || !m_shared->master.isValid())
        return -1;
    return ::tcgetpgrp(m_shared->master.get());
}

void PTYProcess::setOnOutput(OutputCallback callback)
{
    std::lock_guard lock(m_shared->callbackMutex);
    m_shared->onOutput = std::move(callback);
}

void PTYProcess::setOnExit(ExitCallback callback)
{
    std::lock_guard lock(m_shared->callbackMutex);
    m_shared->onExit = std::move(callback);
}

void PTYProcess::startReading()
{
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->threadStarted || m_shared->stopRequested)
        return;
    m_shared->threadStarted = true;
    // Detached: ending a shell may take its grace period, which no caller waits for.
    std::thread(&Shared::pump, m_shared).detach();
}

void PTYProcess::write(QByteArray bytes)
{
    if (bytes.isEmpty() || !m_shared->running.load())
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        if (!m_shared->master.isValid() || m_shared->stopRequested)
            return;
        m_shared->pending.append(bytes.constData(), bytes.size()); // a copy: never shared across threads
    }
    m_shared->wakeUp();
}

void PTYProcess::setWindowSize(quint16 rows, quint16 cols)
{
    std::lock_guard lock(m_shared->mutex);
    if (!m_shared->running.load() || !m_shared->master.isValid())
        return;
    const winsize size{rows, cols, 0, 0};
    ::ioctl(m_shared->master.get(), TIOCSWINSZ, &size);
}

void PTYProcess::terminate()
{
    const bool wasRunning = m_shared->running.exchange(false);
    {
        // Waits for a callback under way; none starts afterwards.
        std::lock_guard lock(m_shared->callbackMutex);
        m_shared->onOutput = {};
        m_shared->onExit = {};
    }
    if (!wasRunning)
        return;
    bool startThread = false;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopRequested = true;
        startThread = !std::exchange(m_shared->threadStarted, true);
    }
    if (startThread)
        std::thread(&Shared::pump, m_shared).detach();
    else
        m_shared->wakeUp();
}

} // namespace Pelk
