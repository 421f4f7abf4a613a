#include "FTPDriver.h"

#include "FTPError.h"
#include "FTPListParser.h"
#include "FTPPath.h"

#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Pelk {

namespace {

// A value of curl's config file syntax: in double quotes, with backslash, quote and line
// breaks escaped, so that no password can end the line and add an option of its own.
QByteArray configString(const QString &text)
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

// Whether a failed DELE may have met a directory, which RMD then removes.
bool mayBeDirectory(const FTPError &error)
{
    switch (error.kind()) {
    case FTPError::Kind::permissionDenied:
    case FTPError::Kind::noSuchFile:
    case FTPError::Kind::transferFailed:
    case FTPError::Kind::commandFailed:
        return true;
    default:
        return false;
    }
}

// Whether the server may still hold a temporary upload worth removing after `error`.
bool serverReachable(const FTPError &error)
{
    switch (error.kind()) {
    case FTPError::Kind::connectionRefused:
    case FTPError::Kind::authenticationFailed:
    case FTPError::Kind::timeout:
    case FTPError::Kind::toolMissing:
        return false;
    default:
        return true;
    }
}

QString absoluteLocal(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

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
    const std::optional<QString> host = m_credentials.urlHost();
    if (!host)
        throw FTPError::invalidHost(m_credentials.host);
    const QString canonical = isDirectory || path.isEmpty() ? FTPPath::normalizeDirectory(path)
                                                            : FTPPath::normalizeFile(path);
    return QStringLiteral("ftp://") + *host + QLatin1Char(':') + QString::number(m_credentials.port)
        + FTPPath::percentEncode(canonical);
}

QStringList FTPDriver::commonArguments() const
{
    const double connect = m_config.connectTimeout;
    const qint64 connectSeconds = std::isfinite(connect) && connect >= 0 && connect < 9.0e18 ? qint64(connect) : 0;
    // --disable first: no ~/.curlrc may add options (a verbose trace would print the password).
    QStringList arguments{QStringLiteral("--disable"),         QStringLiteral("--silent"),
                          QStringLiteral("--show-error"),      QStringLiteral("--fail"),
                          QStringLiteral("--config"),          QStringLiteral("-"),
                          QStringLiteral("--connect-timeout"), QString::number(connectSeconds)};
    if (m_credentials.useTLS) {
        arguments << QStringLiteral("--ssl-reqd");
        if (m_config.caCertificateFile)
            arguments << QStringLiteral("--cacert") << *m_config.caCertificateFile;
    }
    return arguments;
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

QStringList FTPDriver::listArguments(const QString &url) const
{
    return commonArguments() << url;
}

QStringList FTPDriver::downloadArguments(const QString &url, const QString &localPath) const
{
    return commonArguments() << QStringLiteral("--output") << localPath << url;
}

QStringList FTPDriver::uploadArguments(const QString &url, const QString &localPath, const QString &temporaryLeaf,
                                       const QString &leaf) const
{
    // "-" commands run after the transfer, in the folder curl changed to for it: the
    // destination folder, where both names are leaves.
    return commonArguments() << QStringLiteral("--upload-file") << localPath << QStringLiteral("--ftp-create-dirs")
                             << QStringLiteral("--quote") << QStringLiteral("-RNFR ") + temporaryLeaf
                             << QStringLiteral("--quote") << QStringLiteral("-RNTO ") + leaf << url;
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

QString FTPDriver::commandArgument(const QString &path)
{
    const std::optional<QString> argument = FTPPath::commandArgument(path);
    if (!argument)
        throw FTPError::invalidPath(path);
    return *argument;
}

QCoro::Task<FTPDriver::ProcessResult> FTPDriver::run(QStringList arguments, double timeout, CancellationToken token)
{
    QByteArray login = loginConfig();
    QStringList hidden = secrets();
    QString curl = m_curlPath;
    QCoro::Task<ProcessResult> running = runProcess(std::move(curl), std::move(arguments), timeout, std::move(login),
                                                    std::move(hidden), std::move(token));
    ProcessResult result = co_await std::move(running);
    co_return result;
}

QCoro::Task<QList<RemoteEntry>> FTPDriver::list(QString at)
{
    const std::shared_ptr<FTPDriver> self = shared_from_this();
    const QString folder = FTPPath::normalizeDirectory(at);
    QStringList arguments = listArguments(makeURL(folder, true));
    const ProcessResult result = co_await run(std::move(arguments), m_config.metadataTimeout);
    if (FTPListParser::hasLongFormatLine(result.stdoutText))
        co_return FTPListParser::parse(result.stdoutText, folder);
    co_return FTPListParser::parseNamesOnly(result.stdoutText, folder);
}

QCoro::Task<> FTPDriver::download(QString remote, QString local, bool replace, CancellationToken token)
{
    const std::shared_ptr<FTPDriver> self = shared_from_this();
    const QString target = absoluteLocal(local);
    const QString partial = FileOps::temporarySiblingPath(target);
    QStringList arguments = downloadArguments(makeURL(remote, false), partial);
    try {
        co_await run(std::move(arguments), m_config.transferTimeout, std::move(token));
        // curl creates no file for an empty download.
        if (!QFileInfo::exists(partial)) {
            QFile empty(partial);
            if (!empty.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw FileSystemError(EIO, partial, FileSystemError::Operation::Write);
        }
        if (replace) {
            if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0)
                throw FileSystemError(errno, target, FileSystemError::Operation::Move);
        } else {
            FileOps::renameNoReplace(partial, target);
        }
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
}

QCoro::Task<> FTPDriver::upload(QString local, QString remote, CancellationToken token)
{
    const std::shared_ptr<FTPDriver> self = shared_from_this();
    const QString file = FTPPath::normalizeFile(remote);
    const QString folder = FTPPath::parentDirectory(file);
    const QString leaf = commandArgument(FTPPath::lastComponent(file));
    const QString temporaryLeaf = FileOps::temporaryName();
    QStringList arguments = uploadArguments(makeURL(folder + temporaryLeaf, false), absoluteLocal(local),
                                            temporaryLeaf, leaf);
    std::optional<FTPError> failure;
    try {
        co_await run(std::move(arguments), m_config.transferTimeout, std::move(token));
        co_return;
    } catch (const FTPError &error) {
        failure = error;
    }
    if (serverReachable(*failure)) {
        // What was stored under the temporary name is of no use; the target was never touched.
        QStringList cleanup = removeArguments(commandArgument(folder + temporaryLeaf), false);
        try {
            co_await run(std::move(cleanup), m_config.metadataTimeout);
        } catch (const FTPError &) {
        }
    }
    throw *failure;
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
        if (!mayBeDirectory(error))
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
