// pelk-askpass: the SSH_ASKPASS helper of Pelk's SFTP connections. ssh runs it with its
// question as the one argument; it answers the question ssh asks for the password of the
// connection's own account (PELK_ASKPASS_ACCOUNT, "user@host" with the host as ssh prints it),
// and nothing else, with the line that Pelk left for this one ssh run in the private pipe named
// by PELK_ASKPASS_PIPE. Every other question gets no answer, which ssh takes as "no": a key's
// passphrase, an unknown host key, a second code, and the password question of another host,
// such as a jump host's (the ssh that ProxyJump or ProxyCommand starts inherits this helper and
// its pipe). A jump host may be named with the very account of the target (another port of the
// same gateway, the same user): its question reads the same, so the question alone cannot tell
// it apart. The asker can: the connection's own ssh is one Pelk (PELK_ASKPASS_OWNER) started,
// directly or through sftp, while a jump host's ssh was started by another ssh. No Qt: it
// starts quickly and holds the password only as long as it takes to hand it on.

#include "Platform/ProcessStatLine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <optional>
#include <string>
#include <sys/types.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The two questions OpenSSH asks for an account's password: "ada@host's password: " (the
// password method) and "(ada@host) Password: " (keyboard-interactive, the server's own
// "Password:" after ssh's account in brackets). The account must be the connection's own,
// exactly; trailing blanks and line ends do not count.
bool asksForAccountPassword(const char *question, const char *account)
{
    if (!account || account[0] == '\0')
        return false;
    std::string text(question);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const std::string own(account);
    return text == own + "'s password:" || text == "(" + own + ") Password:";
}

// A process's parent and the name of its program. /proc/PID/stat is readable for every process
// of the user, also one that forbids being traced, as ssh does.
bool readProcess(pid_t pid, pid_t *parent, std::string *name)
{
    const std::optional<Pelk::ProcessStatLine> line = Pelk::ProcessStatLine::read(pid);
    if (!line || line->parent < 0)
        return false;
    *parent = pid_t(line->parent);
    *name = line->name;
    return true;
}

// Whether the ssh asking (this helper's parent) is the connection's own: between it and the
// owner no process runs a program of its name. The ssh of a jump host is started by the
// connection's ssh (ProxyJump, or a ProxyCommand that runs ssh, through a shell or not).
bool askedByTheConnectionsOwnSsh(const char *ownerText)
{
    if (!ownerText || ownerText[0] == '\0')
        return false;
    char *end = nullptr;
    const long owner = std::strtol(ownerText, &end, 10);
    if (*end != '\0' || owner <= 1)
        return false;
    const pid_t asker = ::getppid();
    if (asker == pid_t(owner))
        return true;
    pid_t above = 0;
    std::string name;
    if (!readProcess(asker, &above, &name))
        return false;
    for (int depth = 0; depth < 64; ++depth) {
        if (above == pid_t(owner))
            return true;
        pid_t next = 0;
        std::string aboveName;
        if (above <= 1 || !readProcess(above, &next, &aboveName) || aboveName == name)
            return false;
        above = next;
    }
    return false;
}

long long nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || !asksForAccountPassword(argv[1], std::getenv("PELK_ASKPASS_ACCOUNT"))
        || !askedByTheConnectionsOwnSsh(std::getenv("PELK_ASKPASS_OWNER")))
        return 1;
    const char *path = std::getenv("PELK_ASKPASS_PIPE");
    if (!path || path[0] != '/')
        return 1;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 1;
    // Only a pipe of this user's that no one else may open.
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return 1;
    std::string line;
    const long long deadline = nowMs() + 10000;
    char buffer[512];
    while (line.find('\n') == std::string::npos && line.size() < 8192) {
        const long long left = deadline - nowMs();
        if (left <= 0)
            return 1;
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return 1;
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count <= 0)
            return 1;
        line.append(buffer, size_t(count));
    }
    ::close(fd);
    const size_t end = line.find('\n');
    if (end == std::string::npos)
        return 1;
    line.resize(end + 1);
    size_t written = 0;
    while (written < line.size()) {
        const ssize_t count = ::write(STDOUT_FILENO, line.data() + written, line.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return 1;
        written += size_t(count);
    }
    std::memset(line.data(), 0, line.size());
    std::memset(buffer, 0, sizeof buffer);
    return 0;
}
