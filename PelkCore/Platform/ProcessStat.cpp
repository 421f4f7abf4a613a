#include "ProcessStat.h"

#include "FileOps.h"
#include "FileSystemError.h"
#include "UniqueFd.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cctype>
#include <cerrno>
#include <unistd.h>

namespace Pelk {

namespace {

// A stat line is a few hundred bytes: the name is at most 16, every other field a number.
constexpr size_t kMostBytes = 4096;

// Fields counted as in proc(5), the first after the name being the state, field 3.
constexpr qsizetype kFirstAfterName = 3;
constexpr qsizetype kProcessGroupField = 5;
constexpr qsizetype kStartTimeField = 22;

} // namespace

std::optional<ProcessStat> ProcessStat::of(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    try {
        const UniqueFd fd = FileOps::openRegularFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // One read: the kernel makes the whole line when it is first read (and a process of
        // a walk over /proc costs no more than that).
        char buffer[kMostBytes];
        ssize_t count = -1;
        do {
            count = ::read(fd.get(), buffer, sizeof buffer);
        } while (count < 0 && errno == EINTR);
        return count > 0 ? parse(QByteArrayView(buffer, count)) : std::nullopt;
    } catch (const FileSystemError &) {
        return std::nullopt; // gone, or no /proc
    }
}

std::optional<ProcessStat> ProcessStat::parse(QByteArrayView text)
{
    // The name, in parentheses, may hold blanks and parentheses of its own: the fields that
    // follow start after the last ')'.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.sliced(close + 1).toByteArray().simplified().split(' ');
    const auto field = [&fields](qsizetype number) { return fields.value(number - kFirstAfterName); };
    // The state is one letter (R, S, D, Z, ...).
    const QByteArray state = field(kFirstAfterName);
    if (fields.size() <= kStartTimeField - kFirstAfterName || state.size() != 1 || !std::isalpha(uchar(state.at(0))))
        return std::nullopt;
    bool groupRead = false;
    bool startRead = false;
    ProcessStat stat;
    stat.state = state.at(0);
    stat.processGroup = field(kProcessGroupField).toLongLong(&groupRead);
    stat.startTime = field(kStartTimeField).toULongLong(&startRead);
    if (!groupRead || !startRead)
        return std::nullopt;
    return stat;
}

std::optional<quint64> ProcessStat::startTimeOfRunning(qint64 pid)
{
    const std::optional<ProcessStat> stat = of(pid);
    if (!stat || stat->hasEnded())
        return std::nullopt;
    return stat->startTime;
}

} // namespace Pelk
