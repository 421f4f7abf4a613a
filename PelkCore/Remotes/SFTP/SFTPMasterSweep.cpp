/*
 * Ends the ssh masters that Pelk processes left behind, and this process's own, and clears the
 * folders holding their sockets. Each such folder carries its owner's pid and start time in its
 * name, and an owner file inside can name the owner more fully. endLeftMasters passes over folders
 * whose owner still runs and hands the rest to endMastersIn; endOwnMasters goes there directly.
 * sweepAtStart does its search on the io pool, so the caller does not wait for it.
 */
#include "SFTPMasterSweep.h"

#include "SFTPControlMaster.h"

#include "Platform/FileNameCodec.h"
#include "Platform/ProcessOwner.h"
#include "Platform/Logging.h"
#include "Platform/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace Pelk::SFTPMasterSweep {

namespace {

// The user's own folder, itself and not a link to one.
bool isOwnFolder(const QByteArray &path)
{
    // lstat looks at the entry itself, so a link is refused even when it leads to a folder of this
    // user. The owner matters because any user can create a matching name in /tmp.
    struct stat info{};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// "ssh-<pid>-<start>" in the runtime folder, "pelk-ssh-<pid>-<start>-XXXXXX" in /tmp.
const QRegularExpression &ownerFolderName()
{
    // The first form fills captures 1 and 2, the second 3 and 4: "ssh-4120-88123" gives pid 4120
    // and start 88123. endLeftMasters tells the forms apart by whether capture 1 is set.
    static const QRegularExpression pattern(QStringLiteral("\\A(?:ssh-(\\d+)-(\\d+)|pelk-ssh-(\\d+)-(\\d+)-[A-Za-z0-9]{6})\\z"));
    return pattern;
}

} // namespace

// The file in an owner folder that names its owner whole.
const QString ownerFile = QStringLiteral("/owner");

std::optional<quint64> startTime(qint64 pid)
{
    return ProcessOwner::startTimeOf(pid);
}

QString ownerTag()
{
    static const QString tag = [] {
        const ProcessOwner owner = ProcessOwner::thisProcess();
        return QStringLiteral("%1-%2").arg(owner.pid).arg(owner.startTime);
    }();
    return tag;
}

void markOwner(const QString &folder)
{
    QFile file(folder + ownerFile);
    // NewOnly leaves an existing mark as it is. If the file cannot be made, folderOwnerRuns falls
    // back on the numbers in the folder's name.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.write(ProcessOwner::thisProcess().tag().toLatin1());
}

bool folderOwnerRuns(const QString &folder, qint64 pid, quint64 start)
{
    QFile file(folder + ownerFile);
    // A readable owner file decides alone; the pid and start from the name count only when it is
    // absent or does not parse.
    if (file.open(QIODevice::ReadOnly)) {
        if (const std::optional<ProcessOwner> owner = ProcessOwner::fromTag(QString::fromLatin1(file.read(200))))
            return owner->isAlive();
    }
    return ownerRuns(pid, start);
}

bool ownerRuns(qint64 pid, quint64 start)
{
    const std::optional<quint64> running = startTime(pid);
    // The pid alone is not enough, since the system hands pids out again: if 4120 now runs with
    // start 90500, the owner that started at 88123 is gone.
    return running && *running == start;
}

int endMastersIn(const QString &sshPath, const QString &folder, int timeoutMs)
{
    const QByteArray encoded = FileNameCodec::encode(folder);
    // Checked here as well as in endLeftMasters, because endOwnMasters comes without a check and
    // everything but subfolders is deleted below.
    if (!isOwnFolder(encoded))
        return 0;
    static const QRegularExpression socketName(QStringLiteral("\\Apelk-ssh-[0-9a-f]{1,16}\\z"));
    int ended = 0;
    // QDir lists sockets and pipes only with the System flag.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QByteArray path = FileNameCodec::encode(entry.absoluteFilePath());
        struct stat info{};
        // A subfolder is left alone, and rmdir then fails and leaves the folder standing.
        if (::lstat(path.constData(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        // Only a socket with the expected name is asked to end its master, but the unlink below
        // applies to the other files too, the owner file included.
        if (S_ISSOCK(info.st_mode) && socketName.match(entry.fileName()).hasMatch()
            && SFTPControlMaster::endMaster(sshPath, entry.absoluteFilePath(), timeoutMs))
            ++ended;
        // The socket (ended or stale), a password pipe, a socket ssh was still binding.
        ::unlink(path.constData());
    }
    ::rmdir(encoded.constData());
    return ended;
}

int endLeftMasters(const QString &sshPath, const QString &base, int timeoutMs)
{
    // Without the processes' start times no owner can be told from another: nothing is ended.
    if (!startTime(::getpid()))
        return 0;
    int removed = 0;
    const QStringList names = QDir(base).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = ownerFolderName().match(name);
        if (!match.hasMatch())
            continue;
        const bool runtime = match.hasCaptured(1);
        const qint64 pid = match.captured(runtime ? 1 : 3).toLongLong();
        const quint64 start = match.captured(runtime ? 2 : 4).toULongLong();
        const QString folder = base + QLatin1Char('/') + name;
        if (!isOwnFolder(FileNameCodec::encode(folder)) || folderOwnerRuns(folder, pid, start))
            continue; // another user's, another Pelk's, or this one's
        const int ended = endMastersIn(sshPath, folder, timeoutMs);
        // Counts the folder even if no master in it was ended.
        ++removed;
        qCInfo(lcRemotes) << "Ended" << ended << "ssh connections left by an earlier run in" << folder;
    }
    return removed;
}

int endOwnMasters(const QString &sshPath, int timeoutMs)
{
    const QString folder = SFTPControlMaster::madeSocketFolder();
    return folder.isEmpty() ? 0 : endMastersIn(sshPath, folder, timeoutMs);
}

void sweepAtStart(const QString &sshPath)
{
    WorkPool::run(WorkPool::io(), [sshPath] {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        // An unset, empty or relative value is passed over; /tmp is searched either way.
        if (runtime.startsWith('/'))
            endLeftMasters(sshPath, FileNameCodec::decode(QByteArray(runtime + "/pelk")));
        endLeftMasters(sshPath, QStringLiteral("/tmp"));
    });
}

} // namespace Pelk::SFTPMasterSweep
