#include "SMBDriver.h"

#include "SMBErrorClassifier.h"
#include "SMBGioList.h"
#include "SMBMountFiles.h"
#include "SMBPath.h"

#include "Platform/FileNameCodec.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Remotes/RemoteAccount.h"
#include "Remotes/RemotePath.h"
#include "Remotes/RemoteWorkUnderWay.h"
#include "Remotes/ServerWords.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <limits>

namespace Pelk {

const QString SMBDriver::defaultToolPath = QStringLiteral("/usr/bin/gio");

namespace {

// Why the credentials cannot make a mount location, or none: the host goes into the URL
// unencoded (its ":port" too), the password is one line of gio's standard input.
std::optional<SMBError> credentialProblem(const SMBCredentials &credentials)
{
    if (std::optional<QString> problem = RemoteAccount::hostProblem(credentials.host, true))
        return SMBError::invalidHost(*problem);
    if (std::optional<QString> problem = RemoteAccount::userProblem(credentials.user))
        return SMBError::invalidHost(*problem);
    if (credentials.share.isEmpty())
        return SMBError::mountFailed(QStringLiteral("the connection names no share"));
    if (credentials.password.contains(QLatin1Char('\n')) || credentials.password.contains(QLatin1Char('\r'))
        || credentials.password.contains(QChar(u'\0')))
        return SMBError::mountFailed(QStringLiteral("a password with a line break or NUL character cannot be given to the mount tool"));
    return std::nullopt;
}

// The unmounts under way in the process, by mount location.
RemoteWorkUnderWay &unmounts()
{
    static RemoteWorkUnderWay underWay;
    return underWay;
}

bool isAlreadyMounted(const SMBDriver::ProcessResult &result)
{
    return SMBErrorClassifier::toolErrorText(result.stdoutText, result.stderrText)
        .contains(QLatin1String("already mounted"), Qt::CaseInsensitive);
}

// GVfs refuses an ordinary unmount while any other job of the share's backend runs, a lookup
// through the FUSE folder included ("File system is busy").
bool isBusy(const SMBDriver::ProcessResult &result)
{
    const QString text = SMBErrorClassifier::toolErrorText(result.stdoutText, result.stderrText);
    return text.contains(QLatin1String("is busy"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("resource busy"), Qt::CaseInsensitive);
}

} // namespace

std::shared_ptr<SMBDriver> SMBDriver::create(SMBCredentials credentials, SMBDriverConfig config, QString mountToolPath,
                                             QString unmountToolPath)
{
    return std::shared_ptr<SMBDriver>(
        new SMBDriver(std::move(credentials), config, std::move(mountToolPath), std::move(unmountToolPath)));
}

SMBDriver::SMBDriver(SMBCredentials credentials, SMBDriverConfig config, QString mountToolPath, QString unmountToolPath)
    : m_credentials(std::move(credentials))
    , m_config(config)
    , m_mountToolPath(std::move(mountToolPath))
    , m_unmountToolPath(std::move(unmountToolPath))
{
}

// The owner's thread never waits for the tool: the share is unmounted on the I/O pool.
SMBDriver::~SMBDriver()
{
    if (m_mountPoint && m_ownsMount)
        unmountLater(m_unmountToolPath, makeMountURL(m_credentials), m_config.unmountTimeout);
}

QFuture<void> SMBDriver::unmountLater(const QString &tool, const QString &urlSpec, double timeout)
{
    return unmounts().note(urlSpec, WorkPool::run(WorkPool::io(), [tool, urlSpec, timeout] {
                               runUnmountSync(tool, urlSpec, timeout);
                           }));
}

std::optional<QFuture<void>> SMBDriver::unmountUnderWay(const QString &urlSpec)
{
    return unmounts().find(urlSpec);
}

QString SMBDriver::encodeCredentialPart(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

QString SMBDriver::makeMountURL(const SMBCredentials &credentials)
{
    QString url = QStringLiteral("smb://");
    if (const std::optional<QString> domain = credentials.effectiveDomain(); domain && !credentials.user.isEmpty())
        url += encodeCredentialPart(*domain) + QLatin1Char(';');
    if (!credentials.user.isEmpty())
        url += encodeCredentialPart(credentials.user) + QLatin1Char('@');
    return url + RemoteAccount::bracketedHost(credentials.host) + QLatin1Char('/') + encodeCredentialPart(credentials.share)
        + QLatin1Char('/');
}

QByteArray SMBDriver::mountAnswers(const SMBCredentials &credentials)
{
    const std::optional<QString> domain = credentials.effectiveDomain();
    QByteArray answers;
    if (credentials.user.isEmpty()) {
        // Neither is in the URL: the user prompt takes its default, the domain is answered.
        answers += '\n';
        answers += domain.value_or(QString()).toUtf8() + '\n';
    } else if (!domain) {
        answers += '\n'; // the domain prompt takes its default
    }
    return answers + credentials.password.toUtf8() + '\n';
}

QStringList SMBDriver::mountArguments(const QString &urlSpec)
{
    return {QStringLiteral("mount"), urlSpec};
}

QStringList SMBDriver::unmountArguments(const QString &urlSpec)
{
    return {QStringLiteral("mount"), QStringLiteral("-u"), urlSpec};
}

QStringList SMBDriver::infoArguments(const QString &urlSpec)
{
    return {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("standard::name"), urlSpec};
}

std::optional<QString> SMBDriver::localPathFromInfo(const QString &infoOutput)
{
    static const QRegularExpression breaks(QStringLiteral("[\r\n]"));
    for (const QString &line : infoOutput.split(breaks, Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("local path: "))) {
            const QString path = line.mid(12);
            if (path.startsWith(QLatin1Char('/')))
                return path;
        }
    }
    return std::nullopt;
}

// Runs on the I/O pool. gvfsd-fuse learns of a new mount from the GVfs daemon a moment after
// gio has finished, so the share's folder may not be there yet: it is waited for, a few seconds
// at most (within the mount's limit). No local path at all means no FUSE daemon.
QString SMBDriver::waitForLocalFolder(const QString &mountTool, const QString &url, const SMBDriverConfig &config)
{
    const ProcessResult info = runProcessSync(mountTool, infoArguments(url), config.mountTimeout,
                                              SMBErrorClassifier::classifyMount);
    const std::optional<QString> path = localPathFromInfo(info.stdoutText);
    const QDeadlineTimer deadline(qint64(std::min(config.mountTimeout, 10.0) * 1000));
    while (path && !QFileInfo(*path).isDir() && !deadline.hasExpired())
        QThread::msleep(50);
    if (!path || !QFileInfo(*path).isDir()) {
        throw SMBError::mountFailed(QStringLiteral("the share has no folder under ") + SMBErrorClassifier::mountsFolder()
                                    + QStringLiteral("; the GVfs FUSE daemon (gvfsd-fuse) is not running"));
    }
    return *path;
}

// Runs on the I/O pool.
SMBDriver::MountOutcome SMBDriver::mountSync(const SMBCredentials &credentials, const SMBDriverConfig &config,
                                             const QString &mountTool, const QString &unmountTool,
                                             std::shared_ptr<const std::atomic<quint64>> letGoes, quint64 atStart)
{
    if (const std::optional<SMBError> problem = credentialProblem(credentials))
        throw *problem;
    const QString url = makeMountURL(credentials);
    const QStringList arguments = mountArguments(url);
    const ProcessResult mounted = runToolSync(mountTool, arguments, config.mountTimeout, mountAnswers(credentials));
    MountOutcome outcome;
    if (mounted.exitCode == 0) {
        outcome.owned = true;
    } else if (!isAlreadyMounted(mounted)) {
        // What the server answered to the password never shows it, in the log either.
        const ServerWords said(SMBErrorClassifier::toolErrorText(mounted.stdoutText, mounted.stderrText),
                               {credentials.password});
        const SMBError error = SMBErrorClassifier::classifyMount(QString(), mounted.exitCode, said.text());
        if (error.kind() == SMBError::Kind::shareNotFound)
            throw SMBError::shareNotFound(credentials.share);
        throw error;
    }
    try {
        outcome.path = waitForLocalFolder(mountTool, url, config);
    } catch (const SMBError &) {
        // A share mounted here but of no use is not left behind.
        if (outcome.owned)
            runUnmountSync(unmountTool, url, config.unmountTimeout);
        throw;
    }
    if (letGoes && letGoes->load() != atStart) {
        if (outcome.owned)
            runUnmountSync(unmountTool, url, config.unmountTimeout);
        throw CancelledError();
    }
    return outcome;
}

void SMBDriver::startMountRun()
{
    ++m_mountRuns;
    m_mountRunLetGoes = m_letGoes->load();
    m_mountRun = WorkPool::run(WorkPool::io(), [credentials = m_credentials, config = m_config,
                                                mountTool = m_mountToolPath, unmountTool = m_unmountToolPath,
                                                letGoes = std::shared_ptr<const std::atomic<quint64>>(m_letGoes),
                                                atStart = m_mountRunLetGoes] {
        return mountSync(credentials, config, mountTool, unmountTool, letGoes, atStart);
    });
}

void SMBDriver::undoTimedOutMount(const std::exception_ptr &failure, const QString &url) const
{
    // A mount past its limit may still complete: it is undone.
    try {
        std::rethrow_exception(failure);
    } catch (const SMBError &error) {
        if (error.kind() == SMBError::Kind::timeout && !unmountUnderWay(url))
            unmountLater(m_unmountToolPath, url, m_config.unmountTimeout);
    } catch (...) {
    }
}

QCoro::Task<QString> SMBDriver::mount()
{
    const std::shared_ptr<SMBDriver> self = shared_from_this();
    // A copy: QCoro 0.8 moves from an lvalue handed to co_return.
    if (m_mountPoint)
        co_return QString(*m_mountPoint);
    // A session that ends while this call still waits (below) ends the call, however long the
    // wait: the count is taken at the call, not when the run starts.
    const quint64 calledAt = m_letGoes->load();
    const QString url = makeMountURL(m_credentials);
    if (!m_mountRun.isValid()) {
        // An unmount of this location still under way (after a mount that ran past its limit,
        // or of a driver released just before) ends first: its mount is not to be adopted.
        while (const std::optional<QFuture<void>> unmounting = unmountUnderWay(url)) {
            QFuture<void> waiting = *unmounting;
            co_await WorkPool::joining(waiting);
        }
        if (m_letGoes->load() != calledAt)
            throw CancelledError();
    }
    if (!m_mountRun.isValid())
        startMountRun();
    const quint64 run = m_mountRuns;
    const quint64 runLetGoes = m_mountRunLetGoes;
    QFuture<MountOutcome> mounting = m_mountRun;
    std::optional<MountOutcome> outcome;
    std::exception_ptr failure;
    try {
        outcome = co_await WorkPool::joining(mounting);
    } catch (...) {
        failure = std::current_exception();
    }
    // The run is over for every caller that awaited it: the next mount() starts a new one.
    if (m_mountRuns == run)
        m_mountRun = QFuture<MountOutcome>();
    if (failure) {
        undoTimedOutMount(failure, url);
        std::rethrow_exception(failure);
    }
    // The session ended after the pool's own look: the share this run mounted goes again.
    if (m_letGoes->load() != runLetGoes) {
        if (outcome->owned && !m_mountPoint)
            unmountLater(m_unmountToolPath, url, m_config.unmountTimeout);
        throw CancelledError();
    }
    if (!m_mountPoint) {
        m_mountPoint = outcome->path;
        m_ownsMount = outcome->owned;
    }
    co_return QString(*m_mountPoint);
}

QCoro::Task<> SMBDriver::unmount()
{
    const std::shared_ptr<SMBDriver> self = shared_from_this();
    if (!m_mountPoint)
        co_return;
    if (!m_ownsMount) {
        // Someone else's mount: this driver only stops using it.
        m_mountPoint.reset();
        co_return;
    }
    const QString url = makeMountURL(m_credentials);
    const auto failure = std::make_shared<std::exception_ptr>();
    // Noted like every unmount, so that a mount of the location waits for it.
    QFuture<void> unmounting = unmounts().note(url, WorkPool::run(WorkPool::io(), [tool = m_unmountToolPath, url,
                                                                             timeout = m_config.unmountTimeout, failure] {
        try {
            const ProcessResult result = unmountSync(tool, url, timeout);
            if (result.exitCode != 0) {
                throw SMBErrorClassifier::classifyUnmount(RemoteToolRunner::commandText(tool, unmountArguments(url)),
                                                          result.exitCode,
                                                          SMBErrorClassifier::toolErrorText(result.stdoutText, result.stderrText));
            }
        } catch (...) {
            *failure = std::current_exception();
        }
    }));
    co_await WorkPool::joining(unmounting);
    m_mountPoint.reset();
    m_ownsMount = false;
    if (*failure)
        std::rethrow_exception(*failure);
}

QCoro::Task<> SMBDriver::disconnect()
{
    const std::shared_ptr<SMBDriver> self = shared_from_this();
    ++*m_letGoes;
    try {
        co_await unmount();
    } catch (...) {
        // Ending the connection never fails.
        qCInfo(lcRemotes) << "an SMB share's unmount failed as its connection ended:" << droppedFailure();
    }
}

SMBDriver::ProcessResult SMBDriver::runToolSync(const QString &executable, const QStringList &arguments, double timeout,
                                                const QByteArray &standardInput, qint64 outputCap,
                                                CancellationToken token)
{
    RemoteToolRequest request;
    request.tool = executable;
    request.arguments = arguments;
    // The classifier reads gio's own untranslated messages.
    request.environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    request.environment.insert(QStringLiteral("LANGUAGE"), QString());
    // A mount by location needs no volume monitors; starting them costs seconds.
    request.environment.insert(QStringLiteral("GVFS_REMOTE_VOLUME_MONITOR_IGNORE"), QStringLiteral("1"));
    // Without answers (an unmount, an info query) gio meets the end of its input at once
    // instead of waiting at a prompt.
    request.standardInput = standardInput;
    request.setTimeoutSeconds(timeout);
    request.outputCap = outputCap;
    request.token = std::move(token);
    const RemoteToolResult ran = RemoteToolRunner::runOrThrow<SMBError>(request);
    return ProcessResult{ran.outputText(), ran.errorText(), qint32(ran.status())};
}

SMBDriver::ProcessResult SMBDriver::runProcessSync(const QString &executable, const QStringList &arguments,
                                                   double timeout, const Classifier &classifier,
                                                   const QByteArray &standardInput)
{
    ProcessResult result = runToolSync(executable, arguments, timeout, standardInput);
    if (result.exitCode == 0)
        return result;
    const QString text = SMBErrorClassifier::toolErrorText(result.stdoutText, result.stderrText);
    throw classifier(RemoteToolRunner::commandText(executable, arguments), result.exitCode, text);
}

SMBDriver::ProcessResult SMBDriver::unmountSync(const QString &executable, const QString &urlSpec, double timeout)
{
    // A limit too large to count is none (as for every tool run).
    const bool bounded = timeout * 1000 < double(std::numeric_limits<qint64>::max() / 2);
    const QDeadlineTimer deadline = bounded ? QDeadlineTimer(qint64(timeout * 1000)) : QDeadlineTimer(QDeadlineTimer::Forever);
    ProcessResult result = runToolSync(executable, unmountArguments(urlSpec), timeout, {});
    // The jobs that keep the share busy are mostly over in a moment: a refusal is tried again,
    // up to the limit, after a pause that grows to a second. A retry cut off by the limit
    // leaves the refusal as the answer: the share was busy all along. Without a limit there is
    // no retry, so that a share busy for good never keeps the worker.
    int pauseMs = 100;
    while (result.exitCode != 0 && isBusy(result) && bounded && deadline.remainingTime() > pauseMs) {
        QThread::msleep(pauseMs);
        pauseMs = std::min(pauseMs * 2, 1000);
        try {
            const double left = double(deadline.remainingTime()) / 1000;
            result = runToolSync(executable, unmountArguments(urlSpec), left, {});
        } catch (const SMBError &error) {
            if (error.kind() != SMBError::Kind::timeout)
                throw;
            break;
        }
    }
    return result;
}

void SMBDriver::runUnmountSync(const QString &executable, const QString &urlSpec, double timeout)
{
    try {
        unmountSync(executable, urlSpec, timeout);
    } catch (...) {
        // Nothing is reported to the user: the share may already be gone.
        qCInfo(lcRemotes) << "an SMB share's late unmount failed:" << droppedFailure();
    }
}

QString SMBDriver::resolve(const QString &remotePath) const
{
    if (!m_mountPoint)
        throw SMBError::notMounted();
    if (!SMBPath::isSafe(remotePath))
        throw SMBError::invalidPath(remotePath);
    const QString rest = SMBPath::stripLeadingSlash(remotePath);
    if (rest.isEmpty())
        return *m_mountPoint;
    return RemotePath::withoutTrailingSlashes(*m_mountPoint) + QLatin1Char('/') + rest;
}

std::optional<QList<RemoteEntry>> SMBDriver::listThroughTool(const QString &tool, const QString &folderURL,
                                                             const QString &folder, double timeout, CancellationToken token)
{
    ProcessResult listed;
    try {
        listed = runToolSync(tool, SMBGioList::arguments(folderURL), timeout, {}, qint64(256) << 20, std::move(token));
    } catch (const SMBError &error) {
        if (error.kind() == SMBError::Kind::timeout)
            throw;
        return std::nullopt;
    }
    if (listed.exitCode != 0) {
        // The client library refuses a whole listing that holds a name with "\" or "/": the
        // mount would only say so again, member by member.
        if (SMBErrorClassifier::refusedListing(listed.stderrText))
            throw SMBError::unlistableFolder(folder);
        return std::nullopt;
    }
    return SMBGioList::parse(listed.stdoutText, folder);
}

namespace {

// The future's value, or SMBError::timeout once `deadline` has passed: the listing's limit
// holds even where a stalled mount holds the worker in one call.
QCoro::Task<QList<RemoteEntry>> within(QFuture<QList<RemoteEntry>> reading, QDeadlineTimer deadline)
{
    if (!reading.isFinished()) {
        QFutureWatcher<QList<RemoteEntry>> watcher;
        watcher.setFuture(reading);
        if (!reading.isFinished()) {
            const std::chrono::milliseconds left(std::max<qint64>(deadline.remainingTime(), 0));
            const auto finished = co_await qCoro(&watcher, &QFutureWatcherBase::finished, left);
            if (!finished && !reading.isFinished())
                throw SMBError::timeout();
        }
    }
    co_return reading.result();
}

} // namespace

QCoro::Task<QList<RemoteEntry>> SMBDriver::list(QString at, CancellationToken token)
{
    const std::shared_ptr<SMBDriver> self = shared_from_this();
    const QString local = resolve(at);
    const QString folder = SMBPath::normalizeDirectory(at);
    QString folderURL = makeMountURL(m_credentials);
    for (const QString &segment : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        folderURL += QString::fromLatin1(FileNameCodec::encode(segment).toPercentEncoding()) + QLatin1Char('/');
    const double limit = m_config.mountTimeout;
    const QDeadlineTimer deadline(qint64(limit * 1000));
    QFuture<QList<RemoteEntry>> reading = WorkPool::run(WorkPool::io(), [local, folder, folderURL, tool = m_mountToolPath,
                                                                         limit, deadline, token] {
        if (std::optional<QList<RemoteEntry>> listed = listThroughTool(tool, folderURL, folder, limit, token))
            return *listed;
        return SMBMountFiles::readFolder(local, folder, deadline);
    });
    QList<RemoteEntry> entries = co_await within(std::move(reading), deadline);
    co_return entries;
}

QCoro::Task<> SMBDriver::download(QString remote, QString local, TransferOptions options)
{
    const std::shared_ptr<SMBDriver> self = shared_from_this();
    const QString source = resolve(remote);
    const QString target = QFileInfo(local).absoluteFilePath();
    QFuture<void> copying = WorkPool::run(WorkPool::io(), [source, target, options = std::move(options)] {
        SMBMountFiles::download(source, target, options);
    });
    co_await WorkPool::joining(copying);
}

QCoro::Task<> SMBDriver::upload(QString local, QString remote, TransferOptions options)
{
    const std::shared_ptr<SMBDriver> self = shared_from_this();
    const QString target = resolve(remote);
    if (SMBPath::stripLeadingSlash(remote).isEmpty())
        throw SMBError::invalidPath(remote);
    const QString source = QFileInfo(local).absoluteFilePath();
    QFuture<void> copying = WorkPool::run(WorkPool::io(), [source, target, options = std::move(options)] {
        SMBMountFiles::upload(source, target, options);
    });
    co_await WorkPool::joining(copying);
}

QCoro::Task<> SMBDriver::mkdir(QString path)
{
    const std::shared_ptr<SMBDriver> self = shared_from_this();
    const QString local = resolve(path);
    QFuture<void> making = WorkPool::run(WorkPool::io(), [local] { SMBMountFiles::makeFolder(local); });
    co_await WorkPool::joining(making);
}

QCoro::Task<> SMBDriver::remove(QString path)
{
    const std::shared_ptr<SMBDriver> self = shared_from_this();
    const QString local = resolve(path);
    // The share itself is no item: removing it would empty the whole share.
    if (SMBPath::stripLeadingSlash(path).isEmpty())
        throw SMBError::invalidPath(path);
    QFuture<void> removing = WorkPool::run(WorkPool::io(), [local] { SMBMountFiles::remove(local); });
    co_await WorkPool::joining(removing);
}

QCoro::Task<bool> SMBDriver::exists(QString path)
{
    const std::shared_ptr<SMBDriver> self = shared_from_this();
    const QString local = resolve(path);
    QFuture<bool> looking = WorkPool::run(WorkPool::io(), [local] { return SMBMountFiles::exists(local); });
    const bool found = co_await WorkPool::joining(looking);
    co_return found;
}

QCoro::Task<bool> SMBDriver::hasMembers(QString path)
{
    const std::shared_ptr<SMBDriver> self = shared_from_this();
    const QString local = resolve(path);
    QFuture<bool> looking = WorkPool::run(WorkPool::io(), [local] { return SMBMountFiles::hasMembers(local); });
    const bool occupied = co_await WorkPool::joining(looking);
    co_return occupied;
}

} // namespace Pelk
