#include "SMBDriver.h"

#include "SMBErrorClassifier.h"

#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <QRegularExpression>

#include <algorithm>

namespace Pelk {

const QString SMBDriver::defaultToolPath = QStringLiteral("/usr/bin/gio");

namespace {

// Why the credentials cannot make a mount location, or none. The host goes into the URL
// unencoded, so nothing in it may end the authority or begin another part; the password is
// one line of gio's standard input.
std::optional<QString> credentialProblem(const SMBCredentials &credentials)
{
    static const QRegularExpression badHost(QStringLiteral("[\\s/?#@\\\\\\x00-\\x1f\\x7f]"));
    if (credentials.host.isEmpty() || credentials.host.contains(badHost))
        return QStringLiteral("the host “%1” cannot be used in an SMB location").arg(credentials.host);
    if (credentials.share.isEmpty())
        return QStringLiteral("the connection names no share");
    if (credentials.password.contains(QLatin1Char('\n')) || credentials.password.contains(QLatin1Char('\r'))
        || credentials.password.contains(QChar(u'\0')))
        return QStringLiteral("a password with a line break or NUL character cannot be given to the mount tool");
    return std::nullopt;
}

bool isAlreadyMounted(const SMBDriver::ProcessResult &result)
{
    return SMBErrorClassifier::toolErrorText(result.stdoutText, result.stderrText)
        .contains(QLatin1String("already mounted"), Qt::CaseInsensitive);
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
    if (!m_mountPoint || !m_ownsMount)
        return;
    WorkPool::run(WorkPool::io(), [tool = m_unmountToolPath, url = makeMountURL(m_credentials),
                                   timeout = m_config.unmountTimeout] { runUnmountSync(tool, url, timeout); });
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
    return url + credentials.host + QLatin1Char('/') + encodeCredentialPart(credentials.share) + QLatin1Char('/');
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
                                             const QString &mountTool, const QString &unmountTool)
{
    if (const std::optional<QString> problem = credentialProblem(credentials))
        throw SMBError::mountFailed(*problem);
    const QString url = makeMountURL(credentials);
    const QStringList arguments = mountArguments(url);
    const ProcessResult mounted = runToolSync(mountTool, arguments, config.mountTimeout, mountAnswers(credentials));
    MountOutcome outcome;
    if (mounted.exitCode == 0) {
        outcome.owned = true;
    } else if (!isAlreadyMounted(mounted)) {
        throw SMBErrorClassifier::classifyMount(QString(), mounted.exitCode,
                                                SMBErrorClassifier::toolErrorText(mounted.stdoutText, mounted.stderrText));
    }
    try {
        outcome.path = waitForLocalFolder(mountTool, url, config);
    } catch (const SMBError &) {
        // A share mounted here but of no use is not left behind.
        if (outcome.owned)
            runUnmountSync(unmountTool, url, config.unmountTimeout);
        throw;
    }
    return outcome;
}

QCoro::Task<QString> SMBDriver::mount()
{
    const std::shared_ptr<SMBDriver> self = shared_from_this();
    // A copy: QCoro 0.8 moves from an lvalue handed to co_return.
    if (m_mountPoint)
        co_return QString(*m_mountPoint);
    if (!m_mountRun.isValid() || m_mountRun.isFinished()) {
        // A mount that ran past its limit may have completed late; its unmount ends first.
        if (m_lateUnmount.isValid() && !m_lateUnmount.isFinished()) {
            QFuture<void> late = m_lateUnmount;
            co_await late;
        }
        if (!m_mountRun.isValid() || m_mountRun.isFinished()) {
            m_mountRun = WorkPool::run(WorkPool::io(), [credentials = m_credentials, config = m_config,
                                                        mountTool = m_mountToolPath, unmountTool = m_unmountToolPath] {
                return mountSync(credentials, config, mountTool, unmountTool);
            });
        }
    }
    QFuture<MountOutcome> run = m_mountRun;
    MountOutcome outcome;
    try {
        outcome = co_await run;
    } catch (const SMBError &error) {
        if (error.kind() == SMBError::Kind::timeout && (!m_lateUnmount.isValid() || m_lateUnmount.isFinished())) {
            m_lateUnmount = WorkPool::run(WorkPool::io(), [tool = m_unmountToolPath, url = makeMountURL(m_credentials),
                                                           timeout = m_config.unmountTimeout] {
                runUnmountSync(tool, url, timeout);
            });
        }
        throw;
    }
    if (!m_mountPoint) {
        m_mountPoint = outcome.path;
        m_ownsMount = outcome.owned;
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
    const QString tool = m_unmountToolPath;
    const QStringList arguments = unmountArguments(makeMountURL(m_credentials));
    const double timeout = m_config.unmountTimeout;
    const Classifier classifier = SMBErrorClassifier::classifyUnmount;
    std::exception_ptr failure;
    try {
        co_await runProcess(tool, arguments, timeout, classifier);
    } catch (...) {
        failure = std::current_exception();
    }
    m_mountPoint.reset();
    m_ownsMount = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> SMBDriver::disconnect()
{
    const std::shared_ptr<SMBDriver> self = shared_from_this();
    try {
        co_await unmount();
    } catch (...) {
        // Ending the connection never fails.
    }
}

} // namespace Pelk
