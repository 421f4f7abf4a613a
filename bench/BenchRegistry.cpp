#include "BenchRegistry.h"

#include <QFile>

namespace PelkBench {

std::map<QString, CommandInfo> &commands()
{
    static std::map<QString, CommandInfo> all;
    return all;
}

static qint64 statusField(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix(field);
    // /proc files report a size of 0, so atEnd() is true before anything is read: take it whole.
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(prefix)) {
            const QByteArray value = line.mid(prefix.size()).trimmed().split(' ').value(0);
            return value.toLongLong() * 1024;
        }
    }
    return -1;
}

qint64 peakResidentBytes() { return statusField("VmHWM:"); }
qint64 currentResidentBytes() { return statusField("VmRSS:"); }

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace PelkBench
