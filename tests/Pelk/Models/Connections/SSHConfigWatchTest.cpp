// The SSH host discovery's watch: it outlives what is done to ~/.ssh and follows what the
// configuration includes, without a refresh asked for.
#include "TestRegistry.h"
#include "TempTree.h"

#include "Models/Connections/Discovery/SSHConfigDiscovery.h"
#include "Platform/BlockingWait.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cstdio>

using namespace Pelk;

namespace {

QStringList aliases(const QList<SSHHost> &hosts)
{
    QStringList result;
    for (const SSHHost &host : hosts)
        result << host.alias;
    return result;
}

void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

QString sshFolder()
{
    return Paths::homeDir() + QStringLiteral("/.ssh");
}

} // namespace

class SSHConfigWatchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Relative includes are read from ~/.ssh: the runner's own home.
    void init() { QDir(sshFolder()).removeRecursively(); }
    void cleanup() { QDir(sshFolder()).removeRecursively(); }

    // The watch outlives what is done to ~/.ssh: the folder removed and made again (each time),
    // missing at first, the file replaced by a rename.
    void theWatchOutlivesItsFolder()
    {
        const QString config = sshFolder() + QStringLiteral("/config");
        SSHConfigDiscovery discovery(config, QStringLiteral("/nonexistent/ssh"));
        blockingWait(discovery.refresh());
        discovery.startWatching();
        QVERIFY(discovery.isWatching());
        for (const char *name : {"first", "second"}) {
            write(config, QByteArray("Host ") + name + "\n");
            QTRY_COMPARE(aliases(discovery.hosts()), QStringList{QString::fromLatin1(name)});
            QVERIFY(QDir(sshFolder()).removeRecursively());
            QTRY_VERIFY(discovery.hosts().isEmpty());
        }
        write(config + QStringLiteral(".new"), "Host renamed\n");
        QVERIFY(::rename(QFile::encodeName(config + QStringLiteral(".new")).constData(), QFile::encodeName(config).constData()) == 0);
        QTRY_COMPARE(aliases(discovery.hosts()), QStringList{QStringLiteral("renamed")});
    }

    // What Include reads is watched as the main file is: a file a pattern matches, made later
    // in a folder made later, a named file made later, and a file kept elsewhere behind a link.
    void includedFilesAreWatched()
    {
        PelkTest::TempTree elsewhere;
        const QString config = sshFolder() + QStringLiteral("/config");
        write(config, "Include conf.d/*.conf extra\nHost main\n");
        SSHConfigDiscovery discovery(config, QStringLiteral("/nonexistent/ssh"));
        blockingWait(discovery.refresh());
        discovery.startWatching();
        write(sshFolder() + QStringLiteral("/extra"), "Host extra\n");
        QTRY_COMPARE(aliases(discovery.hosts()), (QStringList{"extra", "main"}));
        write(sshFolder() + QStringLiteral("/conf.d/a.conf"), "Host a\n");
        QTRY_COMPARE(aliases(discovery.hosts()), (QStringList{"a", "extra", "main"}));
        write(sshFolder() + QStringLiteral("/conf.d/a.conf"), "Host b\n");
        QTRY_COMPARE(aliases(discovery.hosts()), (QStringList{"b", "extra", "main"}));
        // A file the pattern does not match (an editor's) changes nothing; a linked one is read.
        const QString linked = elsewhere.makeFile(QStringLiteral("linked.conf"), "Host linked\n");
        QVERIFY(QFile::link(linked, sshFolder() + QStringLiteral("/conf.d/l.conf")));
        QTRY_COMPARE(aliases(discovery.hosts()), (QStringList{"b", "extra", "linked", "main"}));
        write(linked, "Host relinked\n");
        QTRY_COMPARE(aliases(discovery.hosts()), (QStringList{"b", "extra", "main", "relinked"}));
    }
};

PELK_TEST_CLASS(SSHConfigWatchTest)
#include "SSHConfigWatchTest.moc"
