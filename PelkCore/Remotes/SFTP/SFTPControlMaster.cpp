#include "SFTPControlMaster.h"

#include "SFTPAskpass.h"
#include "SFTPMasterSweep.h"

#include "Platform/FileNameCodec.h"
#include "Platform/Logging.h"
#include "Platform/ProcessStat.h"
#include "Remotes/RemoteToolRunner.h"
#include "Remotes/RemoteWorkUnderWay.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Pelk {

namespace SFTPControlMaster {

namespace {

// ssh binds the socket under a temporary name 17 characters longer before renaming it.
constexpr qsizetype kSocketSuffix = 17;
constexpr qsizetype kLongestName = 9 + 16; // "pelk-ssh-" and 16 hexadecimal digits

// The folder this process made for its sockets, and the lock over it.
QMutex &madeMutex()
{
    static QMutex mutex;
    return mutex;
}
QByteArray &made()
{
    static QByteArray folder;
    return folder;
}

// Short enough for a socket path, and nothing that ssh would read in "ControlPath=..." as a
// token or a separator.
bool fitsSocketPath(const QByteArray &folder)
{
    for (const char c : folder) {
        if (c == ' ' || c == '\t' || c == '%' || c == '"' || c == '\'' || c == '\\' || c == '~')
            return false;
    }
    return folder.size() + 1 + kLongestName + kSocketSuffix < qsizetype(sizeof(sockaddr_un::sun_path));
}

// A folder only this user can enter: a real folder (no link), ours, no access for others.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat info;
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

// The folder made, remembered, and removed at exit if nothing but its owner file is left in
// it (the teardowns empty it).
QByteArray remember(const QByteArray &folder)
{
    if (made().isEmpty())
        std::atexit([] {
            // Its owner's file goes too; were sockets left, the name still says whose it was.
            if (!made().isEmpty()) {
                ::unlink(QByteArray(made() + "/owner").constData());
                ::rmdir(made().constData());
            }
        });
    made() = folder;
    return folder;
}

QByteArray runtimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.startsWith('/'))
        return {};
    const QByteArray base = runtime + "/pelk";
    const QByteArray folder = base + "/ssh-" + SFTPMasterSweep::ownerTag().toLatin1();
    if (!fitsSocketPath(folder))
        return {};
    for (const QByteArray &path : {base, folder}) {
        if ((::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) || !isPrivateFolder(path))
            return {};
    }
    SFTPMasterSweep::markOwner(FileNameCodec::decode(folder));
    return folder;
}

QByteArray temporaryFolder()
{
    QByteArray pattern = "/tmp/pelk-ssh-" + SFTPMasterSweep::ownerTag().toLatin1() + "-XXXXXX";
    if (!::mkdtemp(pattern.data()) || !isPrivateFolder(pattern))
        return {};
    SFTPMasterSweep::markOwner(FileNameCodec::decode(pattern));
    return pattern;
}

// "Master running (pid=1234)", as "ssh -O check" answers.
std::optional<qint64> masterPid(const QString &answer)
{
    static const QRegularExpression pattern(QStringLiteral("Master running \\(pid=(\\d+)\\)"));
    const QRegularExpressionMatch match = pattern.match(answer);
    bool ok = false;
    const qint64 pid = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
    return ok && pid > 0 ? std::optional(pid) : std::nullopt;
}

// Alive and not a zombie waiting to be reaped.
bool isRunning(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    const std::optional<ProcessStat> stat = ProcessStat::of(pid);
    return stat && !stat->hasEnded();
}

} // namespace

namespace {

struct Uses
{
    QMutex mutex;
    QHash<QString, int> bySocket;
    QHash<QString, std::shared_ptr<QMutex>> starts;
    RemoteWorkUnderWay tearDowns;
};

Uses &uses()
{
    static Uses all;
    return all;
}

} // namespace

void retain(const QString &socket)
{
    Uses &all = uses();
    const QMutexLocker lock(&all.mutex);
    ++all.bySocket[socket];
}

bool release(const QString &socket)
{
    Uses &all = uses();
    const QMutexLocker lock(&all.mutex);
    const auto found = all.bySocket.find(socket);
    if (found == all.bySocket.end() || --*found > 0)
        return found == all.bySocket.end();
    all.bySocket.erase(found);
    return true;
}

bool inUse(const QString &socket)
{
    Uses &all = uses();
    const QMutexLocker lock(&all.mutex);
    return all.bySocket.value(socket) > 0;
}

StartGuard::StartGuard(const QString &socket)
{
    Uses &all = uses();
    {
        const QMutexLocker lock(&all.mutex);
        std::shared_ptr<QMutex> &start = all.starts[socket];
        if (!start)
            start = std::make_shared<QMutex>();
        m_mutex = start;
    }
    m_mutex->lock();
}

StartGuard::~StartGuard()
{
    m_mutex->unlock();
}

void noteTearDown(const QString &socket, QFuture<void> teardown)
{
    uses().tearDowns.note(socket, std::move(teardown));
}

std::optional<QFuture<void>> tearDownUnderWay(const QString &socket)
{
    return uses().tearDowns.find(socket);
}

QString socketFolder()
{
    const QMutexLocker lock(&madeMutex());
    if (!made().isEmpty() && isPrivateFolder(made()))
        return FileNameCodec::decode(made());
    QByteArray folder = runtimeFolder();
    if (folder.isEmpty())
        folder = temporaryFolder();
    return folder.isEmpty() ? QString() : FileNameCodec::decode(remember(folder));
}

QString madeSocketFolder()
{
    const QMutexLocker lock(&madeMutex());
    return FileNameCodec::decode(made());
}

namespace {

QString socketNameOf(const QString &accountKey)
{
    const QByteArray key = accountKey.toUtf8();
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : key) {
        hash ^= quint64(quint8(byte));
        hash *= 0x100000001b3ULL;
    }
    return QStringLiteral("pelk-ssh-") + QString::number(hash, 16);
}

QString inSocketFolder(const QString &name)
{
    const QString folder = socketFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

} // namespace

QString socketName(const QString &host, int port, const QString &user)
{
    return socketName(SFTPCredentials(host, port, user));
}

QString socketName(const SFTPCredentials &credentials)
{
    return socketNameOf(credentials.accountKey());
}

QString socketPath(const QString &host, int port, const QString &user)
{
    return inSocketFolder(socketName(host, port, user));
}

QString socketPath(const SFTPCredentials &credentials)
{
    return inSocketFolder(socketName(credentials));
}

QStringList connectTimeoutArguments(double seconds)
{
    const double whole = std::ceil(seconds);
    if (!std::isfinite(whole) || whole > 1.0e6)
        return {};
    return {QStringLiteral("-o"), QStringLiteral("ConnectTimeout=") + QString::number(std::max(1, int(whole)))};
}

QStringList startArguments(const SFTPCredentials &credentials, const QString &socket, bool askpass,
                           const QStringList &connection)
{
    QStringList arguments{QStringLiteral("-fN"),
                          QStringLiteral("-o"), QStringLiteral("ControlMaster=auto"),
                          QStringLiteral("-o"), QStringLiteral("ControlPath=") + socket,
                          QStringLiteral("-o"), QStringLiteral("ControlPersist=1h")};
    arguments << connection;
    // A host of the configuration takes its port and keys from there, as `ssh ALIAS` does.
    if (!credentials.followsAlias()) {
        arguments << QStringLiteral("-o") << QStringLiteral("Port=") + QString::number(credentials.port);
        if (credentials.identityFile)
            arguments << QStringLiteral("-i") << *credentials.identityFile;
    }
    if (askpass)
        arguments << SFTPAskpass::options();
    else
        arguments << QStringLiteral("-o") << QStringLiteral("BatchMode=yes");
    arguments << credentials.destination();
    return arguments;
}

QStringList checkArguments(const QString &socket, const QString &hostSpec)
{
    return {QStringLiteral("-o"), QStringLiteral("ControlPath=") + socket, QStringLiteral("-O"), QStringLiteral("check"),
            hostSpec};
}

QStringList exitArguments(const QString &socket, const QString &hostSpec)
{
    return {QStringLiteral("-o"), QStringLiteral("ControlPath=") + socket, QStringLiteral("-O"), QStringLiteral("exit"),
            hostSpec};
}

namespace {

// Asks the master for its pid, tells it to exit and waits until it has: it removes its socket
// only as it ends, which may be after a new master of the same account has bound that path.
// Whether a master answered.
bool stopMaster(const QString &sshPath, const QStringList &configuration, const QString &socket, const QString &hostSpec,
                int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    RemoteToolRequest request;
    request.tool = sshPath;
    request.outputCap = 64 * 1024;
    std::optional<qint64> master;
    try {
        request.arguments = configuration + checkArguments(socket, hostSpec);
        request.timeoutMs = int(std::max<qint64>(deadline.remainingTime(), 1));
        master = masterPid(RemoteToolRunner::runSync(request).errorText());
        request.arguments = configuration + exitArguments(socket, hostSpec);
        request.timeoutMs = int(std::max<qint64>(deadline.remainingTime(), 1));
        RemoteToolRunner::runSync(request);
        while (master && isRunning(*master) && !deadline.hasExpired())
            QThread::msleep(10);
    } catch (...) {
        // A missing ssh has no master to end; the socket file still goes.
        qCInfo(lcRemotes) << "an SSH control master's end failed, its socket goes:" << droppedFailure();
    }
    ::unlink(FileNameCodec::encode(socket).constData());
    return master.has_value();
}

} // namespace

void tearDown(const QString &sshPath, const QString &socket, const QString &hostSpec, int timeoutMs)
{
    const StartGuard afterAnyStart(socket);
    stopMaster(sshPath, {}, socket, hostSpec, timeoutMs);
}

bool endIfUnused(const QString &sshPath, const QString &socket, const QString &hostSpec, int timeoutMs)
{
    if (inUse(socket))
        return false;
    stopMaster(sshPath, {}, socket, hostSpec, timeoutMs);
    return true;
}

bool endMaster(const QString &sshPath, const QString &socket, int timeoutMs)
{
    return stopMaster(sshPath, {QStringLiteral("-F"), QStringLiteral("none")}, socket, QStringLiteral("pelk"), timeoutMs);
}

std::optional<QString> start(const QString &sshPath, const SFTPCredentials &credentials, double timeout,
                             const QString &askpassAccount, const CancellationToken &stop, const Classifier &classify)
{
    const QString socket = socketPath(credentials);
    if (socket.isEmpty())
        return std::nullopt;
    // Another driver of the account may be starting it right now: it is waited for, and adopted.
    const StartGuard oneAtATime(socket);
    RemoteToolRequest request;
    request.tool = sshPath;
    request.setTimeoutSeconds(timeout);
    request.token = stop;
    request.arguments = checkArguments(socket, credentials.destination());
    // The password, after the keys, for the master's one login.
    const std::unique_ptr<SFTPAskpass> askpass = SFTPAskpass::forRun(credentials.password, askpassAccount);
    if (askpass)
        askpass->addTo(request);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            RemoteToolRunner::runClassified<SFTPError>(request, classify);
            // Every driver of the account may have let go while this one signed in (its
            // session ended): the master then ends here, not an hour later.
            if (endIfUnused(sshPath, socket, credentials.destination()))
                return std::nullopt;
            return socket;
        } catch (const SFTPError &error) {
            if (error.kind() == SFTPError::Kind::toolMissing || (attempt == 1 && error.isTheServers()))
                throw;
        }
        // What is left at the path is a socket of a master that is gone: "auto" would replace
        // it, but a stale file is simply removed first.
        if (attempt == 0)
            ::unlink(FileNameCodec::encode(socket).constData());
        // ConnectTimeout bounds reaching the server and its first words; the login after them
        // gets as long again.
        request.arguments = startArguments(credentials, socket, bool(askpass), connectTimeoutArguments(timeout));
        request.setTimeoutSeconds(2 * timeout);
    }
    return std::nullopt;
}

} // namespace SFTPControlMaster

} // namespace Pelk

