#include "BenchRegistry.h"

#include "AppServices.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <memory>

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

} // namespace PelkBench

static int usage()
{
    std::fprintf(stderr, "usage: pelk-bench COMMAND [ARGS...]\n");
    for (const auto &[name, info] : PelkBench::commands())
        std::fprintf(stderr, "  %s %s\n", qPrintable(name), qPrintable(info.usage));
    return 2;
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    const auto it = PelkBench::commands().find(QString::fromLocal8Bit(argv[1]));
    if (it == PelkBench::commands().end())
        return usage();
    std::unique_ptr<QCoreApplication> app;
    if (it->second.needsWidgets) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    Pelk::AppServices services; // ends, in order, before the application object
    return it->second.run(app->arguments().mid(2));
}
