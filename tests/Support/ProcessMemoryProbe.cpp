/*
 * Reads the kernel's text accounting of a process under /proc and turns its KiB figures into
 * bytes. Both public functions share one field reader; the growth measurement also depends on its
 * order: reset the peak, read the base, run the function, read the peak.
 */
#include "ProcessMemoryProbe.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace PelkTest {

namespace {

// A field of /proc/PID/status in KiB ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
qint64 statusKiB(const QString &status, const QByteArray &field)
{
    QFile file(status);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // For "VmRSS:     1234 kB" the label is cut off, the padding trimmed and the first word
        // taken, giving 1234.
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

qint64 residentBytes(qint64 pid)
{
    const QString status = pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid);
    return qMax<qint64>(statusKiB(status, "VmRSS:"), 0) * 1024;
}

qint64 peakGrowth(const std::function<void()> &fn)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const QString status = QStringLiteral("/proc/self/status");
    const qint64 before = statusKiB(status, "VmRSS:");
    fn();
    return (statusKiB(status, "VmHWM:") - before) * 1024;
}

} // namespace PelkTest
