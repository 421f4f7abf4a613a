#include "ProcessStatLine.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>

namespace Pelk {

namespace {

// A stat line is a few hundred bytes: the name is at most 16, every other field a number.
constexpr size_t kMostBytes = 4096;

// Fields counted as in proc(5): the state, the first after the name, is field 3.
constexpr int kFirstAfterName = 3;
constexpr int kParentField = 4;
constexpr int kProcessGroupField = 5;
constexpr int kStartTimeField = 22;

template<typename Number>
bool readNumber(std::string_view text, Number *value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

std::optional<ProcessStatLine> ProcessStatLine::parse(std::string_view text)
{
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    ProcessStatLine line;
    line.name = std::string(text.substr(open + 1, close - open - 1));
    std::string_view rest = text.substr(close + 1);
    bool read = true;
    int field = kFirstAfterName;
    for (; field <= kStartTimeField && read; ++field) {
        const size_t start = rest.find_first_not_of(" \t\n");
        if (start == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(start);
        const std::string_view value = rest.substr(0, rest.find_first_of(" \t\n"));
        rest.remove_prefix(value.size());
        if (field == kFirstAfterName) {
            // The state is one letter (R, S, D, Z, ...).
            read = value.size() == 1 && std::isalpha(static_cast<unsigned char>(value.front()));
            line.state = value.front();
        } else if (field == kParentField) {
            read = readNumber(value, &line.parent);
        } else if (field == kProcessGroupField) {
            read = readNumber(value, &line.processGroup);
        } else if (field == kStartTimeField) {
            read = readNumber(value, &line.startTime);
        }
    }
    if (!read)
        return std::nullopt;
    return line;
}

std::optional<ProcessStatLine> ProcessStatLine::read(long long pid)
{
    if (pid <= 0)
        return std::nullopt;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    // Without blocking: a /proc that is not procfs (a container's bind mount) could hold a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt; // gone, or no /proc
    // One read: the kernel makes the whole line when it is first read.
    char buffer[kMostBytes];
    ssize_t count = -1;
    do {
        count = ::read(fd, buffer, sizeof buffer);
    } while (count < 0 && errno == EINTR);
    ::close(fd);
    if (count <= 0)
        return std::nullopt;
    return parse(std::string_view(buffer, size_t(count)));
}

} // namespace Pelk
