#include "ChildSpawn.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Pelk::ChildSpawn {

namespace {

// What the child reads, and the one thing it writes back: it shares the parent's memory
// until it has exec'd, so the error of a failed step lands here.
struct Shared
{
    const Plan *plan = nullptr;
    pid_t parent = 0;
    int error = 0;
};

constexpr size_t kStackBytes = 256 * 1024;

#if defined(__SANITIZE_THREAD__)
// The thread sanitizer takes every clone for a fork and runs its after-fork step in the child.
// In a child that shares our memory that step rewrites the parent's own state: the starting
// thread stops being checked for good, and the next thread the process starts ends it ("starting
// new threads after multi-threaded fork"). Its builds give the child a copy of the memory
// instead, still waiting until it has exec'd; only the error comes back, in a page both share.
constexpr int kCloneFlags = CLONE_VFORK | SIGCHLD;
constexpr int kSharedMapping = MAP_SHARED | MAP_ANONYMOUS;
#else
constexpr int kCloneFlags = CLONE_VM | CLONE_VFORK | SIGCHLD;
#endif

[[noreturn]] void fail(Shared *shared, int error)
{
    shared->error = error;
    ::_exit(127);
}

// Makes `source` (or /dev/null) the child's descriptor `target`.
void wire(Shared *shared, int source, int target, int nullFlags)
{
    if (source >= 0) {
        if (::dup2(source, target) < 0)
            fail(shared, errno);
        return;
    }
    const int fd = ::open("/dev/null", nullFlags | O_CLOEXEC);
    if (fd < 0)
        fail(shared, errno);
    if (fd != target) {
        if (::dup2(fd, target) < 0)
            fail(shared, errno);
        ::close(fd);
    } else if (::fcntl(fd, F_SETFD, 0) != 0) {
        fail(shared, errno);
    }
}

void closeAboveStandardStreams()
{
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) == 0)
        return;
    rlimit limit{};
    const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        ? std::min<rlim_t>(limit.rlim_cur, 1 << 20)
        : 1024;
    for (rlim_t fd = 3; fd < last; ++fd)
        ::close(int(fd));
}

// Runs in the child, on a stack of its own, in the parent's memory: plain system calls only.
int childMain(void *raw)
{
    auto *shared = static_cast<Shared *>(raw);
    const Plan &plan = *shared->plan;
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            ::sigaction(signal, &standard, nullptr); // the C library's own signals refuse: fine
    }
    if (plan.ownSession ? ::setsid() < 0 : ::setpgid(0, 0) != 0)
        fail(shared, errno);
    if (plan.endsWithParent) {
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
            fail(shared, errno);
        // The parent may have died before the signal was asked for: nothing would come then.
        if (::getppid() != shared->parent)
            ::_exit(127);
    }
    wire(shared, plan.standardInput, STDIN_FILENO, O_RDONLY);
    wire(shared, plan.standardOutput, STDOUT_FILENO, O_WRONLY);
    wire(shared, plan.standardError, STDERR_FILENO, O_WRONLY);
    if (!plan.workingDirectory.isEmpty() && ::chdir(plan.workingDirectory.constData()) != 0)
        fail(shared, errno);
    closeAboveStandardStreams();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.program.constData(), plan.argv.data(), plan.environment);
    fail(shared, errno);
}

} // namespace

pid_t spawn(const Plan &plan, int *error)
{
    void *stack = ::mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
        *error = errno;
        return -1;
    }
#if defined(__SANITIZE_THREAD__)
    void *page = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, kSharedMapping, -1, 0);
    if (page == MAP_FAILED) {
        *error = errno;
        ::munmap(stack, kStackBytes);
        return -1;
    }
    Shared &shared = *new (page) Shared;
    struct Unmapping
    {
        void *page;
        ~Unmapping() { ::munmap(page, sizeof(Shared)); }
    } unmapping{page};
#else
    Shared shared;
#endif
    shared.plan = &plan;
    shared.parent = ::getpid();
    // No handler of ours may run in the child while it shares our memory: signals wait until
    // it has exec'd (the parent is suspended until then) and the mask is ours again.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::clone(childMain, static_cast<char *>(stack) + kStackBytes, kCloneFlags, &shared);
    const int cloneError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // The child ran instrumented code on this stack in our memory and never returned from it
    // (it exec'd): the red zones its frames left in the shared shadow would stay behind the
    // unmapping and make a false finding of whatever is mapped here next (a font file, say).
    ASAN_UNPOISON_MEMORY_REGION(stack, kStackBytes);
#endif
    ::munmap(stack, kStackBytes);
    if (pid < 0) {
        *error = cloneError;
        return -1;
    }
    if (shared.error != 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        *error = shared.error;
        return -1;
    }
    return pid;
}

} // namespace Pelk::ChildSpawn
