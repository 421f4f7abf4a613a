#include "FTPDriver.h"

#include "FTPError.h"
#include "FTPListParser.h"
#include "FTPPath.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Remotes/RemoteAccount.h"
#include "Remotes/RemoteDownloadError.h"
#include "Remotes/RemoteDownloadLimit.h"
#include "Remotes/RemoteListingLimitError.h"
#include "Remotes/RemotePartials.h"
#include "Remotes/RemotePath.h"
#include "Remotes/RemoteStallError.h"
#include "Remotes/RemoteText.h"
#include "Remotes/ServerWords.h"
#include "Remotes/RemoteTransferWatch.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unistd.h>

namespace Pelk {

namespace {

// Whether the server may still hold a temporary upload worth removing after `error`.
bool serverReachable(const FTPError &error)
{
    switch (error.kind()) {
    case FTPError::Kind::connectionRefused:
    case FTPError::Kind::hostNotFound:
    case FTPError::Kind::tlsUnavailable:
    case FTPError::Kind::untrustedCertificate:
    case FTPError::Kind::tlsFailed:
    case FTPError::Kind::authenticationFailed:
    case FTPError::Kind::timeout:
    case FTPError::Kind::stalled:
    case FTPError::Kind::toolMissing:
        return false;
    default:
        return true;
    }
}

// A transfer curl ended for moving nothing for the stall interval is a stalled transfer, told
// the way every remote kind tells it.
[[noreturn]] void rethrowTransferFailure(const std::exception_ptr &failure, const RemoteStallError &stall)
{
    try {
        std::rethrow_exception(failure);
    } catch (const FTPError &error) {
        if (error.kind() == FTPError::Kind::stalled)
            throw stall;
        throw;
    }
}

// A transfer run has no time limit: curl ends one that stops moving (transferOptions).
constexpr double kNoLimit = std::numeric_limits<double>::infinity();

} // namespace

std::shared_ptr<FTPDriver> FTPDriver::create(FTPCredentials credentials, FTPDriverConfig config, QString curlPath)
{
    return std::shared_ptr<FTPDriver>(new FTPDriver(std::move(credentials), std::move(config), std::move(curlPath)));
}

FTPDriver::FTPDriver(FTPCredentials credentials, FTPDriverConfig config, QString curlPath)
    : m_credentials(std::move(credentials))
    , m_config(std::move(config))
    , m_curlPath(std::move(curlPath))
{
}

QString FTPDriver::makeURL(const QString &path, bool isDirectory) const
{
    if (const std::optional<QString> problem = RemoteAccount::hostProblem(m_credentials.host))
        throw FTPError::invalidHost(*problem);
    if (const std::optional<QString> problem = RemoteAccount::userProblem(m_credentials.user))
        throw FTPError::invalidHost(*problem);
    if (!FTPPath::commandArgument(path))
        throw FTPError::invalidPath(path);
    const QString canonical = isDirectory || path.isEmpty() ? FTPPath::normalizeDirectory(path)
                                                            : FTPPath::normalizeFile(path);
    return QStringLiteral("ftp://") + RemoteAccount::bracketedHost(m_credentials.host) + QLatin1Char(':')
        + QString::number(m_credentials.port) + FTPPath::percentEncode(canonical);
}

QList<std::pair<QString, QString>> FTPDriver::commonOptions() const
{
    const double connect = m_config.connectTimeout;
    const qint64 connectSeconds = std::isfinite(connect) && connect >= 0 && connect < 9.0e18 ? qint64(connect) : 0;
    QList<std::pair<QString, QString>> options{{QStringLiteral("silent"), QString()},
                                               {QStringLiteral("show-error"), QString()},
                                               {QStringLiteral("fail"), QString()},
                                               {QStringLiteral("connect-timeout"), QString::number(connectSeconds)}};
    if (m_credentials.useTLS) {
        options.append({QStringLiteral("ssl-reqd"), QString()});
        if (m_config.caCertificateFile)
            options.append({QStringLiteral("cacert"), *m_config.caCertificateFile});
    }
    return options;
}

QStringList FTPDriver::commonArguments() const
{
    // --disable first: no ~/.curlrc may add options (a verbose trace would print the password).
    QStringList arguments{QStringLiteral("--disable")};
    for (const auto &[name, value] : commonOptions()) {
        arguments << QStringLiteral("--") + name;
        if (!value.isEmpty())
            arguments << value;
        if (name == QLatin1String("fail"))
            arguments << QStringLiteral("--config") << QStringLiteral("-");
    }
    return arguments;
}

// A value of curl's config file syntax: in double quotes, with backslash, quote and line
// breaks escaped, so that no password can end the line and add an option of its own.
QByteArray FTPDriver::configString(const QString &text)
{
    QByteArray quoted("\"");
    for (const char byte : text.toUtf8()) {
        switch (byte) {
        case '\\': quoted += "\\\\"; break;
        case '"': quoted += "\\\""; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        case '\v': quoted += "\\v"; break;
        default: quoted += byte;
        }
    }
    return quoted + '"';
}

QByteArray FTPDriver::loginConfig() const
{
    return "user = " + configString(m_credentials.user + QLatin1Char(':') + m_credentials.password) + '\n';
}

QStringList FTPDriver::secrets() const
{
    if (m_credentials.password.isEmpty())
        return {};
    const QByteArray quoted = configString(m_credentials.password);
    return {m_credentials.password, QString::fromUtf8(quoted.mid(1, quoted.size() - 2))};
}

QByteArray FTPDriver::listConfig(const QString &url, const QString &marker) const
{
    QByteArray common = loginConfig();
    for (const auto &[name, value] : commonOptions())
        common += name.toUtf8() + (value.isEmpty() ? QByteArray() : " = " + configString(value)) + '\n';
    const QByteArray target = "url = " + configString(url) + '\n';
    // The LIST answer, then a line of our own that no server can know, with that transfer's
    // result, then the NLST answer of the same folder over the same connection.
    return common + target + "write-out = " + configString(QLatin1Char('\n') + marker + QStringLiteral("%{exitcode}\n"))
        + "\nnext\n" + common + "list-only\n" + target;
}

QStringList FTPDriver::downloadArguments(const QString &url, const QString &localPath) const
{
    // Without SIZE asked first: curl stops at the size a server announced and drops the rest
    // without an error, so a file that grew since (a log being written) or a server whose SIZE
    // is wrong would leave a cut file behind a download reported as done. The file ends where
    // the server ends the data connection and answers 226; the disk's room still bounds it.
    return commonArguments() << stallArguments() << QStringLiteral("--ignore-content-length") << QStringLiteral("--output")
                             << localPath << url;
}

QStringList FTPDriver::stallArguments() const
{
    // curl's speed limit, the rule of every remote kind (RemoteProgressWindow): less than the
    // minimum rate for the stall interval (its speed is measured over the last few seconds)
    // ends the transfer with "Operation too slow".
    const double seconds = std::ceil(m_config.stallTimeout);
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > 1.0e9)
        return {};
    return {QStringLiteral("--speed-limit"), QString::number(std::max<qint64>(m_config.minimumRate, 1)),
            QStringLiteral("--speed-time"), QString::number(qint64(seconds))};
}

QStringList FTPDriver::uploadArguments(const QString &url, const QString &localPath, const QString &temporaryLeaf,
                                       const std::optional<QString> &renameTo) const
{
    QStringList arguments = commonArguments() << stallArguments() << QStringLiteral("--upload-file") << localPath
                                              << QStringLiteral("--ftp-create-dirs");
    // "-" commands run after the transfer, in the folder curl changed to for it: the
    // destination folder, where both names are leaves.
    if (renameTo) {
        arguments << QStringLiteral("--quote") << QStringLiteral("-RNFR ") + temporaryLeaf << QStringLiteral("--quote")
                  << QStringLiteral("-RNTO ") + *renameTo;
    }
    return arguments << url;
}

QStringList FTPDriver::mkdirArguments(const QString &relativePath) const
{
    // --head: the commands alone, no listing of the login folder.
    return commonArguments() << QStringLiteral("--head") << QStringLiteral("--quote")
                             << QStringLiteral("MKD ") + relativePath << makeURL(QStringLiteral("/"), true);
}

QStringList FTPDriver::removeArguments(const QString &relativePath, bool isDirectory) const
{
    const QString verb = isDirectory ? QStringLiteral("RMD ") : QStringLiteral("DELE ");
    return commonArguments() << QStringLiteral("--head") << QStringLiteral("--quote") << verb + relativePath
                             << makeURL(QStringLiteral("/"), true);
}

QStringList FTPDriver::renameArguments(const QString &fromRelative, const std::optional<QString> &toRelative) const
{
    QStringList arguments = commonArguments() << QStringLiteral("--head") << QStringLiteral("--quote")
                                              << QStringLiteral("RNFR ") + fromRelative;
    if (toRelative)
        arguments << QStringLiteral("--quote") << QStringLiteral("RNTO ") + *toRelative;
    return arguments << makeURL(QStringLiteral("/"), true);
}

QString FTPDriver::commandArgument(const QString &path)
{
    const std::optional<QString> argument = FTPPath::commandArgument(path);
    if (!argument)
        throw FTPError::invalidPath(path);
    return *argument;
}

QCoro::Task<FTPDriver::ProcessResult> FTPDriver::run(QStringList arguments, double timeout, CancellationToken token,
                                                     std::optional<QByteArray> config,
                                                     std::function<void(QByteArrayView bytes)> onOutput)
{
    RemoteToolRequest request;
    request.tool = m_curlPath;
    request.arguments = std::move(arguments);
    request.standardInput = config.value_or(loginConfig());
    request.setTimeoutSeconds(timeout);
    request.token = std::move(token);
    // A reader of the output keeps what it makes of it; the text itself is not held as well.
    request.onOutputTakesAll = bool(onOutput);
    request.onOutput = std::move(onOutput);
    QStringList hidden = secrets();
    const auto classify = [hidden](const RemoteProcessResult &result, const QString &command) {
        // What curl and the server said goes to the log, with no password it echoed in
        // whatever form; the error is a sentence.
        const ServerWords said(result.stderrText.isEmpty() ? result.stdoutText : result.stderrText, hidden);
        const QString run = ServerWords(command, hidden).text();
        qCInfo(lcRemotes).noquote() << "FTP run failed with status" << result.exitCode << ":" << run << ":"
                                       << said.text().trimmed();
        return FTPErrorClassifier::classify(run, result.exitCode, said.text());
    };
    ProcessResult result = co_await RemoteToolRunner::runClassifiedOnPool<FTPError>(std::move(request), classify);
    co_return result;
}

QCoro::Task<QList<RemoteEntry>> FTPDriver::list(QString at, CancellationToken token)
{
    const std::shared_ptr<FTPDriver> self = shared_from_this();
    const QString folder = FTPPath::normalizeDirectory(at);
    const QString marker = QStringLiteral("--pelk-listing-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
        + QStringLiteral("-result-");
    QByteArray config = listConfig(makeURL(folder, true), marker);
    const QStringList arguments{QStringLiteral("--disable"), QStringLiteral("--fail-early"), QStringLiteral("--config"),
                                QStringLiteral("-")};
    // Read while curl prints it: the LIST answer, the marker with the LIST transfer's result
    // (0: it succeeded), the NLST answer; curl is ended once either names more entries than a
    // listing may hold.
    const auto reader = std::make_shared<FTPListParser::ListingReader>(marker + QStringLiteral("0"));
    CancellationSource stop(token);
    std::function<void(QByteArrayView)> feed = [reader, stop](QByteArrayView bytes) mutable {
        reader->feed(bytes);
        if (reader->passedLimit())
            stop.cancel();
    };
    try {
        QCoro::Task<ProcessResult> running =
            run(arguments, m_config.metadataTimeout, stop.token(), std::move(config), std::move(feed));
        co_await std::move(running);
    } catch (const CancelledError &) {
        if (!reader->passedLimit())
            throw;
    }
    if (reader->passedLimit())
        throw RemoteListingLimitError();
    int dropped = 0;
    std::optional<QList<RemoteEntry>> entries = reader->finish(folder, &dropped);
    if (!entries)
        throw FTPError::parseFailure(QStringLiteral("the listing of ") + folder + QStringLiteral(" ended early"));
    if (dropped > 0)
        qCWarning(lcRemotes) << "FTP listing of" << folder << "left out" << dropped << "entries whose names could not be read unambiguously";
    co_return *entries;
}

QCoro::Task<bool> FTPDriver::exists(QString path)
{
    const std::shared_ptr<FTPDriver> self = shared_from_this();
    QStringList arguments = renameArguments(commandArgument(path), std::nullopt);
    try {
        co_await run(std::move(arguments), m_config.metadataTimeout);
    } catch (const FTPError &error) {
        if (!error.mayBeDirectory())
            throw;
        co_return false;
    }
    co_return true;
}

QCoro::Task<> FTPDriver::download(QString remote, QString local, bool replace, CancellationToken token)
{
    const std::shared_ptr<FTPDriver> self = shared_from_this();
    const QString target = RemotePath::absoluteLocal(local);
    const QString url = makeURL(remote, false);
    if (!replace && RemotePath::localExists(target))
        throw FileSystemError(EEXIST, target, FileSystemError::Operation::Create);
    const QString partial = RemotePath::makeLocalPartial(target);
    // The file is read to the end of its data connection, whatever size the server gives: it is
    // held to what the disk has room for by a watch of the partial that stops curl.
    const QString folder = QFileInfo(target).absolutePath();
    QFuture<qint64> measuring = WorkPool::run(WorkPool::io(), [folder] { return RemoteDownloadLimit::roomIn(folder); });
    const qint64 room = co_await WorkPool::joining(measuring);
    CancellationSource passed(token);
    CancellationSource stop;
    RemoteTransferWatch watch;
    watch.size = RemoteTransferWatch::sizeOfFile(partial);
    watch.limit = room;
    watch.passed = passed;
    watch.end = stop.token();
    QFuture<void> watching = watch.start();
    QStringList arguments = downloadArguments(url, partial);
    QCoro::Task<RunOutcome> running = runUntilFailed(std::move(arguments), kNoLimit, passed.token());
    const std::exception_ptr failure = (co_await std::move(running)).failure;
    stop.cancel();
    co_await WorkPool::joining(watching);
    QFuture<qint64> sizing = WorkPool::run(WorkPool::io(), [partial] { return RemoteDownloadLimit::sizeOf(partial).value_or(0); });
    const qint64 written = co_await WorkPool::joining(sizing);
    try {
        if (passed.isCancelled() || written > room)
            throw RemoteDownloadError::pastFreeSpace(room);
        if (failure)
            rethrowTransferFailure(failure, RemoteStallError::download());
        RemotePath::giveNewFileMode(partial, target);
        if (replace) {
            if (std::rename(FileNameCodec::encode(partial).constData(), FileNameCodec::encode(target).constData()) != 0)
                throw FileSystemError(errno, target, FileSystemError::Operation::Move);
        } else {
            FileOps::renameNoReplace(partial, target);
        }
        RemotePartials::forget(partial);
    } catch (...) {
        ::unlink(FileNameCodec::encode(partial).constData());
        RemotePartials::forget(partial);
        throw;
    }
}

QCoro::Task<FTPDriver::RunOutcome> FTPDriver::runUntilFailed(QStringList arguments, double timeout,
                                                             CancellationToken token)
{
    RunOutcome outcome;
    try {
        QCoro::Task<ProcessResult> running = run(std::move(arguments), timeout, std::move(token));
        co_await std::move(running);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

QCoro::Task<> FTPDriver::removeTemporary(QString relativePath)
{
    // Whatever was stored under the temporary name is of no use; the target was never touched.
    QStringList cleanup = removeArguments(relativePath, false);
    try {
        co_await run(std::move(cleanup), m_config.metadataTimeout);
    } catch (const FTPError &error) {
        qCWarning(lcRemotes) << "FTP could not remove" << relativePath << ":" << error.message();
    }
}

QCoro::Task<> FTPDriver::upload(QString local, QString remote, bool replace, CancellationToken token)
{
    const std::shared_ptr<FTPDriver> self = shared_from_this();
    const QString file = FTPPath::normalizeFile(remote);
    const QString folder = FTPPath::parentDirectory(file);
    const QString leaf = commandArgument(FTPPath::lastComponent(file));
    const QString temporaryLeaf = FileOps::temporaryName();
    QStringList arguments = uploadArguments(makeURL(folder + temporaryLeaf, false), RemotePath::absoluteLocal(local),
                                            temporaryLeaf, replace ? std::optional<QString>(leaf) : std::nullopt);
    if (!replace) {
        const bool taken = co_await exists(file);
        if (taken)
            throw FileSystemError(EEXIST, file, FileSystemError::Operation::Copy);
    }
    std::exception_ptr failure;
    bool cleanUp = false;
    try {
        co_await run(std::move(arguments), kNoLimit, token);
        if (!replace) {
            // No FTP command renames without replacing: the name is looked at again right before.
            const bool taken = co_await exists(file);
            if (taken)
                throw FileSystemError(EEXIST, file, FileSystemError::Operation::Copy);
            QStringList placing = renameArguments(commandArgument(folder + temporaryLeaf), commandArgument(file));
            co_await run(std::move(placing), m_config.metadataTimeout);
        }
        co_return;
    } catch (const FTPError &error) {
        failure = std::current_exception();
        cleanUp = serverReachable(error);
    } catch (...) {
        failure = std::current_exception();
        cleanUp = true;
    }
    if (cleanUp) {
        const QString temporary = commandArgument(folder + temporaryLeaf);
        co_await removeTemporary(temporary);
    }
    rethrowTransferFailure(failure, RemoteStallError::upload());
}

QCoro::Task<> FTPDriver::mkdir(QString path)
{
    const std::shared_ptr<FTPDriver> self = shared_from_this();
    QStringList arguments = mkdirArguments(commandArgument(path));
    co_await run(std::move(arguments), m_config.metadataTimeout);
}

QCoro::Task<> FTPDriver::remove(QString path)
{
    const std::shared_ptr<FTPDriver> self = shared_from_this();
    const QString target = commandArgument(path);
    QStringList asFile = removeArguments(target, false);
    try {
        co_await run(std::move(asFile), m_config.metadataTimeout);
        co_return;
    } catch (const FTPError &error) {
        if (!error.mayBeDirectory())
            throw;
    }
    QStringList asDirectory = removeArguments(target, true);
    co_await run(std::move(asDirectory), m_config.metadataTimeout);
}

QCoro::Task<> FTPDriver::disconnect()
{
    co_return;
}

} // namespace Pelk
