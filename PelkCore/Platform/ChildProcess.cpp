#include "ChildProcess.h"

#include "ChildSpawn.h"

#include "FileNameCodec.h"
#include "OpenFolder.h"
#include "ProcessStat.h"
#include "UniqueFd.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace Pelk {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long to wait, between polls, before looking at the cancellation token again.
constexpr milliseconds kPollSlice{50};
// Without a pidfd the child's exit is only seen by asking, so ask more often.
constexpr milliseconds kPollSliceWithoutPidfd{10};
// After the child has exited, how long descendants may keep the output pipes open before
// they are ended: a daemon that forgot to let go of them must not hang the call.
constexpr milliseconds kLinger{200};
constexpr qsizetype kMinReadRoom = 16 * 1024;
constexpr qsizetype kFirstBuffer = 64 * 1024;
constexpr qsizetype kMaxIo = 1 << 20;
// A child that fills the default 64 KiB pipe gets a bigger one: fewer wake-ups for the
// tens of megabytes that a large `git status` can print.
constexpr int kLargePipe = 1 << 20;

// Keeps a new descriptor above 0, 1 and 2, so that wiring up the child's standard streams
// can never overwrite one of our own pipe ends (a process started with stdin closed would
// otherwise hand out 0 for the first pipe).
UniqueFd aboveStandardStreams(int fd)
{
    if (fd > STDERR_FILENO)
        return UniqueFd(fd);
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return UniqueFd(moved);
}

struct Pipe
{
    UniqueFd readEnd;
    UniqueFd writeEnd;
};

// Returns 0 or the errno of the failure. Both ends are close-on-exec: only the descriptors
// the child gets as 0, 1 and 2 survive into it.
int makePipe(Pipe &pipe)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    pipe.readEnd = aboveStandardStreams(fds[0]);
    pipe.writeEnd = aboveStandardStreams(fds[1]);
    if (!pipe.readEnd.isValid() || !pipe.writeEnd.isValid())
        return EMFILE;
    return 0;
}

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Collects one output stream. The buffer grows geometrically and is read into in place, so
// tens of megabytes cost a handful of reallocations rather than one copy per chunk.
class OutputSink
{
public:
    void attach(UniqueFd fd)
    {
        m_fd = std::move(fd);
        setNonBlocking(m_fd.get());
    }
    bool isOpen() const { return m_fd.isValid(); }
    int fd() const { return m_fd.get(); }

    // What came in all, also what the observer took and was not kept.
    qsizetype size() const { return m_data.size() + m_taken; }

    // One read of at most `most` bytes (at least 1). Returns true when bytes arrived; closes
    // the stream at its end or on error.
    bool readOnce(qsizetype most)
    {
        const qsizetype used = m_data.size();
        most = std::max<qsizetype>(most, 1);
        if (m_data.capacity() - used < std::min(kMinReadRoom, most))
            m_data.reserve(std::min(std::max(m_data.capacity() * 2, used + kFirstBuffer), used + most));
        const qsizetype room = std::min({m_data.capacity() - used, kMaxIo, most});
        m_data.resize(used + room);
        ssize_t count;
        do {
            count = ::read(m_fd.get(), m_data.data() + used, size_t(room));
        } while (count < 0 && errno == EINTR);
        const int error = errno;
        m_data.resize(used + std::max<ssize_t>(count, 0));
        if (count > 0 && m_observer && *m_observer) {
            (*m_observer)(m_stream, QByteArrayView(m_data).sliced(used));
            if (m_observerTakes) {
                m_taken += count;
                m_data.resize(used);
            }
        }
        if (count > 0) {
            if (!m_pipeGrown && count >= 64 * 1024) {
                m_pipeGrown = true;
                ::fcntl(m_fd.get(), F_SETPIPE_SZ, kLargePipe); // a refusal only costs speed
            }
            return true;
        }
        if (count == 0 || error != EAGAIN)
            m_fd.reset();
        return false;
    }

    // Takes what is already in the pipe after the writers are gone or killed, up to `most`
    // bytes; bounded, as a writer outside the process group could otherwise keep it going.
    void readRemaining(qsizetype most)
    {
        for (int i = 0; i < 64 && m_fd.isValid() && most > 0; ++i) {
            const qsizetype before = m_data.size();
            if (!readOnce(most))
                break;
            most -= m_data.size() - before;
        }
        m_fd.reset();
    }

    void close() { m_fd.reset(); }

    QByteArray take()
    {
        m_data.squeeze();
        return std::move(m_data);
    }

    // The request's onOutput, told each piece of this stream as it arrives; `takes`: what it
    // is told is not kept here as well.
    void observe(const std::function<void(int, QByteArrayView)> *observer, int stream, bool takes = false)
    {
        m_observer = observer;
        m_stream = stream;
        m_observerTakes = takes;
    }

private:
    UniqueFd m_fd;
    QByteArray m_data;
    bool m_pipeGrown = false;
    const std::function<void(int, QByteArrayView)> *m_observer = nullptr;
    int m_stream = 0;
    bool m_observerTakes = false;
    qsizetype m_taken = 0;
};

// Feeds the request's bytes to the child's stdin without ever blocking, then closes it (in a
// conversation: once the conversation is done and everything queued is written).
class InputSource
{
public:
    void attach(UniqueFd fd, QByteArray data, bool conversing)
    {
        m_fd = std::move(fd);
        m_data = std::move(data);
        m_conversing = conversing;
        setNonBlocking(m_fd.get());
        closeWhenWritten();
    }
    bool isOpen() const { return m_fd.isValid(); }
    // Open with bytes still to write: only then is it polled for room.
    bool wantsRoom() const { return m_fd.isValid() && m_offset < m_data.size(); }
    int fd() const { return m_fd.get(); }
    void close() { m_fd.reset(); }

    void append(QByteArrayView more, bool done)
    {
        if (!m_fd.isValid())
            return;
        m_data.remove(0, m_offset);
        m_offset = 0;
        m_data.append(more);
        if (done)
            m_conversing = false;
        closeWhenWritten();
    }

    void writeSome()
    {
        const qsizetype left = m_data.size() - m_offset;
        ssize_t count;
        do {
            count = ::write(m_fd.get(), m_data.constData() + m_offset, size_t(std::min(left, kMaxIo)));
        } while (count < 0 && errno == EINTR);
        if (count > 0) {
            m_offset += count;
            closeWhenWritten();
            return;
        }
        if (count < 0 && errno == EAGAIN)
            return;
        // The child closed its stdin (EPIPE) or the pipe broke: it does not want the rest.
        m_fd.reset();
    }

private:
    void closeWhenWritten()
    {
        if (m_offset == m_data.size() && !m_conversing)
            m_fd.reset();
    }

    UniqueFd m_fd;
    QByteArray m_data;
    qsizetype m_offset = 0;
    bool m_conversing = false;
};

// A child that stops reading its stdin makes our write raise SIGPIPE, which would end the
// whole application. The signal is thread-directed, so blocking it on this worker thread
// while feeding the child is enough; a SIGPIPE left pending by the write is discarded.
class SigpipeBlocker
{
public:
    SigpipeBlocker()
    {
        sigemptyset(&m_pipeOnly);
        sigaddset(&m_pipeOnly, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipeOnly, &m_previous);
        m_wasBlocked = sigismember(&m_previous, SIGPIPE) == 1;
    }
    ~SigpipeBlocker()
    {
        if (m_wasBlocked)
            return;
        sigset_t pending;
        if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec immediately{};
            sigtimedwait(&m_pipeOnly, nullptr, &immediately);
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    SigpipeBlocker(const SigpipeBlocker &) = delete;
    SigpipeBlocker &operator=(const SigpipeBlocker &) = delete;

private:
    sigset_t m_pipeOnly;
    sigset_t m_previous;
    bool m_wasBlocked = false;
};

// Whether a process other than the (already exited) leader is still alive in the group.
// Asked only while a run is being ended, so walking /proc is affordable.
bool groupHasOtherLiveMembers(pid_t group)
{
    OpenFolder proc(AT_FDCWD, "/proc");
    if (!proc.isOpen())
        return false;
    bool found = false;
    while (!found) {
        const dirent *entry = proc.next();
        if (!entry)
            break;
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0 || pid == group)
            continue;
        const std::optional<ProcessStat> stat = ProcessStat::of(pid);
        found = stat && stat->processGroup == group && !stat->hasEnded();
    }
    return found;
}

// The char *const[] that exec takes; it never writes through these pointers.
std::vector<char *> pointersOf(const std::vector<QByteArray> &strings)
{
    std::vector<char *> pointers;
    pointers.reserve(strings.size() + 1);
    for (const QByteArray &string : strings)
        pointers.push_back(const_cast<char *>(string.constData()));
    pointers.push_back(nullptr);
    return pointers;
}

enum class Ending { None, TimedOut, Cancelled, Stragglers, OutputLimit };

// One run of one child, from spawning to reaping.
class ChildRun
{
public:
    ChildRun(const ProcessRequest &request, const CancellationToken &token) : m_request(request), m_token(token) {}
    ChildRun(const ChildRun &) = delete;
    ChildRun &operator=(const ChildRun &) = delete;
    // Should anything throw between spawning and reaping, the child still never outlives us.
    ~ChildRun()
    {
        if (m_pid > 0 && !m_reaped) {
            signalGroup(SIGKILL);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }

    ProcessResult execute(const QString &path, const std::vector<QByteArray> *environment)
    {
        std::optional<SigpipeBlocker> sigpipe;
        if (!m_request.standardInput.isEmpty() || m_request.converse)
            sigpipe.emplace();
        spawn(path, environment);
        const auto started = Clock::now();
        m_hasDeadline = m_request.timeoutMs > 0;
        m_deadline = started + milliseconds(std::max(m_request.timeoutMs, 0));
        while (advance(Clock::now()))
            pollOnce();
        m_out.readRemaining(room());
        m_err.readRemaining(room());
        m_in.close();
        return reap();
    }

private:
    void spawn(const QString &path, const std::vector<QByteArray> *environment);
    bool advance(Clock::time_point now);
    void beginEnding(Ending reason, Clock::time_point now);
    void pollOnce();
    void readFrom(OutputSink &sink);
    ProcessResult reap();

    // Bytes the output may still grow by before the limit, and one more, which shows that
    // the limit was passed.
    qsizetype room() const
    {
        const qint64 limit = std::max<qint64>(m_request.outputLimit, 1);
        return qsizetype(std::max<qint64>(limit - m_out.size() - m_err.size(), 0) + 1);
    }
    bool overLimit() const { return m_out.size() + m_err.size() > std::max<qint64>(m_request.outputLimit, 1); }

    // A launcher's group holds what it started, which is left alone.
    bool endsGroup() const { return !m_request.leavesDescendants; }

    void signalGroup(int signal) const
    {
        // The child is not reaped yet, so its pid, and with it the group id, cannot have been
        // handed to another process.
        if (endsGroup())
            ::kill(-m_pid, signal);
        ::kill(m_pid, signal); // in case it left the group
    }

    // SIGKILL is delivered at once but a process takes a moment to die; give it that moment
    // (bounded, as one stuck in the kernel cannot die until its call returns).
    void awaitGroupDeath() const
    {
        for (int i = 0; endsGroup() && i < 200 && groupHasOtherLiveMembers(m_pid); ++i)
            ::usleep(5000);
    }

    bool leaderHasExited() const
    {
        siginfo_t info{};
        if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid == m_pid;
        return errno == ECHILD; // reaped behind our back: nothing left to wait for
    }

    const ProcessRequest &m_request;
    const CancellationToken &m_token;
    pid_t m_pid = -1;
    UniqueFd m_pidfd;
    OutputSink m_out;
    OutputSink m_err;
    InputSource m_in;
    // onOutput, then the conversation's answer queued for standard input.
    std::function<void(int, QByteArrayView)> m_observer;
    bool m_reaped = false;
    bool m_pidfdReadable = false;
    bool m_exited = false;
    bool m_hasDeadline = false;
    Clock::time_point m_deadline;
    std::optional<Clock::time_point> m_lingerUntil;
    Clock::time_point m_killAt;
    Ending m_ending = Ending::None;
};

void ChildRun::spawn(const QString &path, const std::vector<QByteArray> *environment)
{
    const QString &tool = m_request.program;
    // Arguments are file names as often as not: one that is not UTF-8 goes as its own bytes.
    std::vector<QByteArray> argv{FileNameCodec::encode(tool)};
    for (const QString &argument : m_request.arguments)
        argv.push_back(FileNameCodec::encode(argument));
    std::vector<char *> argvPointers = pointersOf(argv);
    std::vector<char *> environmentPointers = environment ? pointersOf(*environment) : std::vector<char *>();

    const bool feedsInput = !m_request.standardInput.isEmpty() || m_request.converse;
    const bool captures = endsGroup();
    Pipe in, out, err;
    int error = (feedsInput ? makePipe(in) : 0);
    if (error == 0 && captures)
        error = makePipe(out);
    const bool merges = captures && m_request.mergeStandardError;
    if (error == 0 && captures && !merges)
        error = makePipe(err);
    if (error != 0)
        throw ProcessError(ProcessError::Kind::LaunchFailed, tool, error);

    ChildSpawn::Plan plan;
    plan.program = FileNameCodec::encode(path);
    plan.argv = std::move(argvPointers);
    plan.environment = environment ? environmentPointers.data() : environ;
    plan.standardInput = feedsInput ? in.readEnd.get() : -1;
    plan.standardOutput = captures ? out.writeEnd.get() : -1;
    plan.standardError = merges ? out.writeEnd.get() : (captures ? err.writeEnd.get() : -1);
    plan.workingDirectory = FileNameCodec::encode(m_request.workingDirectory);
    // A launcher gets a session of its own and may outlive Pelk; every other tool ends with it.
    plan.ownSession = !captures;
    plan.endsWithParent = captures;
    m_pid = ChildSpawn::spawn(plan, &error);
    if (m_pid < 0)
        throw ProcessError(ProcessError::Kind::LaunchFailed, tool, error);

    m_pidfd = UniqueFd(int(::syscall(SYS_pidfd_open, m_pid, 0))); // older kernels: the loop asks more often instead
    if (feedsInput)
        m_in.attach(std::move(in.writeEnd), m_request.standardInput, bool(m_request.converse));
    if (captures) {
        m_out.attach(std::move(out.readEnd));
        if (!merges)
            m_err.attach(std::move(err.readEnd));
        const std::function<void(int, QByteArrayView)> *observer = &m_request.onOutput;
        if (m_request.converse) {
            m_observer = [this](int stream, QByteArrayView bytes) {
                if (m_request.onOutput)
                    m_request.onOutput(stream, bytes);
                if (stream != STDOUT_FILENO || !m_in.isOpen())
                    return;
                bool done = false;
                const QByteArray answer = m_request.converse(bytes, &done);
                m_in.append(answer, done);
            };
            observer = &m_observer;
        }
        m_out.observe(observer, STDOUT_FILENO, m_request.onOutputTakesStandardOutput && !m_request.converse);
        m_err.observe(observer, STDERR_FILENO);
    }
}

// Decides what happens next; false once the run is over (the child has exited, or has been
// killed, and is ready to be reaped).
bool ChildRun::advance(Clock::time_point now)
{
    // With a pidfd the child's exit wakes the poll; without one it is asked for every round.
    if (!m_exited && (!m_pidfd.isValid() || m_pidfdReadable))
        m_exited = leaderHasExited();
    const bool drained = !m_out.isOpen() && !m_err.isOpen();
    if (m_ending != Ending::None) {
        const bool allGone = m_exited && drained && (!endsGroup() || !groupHasOtherLiveMembers(m_pid));
        if (allGone || now >= m_killAt) {
            signalGroup(SIGKILL);
            awaitGroupDeath();
            return false;
        }
        return true;
    }
    if (m_exited) {
        if (drained)
            return false;
        if (!m_lingerUntil)
            m_lingerUntil = now + kLinger;
        else if (now >= *m_lingerUntil)
            beginEnding(Ending::Stragglers, now);
        return true;
    }
    if (m_token.isCancelled())
        beginEnding(Ending::Cancelled, now);
    else if (m_hasDeadline && now >= m_deadline)
        beginEnding(Ending::TimedOut, now);
    return true;
}

void ChildRun::beginEnding(Ending reason, Clock::time_point now)
{
    m_ending = reason;
    m_killAt = now + milliseconds(std::max(m_request.graceMs, 0));
    m_in.close();
    signalGroup(SIGTERM);
    signalGroup(SIGCONT); // a stopped process only sees SIGTERM once it runs again
}

void ChildRun::pollOnce()
{
    const auto now = Clock::now();
    auto until = now + (m_pidfd.isValid() || m_exited ? kPollSlice : kPollSliceWithoutPidfd);
    if (m_ending != Ending::None)
        until = std::min(until, m_killAt);
    else if (m_lingerUntil)
        until = std::min(until, *m_lingerUntil);
    else if (m_hasDeadline)
        until = std::min(until, m_deadline);
    const auto wait = std::chrono::ceil<milliseconds>(std::max(until - now, Clock::duration::zero()));

    pollfd fds[4];
    nfds_t count = 0;
    const auto add = [&](int fd, short events) { fds[count++] = pollfd{fd, events, 0}; };
    if (m_out.isOpen())
        add(m_out.fd(), POLLIN);
    if (m_err.isOpen())
        add(m_err.fd(), POLLIN);
    if (m_in.wantsRoom())
        add(m_in.fd(), POLLOUT);
    if (m_pidfd.isValid() && !m_exited)
        add(m_pidfd.get(), POLLIN);
    if (::poll(fds, count, int(wait.count())) <= 0)
        return;
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0)
            continue;
        if (fds[i].fd == m_out.fd())
            readFrom(m_out);
        else if (fds[i].fd == m_err.fd())
            readFrom(m_err);
        else if (fds[i].fd == m_in.fd())
            m_in.writeSome();
        else if (fds[i].fd == m_pidfd.get())
            m_pidfdReadable = true;
    }
}

// A tool that prints more than it may is ended at once, as at the time limit: its pipes are
// closed (its next write fails) and nothing more of it is kept.
void ChildRun::readFrom(OutputSink &sink)
{
    sink.readOnce(room());
    if (!overLimit() || m_ending == Ending::OutputLimit)
        return;
    m_out.close();
    m_err.close();
    if (m_ending == Ending::None || m_ending == Ending::Stragglers)
        beginEnding(Ending::OutputLimit, Clock::now());
}

ProcessResult ChildRun::reap()
{
    ProcessResult result;
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(m_pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    m_reaped = true;
    if (reaped == m_pid) {
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
    }
    result.timedOut = m_ending == Ending::TimedOut;
    result.cancelled = m_ending == Ending::Cancelled;
    result.outputLimitExceeded = m_ending == Ending::OutputLimit || overLimit();
    result.standardOutput = m_out.take();
    result.standardError = m_err.take();
    return result;
}

} // namespace
ProcessResult ChildProcess::run(const QString &path, const ProcessRequest &request,
                                const std::vector<QByteArray> *environment, const CancellationToken &token)
{
    ChildRun child(request, token);
    return child.execute(path, environment);
}

} // namespace Pelk
