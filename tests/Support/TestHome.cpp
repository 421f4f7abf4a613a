#include "TestHome.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/PelkError.h"
#include "Platform/ProcessOwner.h"
#include "Remotes/SFTP/SFTPMasterSweep.h"
#include "SpawnedProcess.h"
#include "TempTree.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PelkTest {

namespace {

constexpr int kNames = 1000000; // six digits

const QString prefix = QStringLiteral("pelk-run-");
// The file in a run's folder that names the run's process (ProcessOwner::tag).
const QString ownerFile = QStringLiteral("owner");

// Whether the process that made a run's folder still runs: the one its owner file names, or
// for a folder named by an older runner ("pelk-run-<pid>.<start>-NNNNNN"), the one its name
// names. A folder of the new form whose owner is not written yet is a run being made.
bool ownerRuns(const QString &base, const QString &entry)
{
    static const QRegularExpression older(QStringLiteral("^pelk-run-(\\d+)\\.(\\d+)-[A-Za-z0-9]{6}$"));
    static const QRegularExpression current(QStringLiteral("^pelk-run-\\d{6}$"));
    if (const QRegularExpressionMatch match = older.match(entry); match.hasMatch()) {
        const std::optional<quint64> running = Pelk::ProcessOwner::startTimeOf(match.captured(1).toLongLong());
        return running && *running == match.captured(2).toULongLong();
    }
    if (!current.match(entry).hasMatch())
        return true;
    QFile file(base + QLatin1Char('/') + entry + QLatin1Char('/') + ownerFile);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const std::optional<Pelk::ProcessOwner> owner = Pelk::ProcessOwner::fromTag(QString::fromLatin1(file.read(200)));
    return !owner || owner->isAlive();
}

// The mount points inside path, deepest first.
QList<QByteArray> mountsInside(const QString &path)
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return {QByteArray()};
    const QByteArray inside = Pelk::FileNameCodec::encode(path) + '/';
    QList<QByteArray> found;
    for (const QByteArray &line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        // The mount point's spaces, tabs and backslashes are written as octal escapes.
        const QByteArray point = QByteArray(fields[1]).replace("\\040", " ").replace("\\011", "\t").replace("\\134", "\\");
        if (point.startsWith(inside))
            found.prepend(point);
    }
    return found;
}

// What an ended run left running and mounted: the servers named by its folder (smbd leads a
// process group of its own, and its change of user clears the parent-death signal, so it
// outlives a killed run), then the mounts they served (GVfs's FUSE file system), lazily, so
// that a mount nobody serves any more lets go too.
void endWhatRunLeft(const QString &path)
{
    const QByteArray folder = Pelk::FileNameCodec::encode(path) + '/';
    if (!processesMentioning(folder).isEmpty())
        endProcessesMentioning(folder);
    for (const QByteArray &point : mountsInside(path)) {
        if (point.isEmpty() || ::umount2(point.constData(), MNT_DETACH) == 0)
            continue;
        runTool(QStringLiteral("/usr/bin/fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), Pelk::FileNameCodec::decode(point)});
    }
}

// A mount point inside path (a share a killed run left mounted): removing the tree would reach
// into the mounted file system, so such a home is left alone.
bool holdsMounts(const QString &path)
{
    return !mountsInside(path).isEmpty();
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
    // A short name whatever the process's id and the machine's uptime: sockets are made deep
    // inside it. Its owner goes in a file. Digits only, no random letters: the home's path is
    // text that tests match queries against (fuzzily, as a launcher does), and letters that
    // change from run to run would make such a test pass or fail by chance. Runs started
    // together begin at different numbers.
    const QByteArray stem = Pelk::FileNameCodec::encode(QString(base + QLatin1Char('/') + prefix));
    const int first = int(::getpid() % kNames);
    QByteArray pattern;
    bool made = false;
    for (int step = 0; step < kNames && !made; ++step) {
        pattern = stem + QByteArray::number((first + step) % kNames).rightJustified(6, '0');
        made = ::mkdir(pattern.constData(), 0700) == 0;
        if (!made && errno != EEXIST)
            break;
    }
    if (!made)
        return;
    QFile owner(Pelk::FileNameCodec::decode(pattern) + QLatin1Char('/') + ownerFile);
    if (!owner.open(QIODevice::WriteOnly) || owner.write(Pelk::ProcessOwner::thisProcess().tag().toLatin1()) < 0 || !owner.flush()) {
        ::rmdir(pattern.constData());
        return;
    }
    owner.close();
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
    int removed = 0;
    const QStringList entries = QDir(base).entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QString &entry : entries) {
        if (ownerRuns(base, entry))
            continue;
        const QString path = base + QLatin1Char('/') + entry;
        struct stat st {};
        if (::lstat(Pelk::FileNameCodec::encode(path).constData(), &st) != 0 || st.st_uid != ::geteuid())
            continue;
        // The shared ssh connections of a killed run run on for their hour, detached from it:
        // they are ended while their sockets are still there to reach them by.
        Pelk::SFTPMasterSweep::endLeftMasters(QStringLiteral("/usr/bin/ssh"), path + QStringLiteral("/run/pelk"));
        endWhatRunLeft(path);
        if (removeHome(path))
            ++removed;
    }
    return removed;
}

} // namespace PelkTest
