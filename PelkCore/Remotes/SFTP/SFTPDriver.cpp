#include "SFTPDriver.h"

#include "SFTPAskpass.h"
#include "SFTPCommand.h"
#include "SFTPControlMaster.h"
#include "SFTPError.h"
#include "SFTPErrorClassifier.h"
#include "SFTPListParser.h"
#include "SFTPResumeCheck.h"
#include "SFTPTransfers.h"
#include "SFTPWireQueries.h"
#include "SFTPWire.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Remotes/RemoteAccount.h"
#include "Remotes/RemoteListingLimitError.h"
#include "Remotes/RemotePath.h"
#include "Remotes/ServerWords.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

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
    static std::once_flag swept;
    std::call_once(swept, [] {
        WorkPool::run(WorkPool::io(), [] { removeLeftBatchFiles(QDir::tempPath()); });
    });
}

int SFTPDriver::removeLeftBatchFiles(const QString &folder)
{
    static const QRegularExpression batchName(QStringLiteral(
        "\\Apelk-sftp-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.batch\\z"));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    int removed = 0;
    const QFileInfoList found = QDir(folder).entryInfoList({QStringLiteral("pelk-sftp-*.batch")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : found) {
        struct stat st;
        const QByteArray path = FileNameCodec::encode(file.absoluteFilePath());
        if (!batchName.match(file.fileName()).hasMatch() || ::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::getuid() || QDateTime::fromSecsSinceEpoch(st.st_mtime, Qt::UTC) > before)
            continue;
        if (::unlink(path.constData()) == 0)
            ++removed;
    }
    if (removed > 0)
        qCInfo(lcRemotes) << "Removed" << removed << "SFTP batch files left in" << folder;
    return removed;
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
    letGoOfMaster();
}

QFuture<void> SFTPDriver::letGoOfMaster()
{
    ++m_letGoes;
    // A start under way is of no use to anyone now: it ends, and its master with it.
    m_masterStartStop.cancel();
    m_masterStartStop = CancellationSource();
    m_controlSocketPath.reset();
    if (!m_retainedSocket)
        return QtFuture::makeReadyFuture();
    const QString socket = *m_retainedSocket;
    m_retainedSocket.reset();
    if (!SFTPControlMaster::release(socket))
        return QtFuture::makeReadyFuture(); // another driver of the account still uses it
    QFuture<void> teardown = endMaster(m_sshPath, socket, m_credentials.destination());
    SFTPControlMaster::noteTearDown(socket, teardown);
    return teardown;
}

void SFTPDriver::requireSafeAccount() const
{
    // Only the alias reaches the tools of a host of the configuration.
    if (m_credentials.sshAlias) {
        if (std::optional<QString> problem = RemoteAccount::aliasProblem(*m_credentials.sshAlias))
            throw SFTPError::invalidHost(*problem);
        return;
    }
    if (std::optional<QString> problem = RemoteAccount::hostProblem(m_credentials.host))
        throw SFTPError::invalidHost(*problem);
    if (std::optional<QString> problem = RemoteAccount::userProblem(m_credentials.user))
        throw SFTPError::invalidHost(*problem);
}

QString SFTPDriver::account() const
{
    return m_credentials.accountKey();
}

QStringList SFTPDriver::sftpArguments(const std::optional<QString> &controlSocket, bool askpass) const
{
    // sftp's "-b" asks ssh for batch mode; ssh keeps the first value of an option, so the
    // askpass run's own options come before it.
    QStringList arguments = askpass ? SFTPAskpass::options() : QStringList();
    arguments << QStringLiteral("-b") << QStringLiteral("-");
    arguments << connectionArguments();
    if (!askpass)
        arguments << QStringLiteral("-o") << QStringLiteral("BatchMode=yes");
    arguments << QStringLiteral("-o") << QStringLiteral("ServerAliveInterval=15") << QStringLiteral("-o")
              << QStringLiteral("ServerAliveCountMax=4");
    arguments << SFTPControlMaster::connectTimeoutArguments(m_config.connectTimeout);
    if (controlSocket) {
        arguments << QStringLiteral("-o") << QStringLiteral("ControlPath=") + *controlSocket << QStringLiteral("-o")
                  << QStringLiteral("ControlMaster=no");
    }
    // sftp reads "host:path" and an IPv6 address only in brackets.
    if (m_credentials.sshAlias)
        arguments << RemoteAccount::bracketedHost(*m_credentials.sshAlias);
    else
        arguments << m_credentials.user + QLatin1Char('@') + RemoteAccount::bracketedHost(m_credentials.host);
    return arguments;
}

QStringList SFTPDriver::subsystemArguments(const std::optional<QString> &controlSocket, bool askpass) const
{
    return sshOptions(controlSocket, askpass)
        << QStringLiteral("-s") << QStringLiteral("--") << m_credentials.destination() << QStringLiteral("sftp");
}

QStringList SFTPDriver::sshOptions(const std::optional<QString> &controlSocket, bool askpass) const
{
    QStringList arguments = askpass ? SFTPAskpass::options() : QStringList{QStringLiteral("-o"), QStringLiteral("BatchMode=yes")};
    arguments << connectionArguments();
    arguments << QStringLiteral("-o") << QStringLiteral("ServerAliveInterval=15") << QStringLiteral("-o")
              << QStringLiteral("ServerAliveCountMax=4");
    arguments << SFTPControlMaster::connectTimeoutArguments(m_config.connectTimeout);
    if (controlSocket) {
        arguments << QStringLiteral("-o") << QStringLiteral("ControlPath=") + *controlSocket << QStringLiteral("-o")
                  << QStringLiteral("ControlMaster=no");
    }
    return arguments;
}

QStringList SFTPDriver::hashArguments(const std::optional<QString> &controlSocket, bool askpass) const
{
    return sshOptions(controlSocket, askpass) << QStringLiteral("--") << m_credentials.destination()
                                              << QString::fromLatin1(SFTPResumeCheck::hashCommand);
}

QStringList SFTPDriver::connectionArguments() const
{
    // A host of the configuration takes its port and keys from there, as `ssh ALIAS` does.
    if (m_credentials.followsAlias())
        return {};
    QStringList arguments{QStringLiteral("-o"), QStringLiteral("Port=") + QString::number(m_credentials.port)};
    if (m_credentials.identityFile)
        arguments << QStringLiteral("-i") << *m_credentials.identityFile;
    return arguments;
}

QString SFTPDriver::makeControlSocketPath(const QString &host, int port, const QString &user)
{
    return SFTPControlMaster::socketPath(host, port, user);
}

void SFTPDriver::tearDownControlMaster(const QString &sshPath, const QString &socket, const QString &hostSpec)
{
    SFTPControlMaster::tearDown(sshPath, socket, hostSpec);
}

namespace {

RemoteToolRequest batchRequest(const QString &sftp, const QStringList &arguments, const QString &commands, double timeout,
                               const CancellationToken &token)
{
    RemoteToolRequest request;
    request.tool = sftp;
    request.arguments = arguments;
    // A name that is not UTF-8 goes as its own bytes.
    request.standardInput = FileNameCodec::encode(commands) + '\n';
    // Names reach the listing as UTF-8, not as octal escapes of a non-UTF-8 locale.
    request.environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    request.setTimeoutSeconds(timeout);
    request.token = token;
    return request;
}

auto classifierFor(const SFTPCredentials &credentials)
{
    return [credentials](const RemoteProcessResult &result, const QString &command) {
        return SFTPErrorClassifier::ofRun(result, command, credentials);
    };
}

} // namespace

QCoro::Task<std::optional<QString>> SFTPDriver::ensureControlMaster(CancellationToken token)
{
    requireSafeAccount();
    const quint64 letGoes = m_letGoes;
    // The account ssh names when it asks for the password, once, before any run that may ask.
    if (m_credentials.password && !m_credentials.password->isEmpty() && !m_askpassAccount) {
        if (!m_accountLookup.isValid()) {
            m_accountLookup = WorkPool::run(WorkPool::io(), [ssh = m_sshPath, credentials = m_credentials,
                                                             timeout = m_config.metadataTimeout] {
                return SFTPAskpass::promptedAccount(ssh, credentials, int(timeout * 1000));
            });
        }
        QFuture<QString> lookup = m_accountLookup;
        const QString account = co_await WorkPool::joining(lookup);
        m_askpassAccount = account;
        if (m_letGoes != letGoes)
            throw CancelledError();
    }
    if (!m_config.useControlMaster)
        co_return std::nullopt;
    // A copy: QCoro 0.8 moves from an lvalue handed to co_return.
    if (m_controlSocketPath)
        co_return std::optional<QString>(*m_controlSocketPath);
    if (!m_masterStart.isValid() || m_masterStart.isFinished()) {
        const QString socket = SFTPControlMaster::socketPath(m_credentials);
        // The master of a driver let go just before may still be ending: it is not adopted.
        while (const std::optional<QFuture<void>> ending = SFTPControlMaster::tearDownUnderWay(socket)) {
            QFuture<void> waiting = *ending;
            co_await WorkPool::joining(waiting);
        }
        if (!m_retainedSocket && !socket.isEmpty()) {
            SFTPControlMaster::retain(socket);
            m_retainedSocket = socket;
        }
        const QString account = askpassAccount();
        // Another operation of this driver may have started it meanwhile.
        if (!m_masterStart.isValid() || m_masterStart.isFinished()) {
            m_masterStart = WorkPool::run(WorkPool::io(), [ssh = m_sshPath, credentials = m_credentials,
                                                           timeout = m_config.connectTimeout, account,
                                                           stop = m_masterStartStop.token()] {
                return SFTPControlMaster::start(ssh, credentials, timeout, account, stop, classifierFor(credentials));
            });
        }
    }
    QFuture<std::optional<QString>> start = m_masterStart;
    // An operation nobody waits for any more (a listing whose tab closed) stops waiting; the
    // start goes on for the session's other operations.
    while (!start.isFinished() && !token.isCancelled()) {
        QCoro::Task<> pause = QCoro::sleepFor(std::chrono::milliseconds(50));
        co_await std::move(pause);
    }
    token.throwIfCancelled();
    const std::optional<QString> socket = co_await WorkPool::joining(start);
    // The session ended while this operation waited for its connection (the master it waited
    // for then ends unused): signing in alone now would outlive the session.
    if (m_letGoes != letGoes)
        throw CancelledError();
    if (socket) {
        if (!m_retainedSocket) {
            SFTPControlMaster::retain(*socket);
            m_retainedSocket = socket;
        }
        m_controlSocketPath = socket;
    }
    co_return socket;
}

QString SFTPDriver::askpassAccount() const
{
    return m_askpassAccount.value_or(QString());
}

QCoro::Task<SFTPDriver::ProcessResult> SFTPDriver::runSFTPBatch(QString commands, double timeout, CancellationToken token,
                                                                std::function<void(QByteArrayView)> onOutput)
{
    requireSafeAccount();
    QCoro::Task<std::optional<QString>> mastering = ensureControlMaster(token);
    const std::optional<QString> socket = co_await std::move(mastering);
    // Without the master (or should it be gone) sftp signs in by itself: the password too.
    const std::unique_ptr<SFTPAskpass> askpass = SFTPAskpass::forRun(m_credentials.password, askpassAccount());
    RemoteToolRequest request = batchRequest(m_sftpPath, sftpArguments(socket, bool(askpass)), commands, timeout, token);
    request.onOutput = std::move(onOutput);
    if (askpass)
        askpass->addTo(request);
    auto classify = classifierFor(m_credentials);
    ProcessResult result = co_await RemoteToolRunner::runClassifiedOnPool<SFTPError>(std::move(request), std::move(classify));
    co_return result;
}

namespace {

// Throws SFTPError::invalidPath for a path that would break its batch line.
void requireBatchSafe(std::initializer_list<const QString *> paths)
{
    for (const QString *path : paths) {
        if (!SFTPCommand::isBatchSafe(*path))
            throw SFTPError::invalidPath(*path);
    }
}

} // namespace

QCoro::Task<QList<RemoteEntry>> SFTPDriver::list(QString at, CancellationToken token)
{
    const std::shared_ptr<SFTPDriver> self = shared_from_this();
    const QString path = at.isEmpty() ? QStringLiteral(".") : at;
    requireBatchSafe({&path});
    if (m_config.useSubsystem) {
        QCoro::Task<std::optional<QList<RemoteEntry>>> asking = SFTPWireQueries::list(this, path, token);
        std::optional<QList<RemoteEntry>> listed = co_await std::move(asking);
        if (listed)
            co_return std::move(*listed);
        qCWarning(lcRemotes) << "The SFTP subsystem gave no answer for" << path << "; listing with sftp";
    }
    QCoro::Task<QList<RemoteEntry>> listing = toolList(path, std::move(token));
    co_return co_await std::move(listing);
}

QCoro::Task<QList<RemoteEntry>> SFTPDriver::toolList(QString path, CancellationToken token)
{
    // The names alone as well: only together with them can the long listing be read safely.
    const QString commands = QStringLiteral("cd ") + SFTPCommand::quote(SFTPCommand::argumentPath(path))
        + QStringLiteral("\nls -la\nls -1a");
    // Each entry is a line of either listing (with ".", "..", and the commands sftp echoes): the
    // tool is ended once they hold more than a listing may.
    constexpr qint64 mostLines = 2 * (RemoteListingLimitError::entryLimit + 2) + 3;
    auto lines = std::make_shared<std::atomic<qint64>>(0);
    CancellationSource stop(token);
    std::function<void(QByteArrayView)> counting = [lines, stop](QByteArrayView bytes) mutable {
        if ((*lines += bytes.count('\n')) > mostLines)
            stop.cancel();
    };
    ProcessResult result;
    try {
        QCoro::Task<ProcessResult> running = runSFTPBatch(commands, m_config.metadataTimeout, stop.token(), std::move(counting));
        result = co_await std::move(running);
    } catch (const CancelledError &) {
        if (*lines <= mostLines)
            throw;
    }
    if (*lines > mostLines)
        throw RemoteListingLimitError();
    // sftp lists a folder it was refused as empty, reporting no failure: what the server said
    // of it is the answer.
    if (const std::optional<QString> said = SFTPListParser::unreadFolder(result.stderrText)) {
        const bool denied = said->contains(QLatin1String("permission denied"), Qt::CaseInsensitive);
        throw SFTPErrorClassifier::refusal(SFTPWire::Status{denied ? SFTPWire::permissionDenied : SFTPWire::failure, *said}, path, m_credentials);
    }
    int dropped = 0;
    QList<RemoteEntry> entries = SFTPListParser::parseChecked(result.stdoutText, path, &dropped);
    if (entries.size() > RemoteListingLimitError::entryLimit)
        throw RemoteListingLimitError();
    if (dropped > 0)
        qCWarning(lcRemotes) << "SFTP listing of" << path << "left out" << dropped << "entries whose names could not be read unambiguously";
    co_return entries;
}

QCoro::Task<std::optional<RemoteEntry>> SFTPDriver::stat(QString path)
{
    const std::shared_ptr<SFTPDriver> self = shared_from_this();
    requireBatchSafe({&path});
    const QString commands = QStringLiteral("ls -l ") + SFTPCommand::quotePattern(SFTPCommand::argumentPath(path));
    ProcessResult result;
    try {
        result = co_await runSFTPBatch(commands, m_config.metadataTimeout);
    } catch (const SFTPError &error) {
        if (error.kind() != SFTPError::Kind::noSuchFile)
            throw;
        co_return std::nullopt;
    }
    co_return SFTPListParser::firstEntry(result.stdoutText);
}

QCoro::Task<std::optional<qint64>> SFTPDriver::remoteSize(QString path)
{
    const std::optional<RemoteEntry> entry = co_await stat(std::move(path));
    co_return entry ? std::optional<qint64>(entry->size) : std::nullopt;
}

QCoro::Task<> SFTPDriver::mkdir(QString path)
{
    const std::shared_ptr<SFTPDriver> self = shared_from_this();
    requireBatchSafe({&path});
    const QString commands = QStringLiteral("mkdir ") + SFTPCommand::quote(SFTPCommand::argumentPath(path));
    std::exception_ptr failure;
    try {
        co_await runSFTPBatch(commands, m_config.metadataTimeout);
    } catch (const SFTPError &error) {
        if (error.kind() != SFTPError::Kind::commandFailed)
            throw;
        failure = std::current_exception();
    }
    if (failure)
        co_await failAsTaken(failure, path, FileSystemError::Operation::Create);
}

QCoro::Task<> SFTPDriver::failAsTaken(std::exception_ptr failure, QString path, FileSystemError::Operation operation)
{
    // SFTP version 3 has no status for a name that is taken: the server answers a bare
    // "Failure". The name is looked at once more, and a taken one is the file system's EEXIST.
    std::optional<RemoteEntry> taken;
    try {
        taken = co_await stat(path);
    } catch (const PelkError &) {
        // The first failure says more than this one.
    }
    if (taken)
        throw FileSystemError(EEXIST, path, operation);
    std::rethrow_exception(failure);
}

QCoro::Task<> SFTPDriver::remove(QString path)
{
    const std::shared_ptr<SFTPDriver> self = shared_from_this();
    requireBatchSafe({&path});
    const QString argument = SFTPCommand::argumentPath(path);
    bool tryDirectory = false;
    // Each batch named first: GCC 12 destroys a temporary inside co_await twice.
    const QString removal = QStringLiteral("rm ") + SFTPCommand::quotePattern(argument);
    try {
        co_await runSFTPBatch(removal, m_config.metadataTimeout);
    } catch (const SFTPError &error) {
        if (!error.mayBeDirectory())
            throw;
        tryDirectory = true;
    }
    if (tryDirectory) {
        const QString folderRemoval = QStringLiteral("rmdir ") + SFTPCommand::quote(argument);
        co_await runSFTPBatch(folderRemoval, m_config.metadataTimeout);
    }
}

QCoro::Task<> SFTPDriver::removeRemote(QString path)
{
    const QString removal = QStringLiteral("rm ") + SFTPCommand::quotePattern(SFTPCommand::argumentPath(path));
    try {
        co_await runSFTPBatch(removal, m_config.metadataTimeout);
    } catch (const PelkError &error) {
        qCWarning(lcRemotes) << "SFTP could not remove" << path << ":" << error.message();
    }
}

QCoro::Task<> SFTPDriver::rename(QString from, QString to)
{
    const std::shared_ptr<SFTPDriver> self = shared_from_this();
    requireBatchSafe({&from, &to});
    // "-l" keeps to the plain SFTP rename, which never replaces an existing item.
    const QString commands = QStringLiteral("rename -l ") + SFTPCommand::quote(SFTPCommand::argumentPath(from))
        + QLatin1Char(' ') + SFTPCommand::quote(SFTPCommand::argumentPath(to));
    std::exception_ptr failure;
    try {
        co_await runSFTPBatch(commands, m_config.metadataTimeout);
    } catch (const SFTPError &error) {
        if (error.kind() != SFTPError::Kind::commandFailed)
            throw;
        failure = std::current_exception();
    }
    if (failure)
        co_await failAsTaken(failure, to, FileSystemError::Operation::Move);
}

QCoro::Task<QString> SFTPDriver::workingFolder(CancellationToken token)
{
    const std::shared_ptr<SFTPDriver> self = shared_from_this();
    const QString command = QStringLiteral("pwd");
    const double timeout = m_config.metadataTimeout;
    QCoro::Task<ProcessResult> running = runSFTPBatch(command, timeout, std::move(token));
    const ProcessResult result = co_await std::move(running);
    // sftp echoes each batch command ("sftp> pwd"), then answers on a line of its own.
    static const QString answer = QStringLiteral("Remote working directory: ");
    for (const QString &line : result.stdoutText.split(QLatin1Char('\n'))) {
        if (line.startsWith(answer) && line.size() > answer.size())
            co_return line.mid(answer.size());
    }
    // The tool's output is for the log: the error is a sentence.
    qCWarning(lcRemotes).noquote() << "sftp named no working folder in:" << result.stdoutText.left(200);
    throw SFTPError::parseFailure(QStringLiteral("it named no login folder"));
}

QCoro::Task<> SFTPDriver::download(QString remote, QString local, ProgressHandler progress, CancellationToken token,
                                   bool replace)
{
    return SFTPTransfers::download(shared_from_this(), remote, local, progress, token, replace);
}

QCoro::Task<> SFTPDriver::upload(QString local, QString remote, ProgressHandler progress, CancellationToken token,
                                 bool replace)
{
    return SFTPTransfers::upload(shared_from_this(), local, remote, progress, token, replace);
}

QCoro::Task<> SFTPDriver::disconnect()
{
    const std::shared_ptr<SFTPDriver> self = shared_from_this();
    QFuture<void> teardown = letGoOfMaster();
    co_await WorkPool::joining(teardown);
}

} // namespace Pelk
