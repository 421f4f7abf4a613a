// pelk-bench-app ssh-discovery COUNT [--canonicalize] [--patterns] [--ssh PATH] [--sample N]: SSH host
// discovery over a configuration of COUNT host blocks (made in a temporary folder: one alias, a
// host name, a user and a port each, every tenth block with a second alias and a ProxyJump, a
// "Host *" block and a "Match user" block at the end), read the way the sidebar reads
// ~/.ssh/config. Prints the discovery's time (median of three runs) and how many hosts it
// found; then what `ssh -G` takes for one alias of the same file (median of N runs, default
// 10), and that times the aliases, which is what one dump per alias one after another costs.
// --canonicalize turns host name canonicalisation on ("CanonicalizeHostname yes" first, a
// "Match canonical" block last), so that every alias is read twice, as ssh reads it.
// --patterns adds a pattern to each block's "Host" line ("hostN.*"), so that no block is found
// by its names alone and every alias is matched against every block (the slowest form).
#include "BenchRegistry.h"

#include "Models/Connections/Discovery/SSHConfigDiscovery.h"
#include "Models/Connections/Discovery/SSHConfigReader.h"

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

// What `ssh -G` takes for `sample` aliases of the file, and whether it says of each what
// discovery said.
int compareWithDumps(const QList<SSHHost> &hosts, const QString &config, const QString &ssh, int count, int sample)
{
    QList<double> dumps;
    int agreeing = 0;
    for (int run = 0; run < sample; ++run) {
        const QString alias = QStringLiteral("host%1").arg(run * count / std::max(sample, 1));
        QProcess dump;
        dump.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        dump.start(ssh, {QStringLiteral("-F"), config, QStringLiteral("-G"), QStringLiteral("--"), alias});
        dump.waitForFinished(30000);
        dumps.append(double(timer.nsecsElapsed()) / 1e6);
        const SSHHost dumped = SSHConfigReader::parseSSHGOutput(QString::fromUtf8(dump.readAllStandardOutput()), alias);
        for (const SSHHost &host : hosts)
            agreeing += host.alias == alias && host == dumped ? 1 : 0;
    }
    const double perAlias = median(dumps);
    const qsizetype aliases = count + (count + 9) / 10;
    std::printf("ssh -G of one alias: %.1f ms (median of %d, %d agreeing with discovery); one after another for %lld "
                "aliases: %.1f s\n",
                perAlias, sample, agreeing, static_cast<long long>(aliases), perAlias * double(aliases) / 1000);
    std::printf("%lld\n", static_cast<long long>(hosts.size()));
    return agreeing == sample ? 0 : 1;
}

int sshDiscovery(const QStringList &arguments)
{
    bool ok = false;
    const int count = arguments.value(0).toInt(&ok);
    if (!ok || count <= 0)
        return PelkBench::usage("ssh-discovery COUNT [--canonicalize] [--patterns] [--ssh PATH] [--sample N]");
    const bool canonicalize = arguments.contains(QStringLiteral("--canonicalize"));
    const bool patterns = arguments.contains(QStringLiteral("--patterns"));
    const qsizetype sshAt = arguments.indexOf(QStringLiteral("--ssh"));
    const QString ssh = sshAt > 0 ? arguments.value(sshAt + 1) : QStringLiteral("/usr/bin/ssh");
    const qsizetype sampleAt = arguments.indexOf(QStringLiteral("--sample"));
    const int sample = sampleAt > 0 ? arguments.value(sampleAt + 1).toInt() : 10;

    QTemporaryDir folder;
    QByteArray text = canonicalize ? QByteArray("CanonicalizeHostname yes\n") : QByteArray();
    for (int i = 0; i < count; ++i) {
        text += "Host host" + QByteArray::number(i) + (i % 10 == 0 ? " alias" + QByteArray::number(i) : QByteArray())
            + (patterns ? " host" + QByteArray::number(i) + ".*" : QByteArray())
            + "\n  HostName 10." + QByteArray::number(i / 65536 % 256) + '.' + QByteArray::number(i / 256 % 256) + '.'
            + QByteArray::number(i % 256) + "\n  User user" + QByteArray::number(i) + "\n  Port "
            + QByteArray::number(2000 + i % 60000) + "\n";
        if (i % 10 == 0)
            text += "  ProxyJump bastion.example\n";
    }
    text += "Host *\n  ServerAliveInterval 30\nMatch user root\n  ForwardAgent no\n";
    if (canonicalize)
        text += "Match canonical host 10.0.*\n  IdentityFile ~/.ssh/canonical\n";
    const QString config = folder.filePath(QStringLiteral("config"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return 1;
    file.close();

    QList<double> runs;
    QList<SSHHost> hosts;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        hosts = SSHConfigDiscovery::discoverAll(config, ssh).hosts;
        runs.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("discovery of %d host blocks%s%s: %.1f ms (median of 3), %lld hosts\n", count,
                canonicalize ? " (canonicalising)" : "", patterns ? " (with patterns)" : "", median(runs),
                static_cast<long long>(hosts.size()));
    return compareWithDumps(hosts, config, ssh, count, sample);
}

} // namespace

PELK_BENCH_COMMAND(sshDiscovery, "ssh-discovery",
                   "ssh-discovery COUNT [--canonicalize] [--patterns] [--ssh PATH] [--sample N]: SSH host discovery's time", sshDiscovery)
