// pelk-bench-app ssh-discovery COUNT [--ask-client] [--ssh PATH] [--sample N]: SSH host discovery
// over a configuration of COUNT host blocks (made in a temporary folder: one alias, a host
// name, a user and a port each, every tenth block with a second alias and a ProxyJump, a
// "Host *" block and a "Match user" block at the end), read the way the sidebar reads
// ~/.ssh/config. Prints the discovery's time (median of three runs) and how many hosts it
// found; then what `ssh -G` takes for one alias of the same file (median of N runs, default
// 10), and that times the aliases, which is what one dump per alias one after another costs.
// --ask-client adds a block only ssh evaluates, so that discovery asks ssh for every alias
// (a few side by side).
#include "BenchRegistry.h"

#include "Models/Connections/Discovery/SSHConfigDiscovery.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Pelk;

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

int sshDiscovery(const QStringList &arguments)
{
    bool ok = false;
    const int count = arguments.value(0).toInt(&ok);
    if (!ok || count <= 0)
        return PelkBench::usage("ssh-discovery COUNT [--ask-client] [--ssh PATH] [--sample N]");
    const bool askClient = arguments.contains(QStringLiteral("--ask-client"));
    const qsizetype sshAt = arguments.indexOf(QStringLiteral("--ssh"));
    const QString ssh = sshAt > 0 ? arguments.value(sshAt + 1) : QStringLiteral("/usr/bin/ssh");
    const qsizetype sampleAt = arguments.indexOf(QStringLiteral("--sample"));
    const int sample = sampleAt > 0 ? arguments.value(sampleAt + 1).toInt() : 10;

    QTemporaryDir folder;
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        text += "Host host" + QByteArray::number(i) + (i % 10 == 0 ? " alias" + QByteArray::number(i) : QByteArray())
            + "\n  HostName 10." + QByteArray::number(i / 65536 % 256) + '.' + QByteArray::number(i / 256 % 256) + '.'
            + QByteArray::number(i % 256) + "\n  User user" + QByteArray::number(i) + "\n  Port "
            + QByteArray::number(2000 + i % 60000) + "\n";
        if (i % 10 == 0)
            text += "  ProxyJump bastion.example\n";
    }
    text += "Host *\n  ServerAliveInterval 30\nMatch user root\n  ForwardAgent no\n";
    if (askClient)
        text += "Match canonical originalhost nothing-at-all\n  Port 1\n";
    const QString config = folder.filePath(QStringLiteral("config"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return 1;
    file.close();

    QList<double> runs;
    qsizetype found = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        found = SSHConfigDiscovery::discoverAll(config, ssh).hosts.size();
        runs.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("discovery of %d host blocks%s: %.1f ms (median of 3), %lld hosts\n", count,
                askClient ? " (asking ssh)" : "", median(runs), static_cast<long long>(found));

    QList<double> dumps;
    for (int run = 0; run < sample; ++run) {
        QProcess dump;
        dump.setStandardOutputFile(QProcess::nullDevice());
        dump.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        dump.start(ssh, {QStringLiteral("-F"), config, QStringLiteral("-G"), QStringLiteral("--"),
                         QStringLiteral("host%1").arg(run * count / std::max(sample, 1))});
        dump.waitForFinished(30000);
        dumps.append(double(timer.nsecsElapsed()) / 1e6);
    }
    const double perAlias = median(dumps);
    const qsizetype aliases = count + (count + 9) / 10;
    std::printf("ssh -G of one alias: %.1f ms (median of %d); one after another for %lld aliases: %.1f s\n", perAlias,
                sample, static_cast<long long>(aliases), perAlias * double(aliases) / 1000);
    std::printf("%lld\n", static_cast<long long>(found));
    return 0;
}

} // namespace

PELK_BENCH_COMMAND(sshDiscovery, "ssh-discovery",
                   "ssh-discovery COUNT [--ask-client] [--ssh PATH] [--sample N]: SSH host discovery's time", sshDiscovery)
