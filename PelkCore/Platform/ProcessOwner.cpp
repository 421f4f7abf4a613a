/*
 * Names a process by boot id, pid and start time, and tells later whether that same process still
 * runs. An owner can be written out with tag() and read back with fromTag(); isAlive() then
 * compares it with what the system reports now.
 */
#include "ProcessOwner.h"

#include "ProcessStat.h"

#include <QFile>
#include <QStringList>

#include <unistd.h>

namespace Pelk {

namespace {

QByteArray currentBootId()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

} // namespace

ProcessOwner ProcessOwner::thisProcess()
{
    // Read once, as the id stays the same until a reboot. If it can't be read it stays empty, and
    // isAlive() answers false.
    static const QByteArray boot = currentBootId();
    ProcessOwner owner;
    owner.bootId = boot;
    // Asked each time: a forked child is another process.
    owner.pid = ::getpid();
    owner.startTime = startTimeOf(owner.pid).value_or(0);
    return owner;
}

std::optional<quint64> ProcessOwner::startTimeOf(qint64 pid)
{
    return ProcessStat::startTimeOfRunning(pid);
}

bool ProcessOwner::isAlive() const
{
    // A start time counts from the machine's boot: after a reboot no such process runs.
    if (bootId.isEmpty() || bootId != thisProcess().bootId)
        return false;
    // No start time equals no number, so a vanished process reads as dead even when startTime is
    // 0.
    return startTimeOf(pid) == startTime;
}

QString ProcessOwner::tag() const
{
    return QString::fromLatin1(bootId) + QLatin1Char('.') + QString::number(pid) + QLatin1Char('.') + QString::number(startTime);
}

std::optional<ProcessOwner> ProcessOwner::fromTag(const QString &tag)
{
    const QStringList fields = tag.trimmed().split(QLatin1Char('.'));
    if (fields.size() != 3 || fields[0].isEmpty())
        return std::nullopt;
    bool pidOk = false;
    bool startOk = false;
    ProcessOwner owner{fields[0].toLatin1(), fields[1].toLongLong(&pidOk), fields[2].toULongLong(&startOk)};
    if (!pidOk || !startOk || owner.pid <= 0)
        return std::nullopt;
    return owner;
}

} // namespace Pelk
