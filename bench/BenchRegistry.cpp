/*
 * Holds the table of benchmark commands and the helpers they share for arguments, paths, memory
 * and CPU time. A main function looks up its first argument in the table and hands the decoded
 * rest to the command found. Memory figures come from the kernel's per-process files, and one that
 * cannot be read is given as -1.
 */
#include "BenchRegistry.h"

#include "Platform/FileNameCodec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>

#include <sys/resource.h>
#include <unistd.h>

namespace PelkBench {

std::map<QString, CommandInfo> &commands()
{
    // Built on the first call, so code that runs during static initialisation in other files
    // already finds a usable map.
    static std::map<QString, CommandInfo> all;
    return all;
}

QStringList arguments(int argc, char **argv)
{
    QStringList all;
    // Skips the program and command names: "pelk-bench archive list a.zip" gives "list" and
    // "a.zip".
    for (int i = 2; i < argc; ++i)
        all.append(Pelk::FileNameCodec::decode(argv[i]));
    return all;
}

QString absolutePath(const QString &argument)
{
    if (argument.startsWith(QLatin1Char('/')))
        return argument;
    char folder[4096];
    if (!::getcwd(folder, sizeof folder))
        return argument;
    const QString base = Pelk::FileNameCodec::decode(folder);
    if (argument.isEmpty() || argument == QLatin1String("."))
        return base;
    // The root is dropped to avoid a double slash: "/" and "tmp" give "/tmp". Parts such as ".."
    // are kept as typed.
    return (base == QLatin1String("/") ? QString() : base) + QLatin1Char('/') + argument;
}

QUrl pathUrl(const QString &argument)
{
    return Pelk::FileNameCodec::fileUrl(absolutePath(argument));
}

// One "Name:   N kB" line of /proc/self/status, in bytes; -1 when absent. Read with two system
// calls into a buffer on the stack: the benchmarks ask it around the work they time.
static qint64 statusField(const char *field)
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[8192];
    // One byte is held back for the terminator the string functions below need.
    const ssize_t length = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (length <= 0)
        return -1;
    text[length] = 0;
    const size_t fieldLength = std::strlen(field);
    for (const char *line = text; *line;) {
        // strtoll skips the blanks before the number and stops at " kB".
        if (std::strncmp(line, field, fieldLength) == 0)
            return std::strtoll(line + fieldLength, nullptr, 10) * 1024;
        const char *end = std::strchr(line, '\n');
        if (!end)
            break;
        line = end + 1;
    }
    return -1;
}

qint64 peakResidentBytes() { return statusField("VmHWM:"); }
qint64 currentResidentBytes() { return statusField("VmRSS:"); }

void resetPeak()
{
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Writing 5 makes Linux reset the peak to the current resident size.
    [[maybe_unused]] const ssize_t written = ::write(fd, "5", 1);
    ::close(fd);
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int usage(const char *lastLine)
{
    std::fprintf(stderr, "usage: pelk-bench COMMAND [ARGS...]\n");
    for (const auto &[name, info] : commands())
        std::fprintf(stderr, "  %s %s\n", qPrintable(name), qPrintable(info.usage));
    if (lastLine)
        std::fprintf(stderr, "%s\n", lastLine);
    return 2;
}

} // namespace PelkBench
