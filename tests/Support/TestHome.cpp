#include "TestHome.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/PelkError.h"
#include "Platform/ProcessStat.h"
#include "Remotes/SFTP/SFTPMasterSweep.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace PelkTest {

namespace {

const QString prefix = QStringLiteral("pelk-run-");

// "<pid>.<start time>": names this process for as long as the machine runs.
QString ownerTag()
{
    const qint64 pid = ::getpid();
    return QStringLiteral("%1.%2").arg(pid).arg(Pelk::ProcessStat::startTimeOfRunning(pid).value_or(0));
}

bool ownerRuns(qint64 pid, quint64 start)
{
    const std::optional<quint64> running = Pelk::ProcessStat::startTimeOfRunning(pid);
    return running && *running == start;
}

// A mount point inside path (a share a killed run left mounted): removing the tree would reach
// into the mounted file system, so such a home is left alone.
bool holdsMounts(const QString &path)
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return true;
    const QByteArray inside = Pelk::FileNameCodec::encode(path) + '/';
    for (const QByteArray &line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The mount point's spaces, tabs and backslashes are written as octal escapes.
        if (fields.size() > 1 && QByteArray(fields[1]).replace("\\040", " ").replace("\\011", "\t").replace("\\134", "\\").startsWith(inside))
            return true;
    }
    return false;
}

bool removeHome(const QString &path)
{
    if (holdsMounts(path))
        return false;
    try {
        // Read-only folders a test left are opened up on the way; names that are not UTF-8
        // go by their bytes (QTemporaryDir would leave both behind).
        Pelk::FileOps::removeOwnTree(path);
        return true;
    } catch (const Pelk::PelkError &) {
        return false;
    }
}

} // namespace

TestHome::TestHome(const QString &base)
{
    sweepEnded(base);
    // The owner's tag already names this run alone; the number after it only steps past a
    // folder of that name left from an earlier boot. No random letters: the home's path is
    // text that tests match queries against (fuzzily, as a launcher does), and letters that
    // change from run to run would make such a test pass or fail by chance.
    const QByteArray name = Pelk::FileNameCodec::encode(QString(base + QLatin1Char('/') + prefix + ownerTag()));
    QByteArray pattern;
    bool made = false;
    for (int number = 0; number < 1000 && !made; ++number) {
        pattern = name + '-' + QByteArray::number(number).rightJustified(6, '0');
        made = ::mkdir(pattern.constData(), 0700) == 0;
        if (!made && errno != EEXIST)
            break;
    }
    if (!made)
        return;
    m_path = Pelk::FileNameCodec::decode(pattern);
    // Others may pass through to the temporary folder, which is open to all as /tmp is: a
    // helper that runs as another user works in it.
    ::chmod(pattern.constData(), 0711);
    const QByteArray temporary = pattern + QByteArray("/tmp");
    ::mkdir(temporary.constData(), 0700);
    ::chmod(temporary.constData(), 01777);
    ::mkdir(QByteArray(pattern + QByteArray("/home")).constData(), 0700);
    ::mkdir(QByteArray(pattern + QByteArray("/run")).constData(), 0700);
}

TestHome::~TestHome()
{
    if (m_path.isEmpty())
        return;
    if (!removeHome(m_path))
        std::fprintf(stderr, "the test home %s could not be removed\n", Pelk::FileNameCodec::encode(m_path).constData());
}

void TestHome::enter() const
{
    const QByteArray run = Pelk::FileNameCodec::encode(m_path);
    const QByteArray home = run + "/home";
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_RUNTIME_DIR", run + "/run");
    qputenv("TMPDIR", run + "/tmp");
    // The machine's session bus is never reached: whatever a window exports or asks goes to a
    // socket nobody listens on. Tests that need a bus start their own and connect to it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + run + "/run/no-session-bus");
}

int TestHome::sweepEnded(const QString &base)
{
    static const QRegularExpression name(QStringLiteral("^pelk-run-(\\d+)\\.(\\d+)-[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QStringList entries = QDir(base).entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch match = name.match(entry);
        if (!match.hasMatch() || ownerRuns(match.captured(1).toLongLong(), match.captured(2).toULongLong()))
            continue;
        const QString path = base + QLatin1Char('/') + entry;
        struct stat st {};
        if (::lstat(Pelk::FileNameCodec::encode(path).constData(), &st) != 0 || st.st_uid != ::geteuid())
            continue;
        // The shared ssh connections of a killed run run on for their hour, detached from it:
        // they are ended while their sockets are still there to reach them by.
        Pelk::SFTPMasterSweep::endLeftMasters(QStringLiteral("/usr/bin/ssh"), path + QStringLiteral("/run/pelk"));
        if (removeHome(path))
            ++removed;
    }
    return removed;
}

} // namespace PelkTest
