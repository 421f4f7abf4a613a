/*
 * Converts what ProcessStatLine finds into the Qt-typed ProcessStat, leaving out the name and the
 * parent. Reading by pid and parsing a given text share one conversion, so an empty result from
 * either stays empty.
 */
#include "ProcessStat.h"

#include "ProcessStatLine.h"

#include <string_view>

namespace Pelk {

namespace {

std::optional<ProcessStat> fromLine(const std::optional<ProcessStatLine> &line)
{
    if (!line)
        return std::nullopt;
    ProcessStat stat;
    stat.state = line->state;
    stat.processGroup = line->processGroup;
    stat.startTime = line->startTime;
    return stat;
}

} // namespace

std::optional<ProcessStat> ProcessStat::of(qint64 pid)
{
    return fromLine(ProcessStatLine::read(pid));
}

std::optional<ProcessStat> ProcessStat::parse(QByteArrayView text)
{
    return fromLine(ProcessStatLine::parse(std::string_view(text.data(), size_t(text.size()))));
}

std::optional<quint64> ProcessStat::startTimeOfRunning(qint64 pid)
{
    // A process not yet reaped can still give a stat, so finding one does not prove that it runs.
    const std::optional<ProcessStat> stat = of(pid);
    if (!stat || stat->hasEnded())
        return std::nullopt;
    return stat->startTime;
}

} // namespace Pelk
