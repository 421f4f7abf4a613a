#pragma once

#include "FTPCredentials.h"
#include "FTPDriverConfig.h"

#include "Platform/CancellationToken.h"
#include "Remotes/RemoteEntry.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace Pelk {

// Every operation on one FTP or FTPS server, each a single run of the system's curl (a
// removal at most two): no connection, login or cache outlives an operation.
//
// - Remote paths are plain text; "/" is the login folder, as in an ftp:// URL.
// - The login reaches curl as a config on its standard input, never on its command line, and
//   the password is cut out of every error text.
// - FTPS is explicit TLS on the server's port: an ftp:// URL with --ssl-reqd, so that a server
//   that does not offer TLS is refused instead of getting the password in clear text.
// - Commands on the control connection (MKD, DELE, RMD) name their target relative to the
//   login folder, because curl sends them before it changes folder.
// - A download is written to a temporary sibling renamed onto the target when complete; an
//   upload is stored under a temporary name in the destination folder and renamed onto the
//   target (RNFR/RNTO) after the transfer. A failed transfer never destroys the previous file.
//
// The driver belongs to the thread that calls it; curl runs on the I/O pool, so further calls
// are taken while one runs. Operations throw FTPError, a cancelled transfer CancelledError,
// a local file that cannot be placed its FileSystemError.
class FTPDriver : public std::enable_shared_from_this<FTPDriver>
{
public:
    struct ProcessResult
    {
        QString stdoutText;
        QString stderrText;
        qint32 exitCode = 0;
    };

    static std::shared_ptr<FTPDriver> create(FTPCredentials credentials,
                                             FTPDriverConfig config = FTPDriverConfig::defaultConfig(),
                                             QString curlPath = QStringLiteral("/usr/bin/curl"));
    FTPDriver(const FTPDriver &) = delete;
    FTPDriver &operator=(const FTPDriver &) = delete;

    const FTPCredentials &credentials() const { return m_credentials; }
    const FTPDriverConfig &config() const { return m_config; }
    const QString &curlPath() const { return m_curlPath; }

    // The entries of a remote directory, without "." and "..", in the server's order.
    QCoro::Task<QList<RemoteEntry>> list(QString at);
    // Copies a remote file to `local`; an existing `local` is replaced only when `replace`.
    QCoro::Task<> download(QString remote, QString local, bool replace = true, CancellationToken token = {});
    // Copies a local file to `remote`, creating missing folders on the way; replaces.
    QCoro::Task<> upload(QString local, QString remote, CancellationToken token = {});
    // Makes the last component only.
    QCoro::Task<> mkdir(QString path);
    // Removes a file, or else an empty directory; never anything recursively.
    QCoro::Task<> remove(QString path);
    // Nothing to end: no connection outlives an operation.
    QCoro::Task<> disconnect();

    // The ftp:// URL of a remote path; throws FTPError::invalidHost for a host it cannot hold.
    QString makeURL(const QString &path, bool isDirectory) const;
    // The options of every run; the URL and the operation's own options follow.
    QStringList commonArguments() const;
    // What curl reads from "--config -": the login.
    QByteArray loginConfig() const;
    // The texts no error may show: the password as it is and as the login config writes it.
    QStringList secrets() const;
    QStringList listArguments(const QString &url) const;
    QStringList downloadArguments(const QString &url, const QString &localPath) const;
    QStringList uploadArguments(const QString &url, const QString &localPath, const QString &temporaryLeaf,
                                const QString &leaf) const;
    // Commands against the login folder's URL naming `relativePath` (see FTPPath::commandArgument).
    QStringList mkdirArguments(const QString &relativePath) const;
    QStringList removeArguments(const QString &relativePath, bool isDirectory) const;

    // Runs curl on the I/O pool against a time limit in seconds, with `standardInput`. Gives
    // the result of a run that exited 0; throws FTPError::toolMissing, FTPError::timeout, the
    // classified error of a failed run (with each of `secrets` cut out of its texts), or
    // CancelledError.
    // The tool never outlives the call.
    static QCoro::Task<ProcessResult> runProcess(QString executable, QStringList arguments, double timeout,
                                                 QByteArray standardInput = {}, QStringList secrets = {},
                                                 CancellationToken token = {});
    static ProcessResult runProcessSync(const QString &executable, const QStringList &arguments, double timeout,
                                        const QByteArray &standardInput = {}, const QStringList &secrets = {},
                                        const CancellationToken &token = {});

private:
    FTPDriver(FTPCredentials credentials, FTPDriverConfig config, QString curlPath);

    QCoro::Task<ProcessResult> run(QStringList arguments, double timeout, CancellationToken token = {});
    // The argument of a control-connection command for `path`; throws FTPError::invalidPath.
    static QString commandArgument(const QString &path);

    FTPCredentials m_credentials;
    FTPDriverConfig m_config;
    QString m_curlPath;
};

} // namespace Pelk
