#include "BenchRegistry.h"

#include "Platform/FileNameCodec.h"

#include <QFile>

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace PelkBench {

std::map<QString, CommandInfo> &commands()
{
    static std::map<QString, CommandInfo> all;
    return all;
}

QStringList arguments(int argc, char **argv)
{
    QStringList all;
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
    return (base == QLatin1String("/") ? QString() : base) + QLatin1Char('/') + argument;
}

QUrl pathUrl(const QString &argument)
{
    return Pelk::FileNameCodec::fileUrl(absolutePath(argument));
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
