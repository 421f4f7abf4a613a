// pelk-askpass: the SSH_ASKPASS helper of Pelk's SFTP connections. ssh runs it with its
// question as the one argument; it answers a password question, and nothing else, with the
// line that Pelk left for this one ssh run in the private pipe named by PELK_ASKPASS_PIPE.
// Every other question (a key's passphrase, an unknown host key, a second code) gets no answer,
// which ssh takes as "no". No Qt: it starts quickly and holds the password only as long as
// it takes to hand it on.

#include <cctype>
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

// "ada@host's password: ", "(ada@host) Password: ", "Password: "; never "passphrase".
bool asksForPassword(const char *question)
{
    std::string text(question);
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n'))
        text.pop_back();
    const std::string ending = "password:";
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0
        && text.find("passphrase") == std::string::npos;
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
    if (argc < 2 || !asksForPassword(argv[1]))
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
