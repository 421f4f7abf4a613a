// pelk-askpass: the SSH_ASKPASS helper of Pelk's SFTP connections. ssh runs it with its
// question as the one argument; it answers the question ssh asks for the password of the
// connection's own account (PELK_ASKPASS_ACCOUNT, "user@host" with the host as ssh prints it),
// and nothing else, with the line that Pelk left for this one ssh run in the private pipe named
// by PELK_ASKPASS_PIPE. Every other question gets no answer, which ssh takes as "no": a key's
// passphrase, an unknown host key, a second code, and the password question of another host,
// such as a jump host's (the ssh that ProxyJump or ProxyCommand starts inherits this helper and
// its pipe). No Qt: it starts quickly and holds the password only as long as it takes to hand
// it on.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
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

long long nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || !asksForAccountPassword(argv[1], std::getenv("PELK_ASKPASS_ACCOUNT")))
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
