#include "SFTPDriver.h"

#include "SFTPCommand.h"
#include "SFTPControlMaster.h"
#include "SFTPError.h"
#include "SFTPErrorClassifier.h"
#include "SFTPListParser.h"

#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/UniqueFd.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

const QString SFTPDriver::partialSuffix = QStringLiteral(".pelk-part");

namespace {

// Throws SFTPError::invalidPath for a path that would break its batch line.
void requireBatchSafe(std::initializer_list<const QString *> paths)
{
    for (const QString *path : paths) {
        if (!SFTPCommand::isBatchSafe(*path))
            throw SFTPError::invalidPath(*path);
    }
}

QString absoluteLocal(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

// The size of the regular file at `path` (a link is not followed), or none.
std::optional<qint64> regularFileSize(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return qint64(info.st_size);
}

// Whether a failed "rm" may have met a directory, which "rmdir" then removes.
bool mayBeDirectory(const SFTPError &error)
{
    switch (error.kind()) {
    case SFTPError::Kind::permissionDenied:
    case SFTPError::Kind::noSuchFile:
    case SFTPError::Kind::transferFailed:
    case SFTPError::Kind::commandFailed:
        return true;
    default:
        return false;
    }
}

} // namespace

std::shared_ptr<SFTPDriver> SFTPDriver::create(SFTPCredentials credentials, SFTPDriverConfig config, QString sftpPath,
                                               QString sshPath)
{
    return std::shared_ptr<SFTPDriver>(
        new SFTPDriver(std::move(credentials), config, std::move(sftpPath), std::move(sshPath)));
}

SFTPDriver::SFTPDriver(SFTPCredentials credentials, SFTPDriverConfig config, QString sftpPath, QString sshPath)
    : m_credentials(std::move(credentials))
    , m_config(config)
    , m_sftpPath(std::move(sftpPath))
    , m_sshPath(std::move(sshPath))
{
}

// The owner's thread never waits for ssh: the master is ended on the I/O pool.
static QFuture<void> endMaster(QString ssh, QString socket, QString hostSpec)
{
    return WorkPool::run(WorkPool::io(), [ssh = std::move(ssh), socket = std::move(socket), hostSpec = std::move(hostSpec)] {
        SFTPDriver::tearDownControlMaster(ssh, socket, hostSpec);
    });
}

SFTPDriver::~SFTPDriver()
{
    if (m_controlSocketPath)
        endMaster(m_sshPath, *m_controlSocketPath, m_credentials.hostSpec());
}

void SFTPDriver::requireSafeAccount() const
{
    if (m_credentials.host.startsWith(QLatin1Char('-')) || m_credentials.user.startsWith(QLatin1Char('-')))
        throw SFTPError::invalidHost(m_credentials.hostSpec());
}

QStringList SFTPDriver::sftpArguments(const QString &batchFile, const std::optional<QString> &controlSocket) const
{
    QStringList arguments{QStringLiteral("-b"), batchFile, QStringLiteral("-o"),
                          QStringLiteral("Port=") + QString::number(m_credentials.port)};
    if (m_credentials.identityFile)
        arguments << QStringLiteral("-i") << *m_credentials.identityFile;
    arguments << QStringLiteral("-o") << QStringLiteral("BatchMode=yes") << QStringLiteral("-o")
              << QStringLiteral("ServerAliveInterval=15") << QStringLiteral("-o") << QStringLiteral("ServerAliveCountMax=4");
    if (controlSocket) {
        arguments << QStringLiteral("-o") << QStringLiteral("ControlPath=") + *controlSocket << QStringLiteral("-o")
                  << QStringLiteral("ControlMaster=no");
    }
    arguments << m_credentials.hostSpec();
    return arguments;
}

QStringList SFTPDriver::controlMasterArguments(const QString &socket) const
{
    return SFTPControlMaster::startArguments(m_credentials, socket);
}

QString SFTPDriver::makeControlSocketPath(const QString &host, int port, const QString &user)
{
    return SFTPControlMaster::socketPath(host, port, user);
}

void SFTPDriver::tearDownControlMaster(const QString &sshPath, const QString &socket, const QString &hostSpec)
{
    SFTPControlMaster::tearDown(sshPath, socket, hostSpec);
}

bool SFTPDriver::shouldResumeDownload(const QString &partialPath, std::optional<qint64> remoteSize)
{
    const std::optional<qint64> partial = regularFileSize(partialPath);
    return partial && remoteSize && *partial > 0 && *partial < *remoteSize;
}

bool SFTPDriver::shouldResumeUpload(std::optional<qint64> remotePartialSize, std::optional<qint64> localSize)
{
    return remotePartialSize && localSize && *remotePartialSize > 0 && *remotePartialSize < *localSize;
}

// Starts the master, or adopts one that already answers on the socket (another driver of the
// same account). Runs on the I/O pool. None when no master could be had: the operations then
// connect on their own, and the next one tries again.
static std::optional<QString> startControlMaster(QString sshPath, SFTPCredentials credentials, double timeout)
{
    const QString socket = SFTPControlMaster::socketPath(credentials.host, credentials.port, credentials.user);
    if (socket.isEmpty())
        return std::nullopt;
    const QString hostSpec = credentials.hostSpec();
    try {
        SFTPDriver::runProcessSync(sshPath, SFTPControlMaster::checkArguments(socket, hostSpec), timeout);
        return socket;
    } catch (const SFTPError &error) {
        if (error.kind() == SFTPError::Kind::toolMissing)
            throw;
    }
    // What is left at the path is a socket of a master that is gone: "auto" would replace it,
    // but a stale file is simply removed first.
    ::unlink(QFile::encodeName(socket).constData());
    try {
        SFTPDriver::runProcessSync(sshPath, SFTPControlMaster::startArguments(credentials, socket), timeout);
        return socket;
    } catch (const SFTPError &error) {
        if (error.kind() == SFTPError::Kind::toolMissing)
            throw;
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> SFTPDriver::ensureControlMaster()
{
    if (!m_config.useControlMaster)
        co_return std::nullopt;
    // A copy: QCoro 0.8 moves from an lvalue handed to co_return.
    if (m_controlSocketPath)
        co_return std::optional<QString>(*m_controlSocketPath);
    if (!m_masterStart.isValid() || m_masterStart.isFinished()) {
        m_masterStart = WorkPool::run(WorkPool::io(), [ssh = m_sshPath, credentials = m_credentials,
                                                       timeout = m_config.connectTimeout] {
            return startControlMaster(ssh, credentials, timeout);
        });
    }
    QFuture<std::optional<QString>> start = m_masterStart;
    const std::optional<QString> socket = co_await start;
    if (socket)
        m_controlSocketPath = socket;
    co_return socket;
}

namespace {

// One batch file: "pelk-sftp-<UUID>.batch" in the temporary folder, only the user may read it,
// made new (never through a link or over another file), removed when the run is over.
class BatchFile
{
public:
    explicit BatchFile(const QString &commands)
        : m_path(QDir::tempPath() + QStringLiteral("/pelk-sftp-")
                 + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".batch"))
    {
        const QByteArray encoded = QFile::encodeName(m_path);
        UniqueFd fd(::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.isValid())
            throw FileSystemError::fromErrno(m_path, FileSystemError::Operation::Write);
        try {
            const QByteArray data = commands.toUtf8() + '\n';
            FileOps::writeAll(fd.get(), data, m_path);
            if (fd.closeChecked() != 0)
                throw FileSystemError::fromErrno(m_path, FileSystemError::Operation::Write);
        } catch (...) {
            ::unlink(encoded.constData());
            throw;
        }
    }
    ~BatchFile() { ::unlink(QFile::encodeName(m_path).constData()); }
    BatchFile(const BatchFile &) = delete;
    BatchFile &operator=(const BatchFile &) = delete;

    const QString &path() const { return m_path; }

private:
    QString m_path;
};

} // namespace

QCoro::Task<SFTPDriver::ProcessResult> SFTPDriver::runSFTPBatch(QString commands, double timeout,
                                                                 std::optional<QString> progressRemotePath,
                                                                 ProgressHandler progressHandler, CancellationToken token)
{
    requireSafeAccount();
    const std::optional<QString> socket = co_await ensureControlMaster();
    const BatchFile batch(commands);
    const QStringList arguments = sftpArguments(batch.path(), socket);
    const QString sftp = m_sftpPath;
    ProcessResult result = co_await runProcess(sftp, arguments, timeout, progressRemotePath, progressHandler, token);
    co_return result;
}

QCoro::Task<QList<RemoteEntry>> SFTPDriver::list(QString at)
{
    const std::shared_ptr<SFTPDriver> self = shared_from_this();
    const QString path = at.isEmpty() ? QStringLiteral(".") : at;
    requireBatchSafe({&path});
    const QString commands = QStringLiteral("cd ") + SFTPCommand::quote(SFTPCommand::argumentPath(path))
        + QStringLiteral("\nls -la");
    const ProcessResult result = co_await runSFTPBatch(commands, m_config.metadataTimeout, std::nullopt, {}, {});
    co_return SFTPListParser::parse(result.stdoutText, path);
}

QCoro::Task<std::optional<qint64>> SFTPDriver::remoteSize(QString path)
{
    const std::shared_ptr<SFTPDriver> self = shared_from_this();
    requireBatchSafe({&path});
    const QString commands = QStringLiteral("ls -l ") + SFTPCommand::quotePattern(SFTPCommand::argumentPath(path));
    ProcessResult result;
    try {
        result = co_await runSFTPBatch(commands, m_config.metadataTimeout, std::nullopt, {}, {});
    } catch (const SFTPError &error) {
        if (error.kind() != SFTPError::Kind::noSuchFile)
            throw;
        co_return std::nullopt;
    }
    const std::optional<RemoteEntry> entry = SFTPListParser::firstEntry(result.stdoutText);
    co_return entry ? std::optional<qint64>(entry->size) : std::nullopt;
}

QCoro::Task<> SFTPDriver::download(QString remote, QString local, ProgressHandler progress, CancellationToken token)
{
    const std::shared_ptr<SFTPDriver> self = shared_from_this();
    const QString target = absoluteLocal(local);
    const QString partial = target + partialSuffix;
    requireBatchSafe({&remote, &partial});

    bool resume = false;
    if (regularFileSize(partial).value_or(0) > 0) {
        std::optional<qint64> size;
        try {
            size = co_await remoteSize(remote);
        } catch (const SFTPError &) {
            // Not knowing the remote size only costs the resume.
        }
        resume = shouldResumeDownload(partial, size);
    }
    // A partial that is not continued goes, whatever it is (a link is removed, not followed).
    if (!resume)
        ::unlink(QFile::encodeName(partial).constData());

    const QString commands = QLatin1String(resume ? "reget" : "get") + QStringLiteral(" -P ")
        + SFTPCommand::quotePattern(SFTPCommand::argumentPath(remote)) + QLatin1Char(' ') + SFTPCommand::quote(partial);
    co_await runSFTPBatch(commands, m_config.transferTimeout, remote, progress, token);
    // Only the complete file takes the old one's place, in one step.
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0)
        throw FileSystemError::fromErrno(target, FileSystemError::Operation::Move);
}

QCoro::Task<> SFTPDriver::upload(QString local, QString remote, ProgressHandler progress, CancellationToken token)
{
    const std::shared_ptr<SFTPDriver> self = shared_from_this();
    const QString source = absoluteLocal(local);
    const QString partial = remote + partialSuffix;
    requireBatchSafe({&source, &remote});

    std::optional<qint64> partialSize;
    try {
        partialSize = co_await remoteSize(partial);
    } catch (const SFTPError &) {
        // Not knowing the partial only costs the resume.
    }
    const bool resume = shouldResumeUpload(partialSize, regularFileSize(source));
    // The file is complete under its partial name before it replaces the old one.
    const QString commands = QLatin1String(resume ? "reput" : "put") + QStringLiteral(" -P ")
        + SFTPCommand::quotePattern(source) + QLatin1Char(' ') + SFTPCommand::quote(SFTPCommand::argumentPath(partial))
        + QStringLiteral("\nrename ") + SFTPCommand::quote(SFTPCommand::argumentPath(partial)) + QLatin1Char(' ')
        + SFTPCommand::quote(SFTPCommand::argumentPath(remote));
    co_await runSFTPBatch(commands, m_config.transferTimeout, remote, progress, token);
}

QCoro::Task<> SFTPDriver::mkdir(QString path)
{
    const std::shared_ptr<SFTPDriver> self = shared_from_this();
    requireBatchSafe({&path});
    const QString commands = QStringLiteral("mkdir ") + SFTPCommand::quote(SFTPCommand::argumentPath(path));
    co_await runSFTPBatch(commands, m_config.metadataTimeout, std::nullopt, {}, {});
}

QCoro::Task<> SFTPDriver::remove(QString path)
{
    const std::shared_ptr<SFTPDriver> self = shared_from_this();
    requireBatchSafe({&path});
    const QString argument = SFTPCommand::argumentPath(path);
    const QString removeFile = QStringLiteral("rm ") + SFTPCommand::quotePattern(argument);
    bool tryDirectory = false;
    try {
        co_await runSFTPBatch(removeFile, m_config.metadataTimeout, std::nullopt, {}, {});
    } catch (const SFTPError &error) {
        if (!mayBeDirectory(error))
            throw;
        tryDirectory = true;
    }
    if (!tryDirectory)
        co_return;
    const QString removeDirectory = QStringLiteral("rmdir ") + SFTPCommand::quote(argument);
    co_await runSFTPBatch(removeDirectory, m_config.metadataTimeout, std::nullopt, {}, {});
}

QCoro::Task<> SFTPDriver::rename(QString from, QString to)
{
    const std::shared_ptr<SFTPDriver> self = shared_from_this();
    requireBatchSafe({&from, &to});
    // "-l" keeps to the plain SFTP rename, which never replaces an existing item.
    const QString commands = QStringLiteral("rename -l ") + SFTPCommand::quote(SFTPCommand::argumentPath(from))
        + QLatin1Char(' ') + SFTPCommand::quote(SFTPCommand::argumentPath(to));
    co_await runSFTPBatch(commands, m_config.metadataTimeout, std::nullopt, {}, {});
}

QCoro::Task<> SFTPDriver::disconnect()
{
    const std::shared_ptr<SFTPDriver> self = shared_from_this();
    if (!m_controlSocketPath)
        co_return;
    QFuture<void> teardown = endMaster(m_sshPath, *m_controlSocketPath, m_credentials.hostSpec());
    m_controlSocketPath.reset();
    co_await teardown;
}

} // namespace Pelk
