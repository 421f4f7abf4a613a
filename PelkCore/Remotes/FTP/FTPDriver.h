#pragma once

#include "FTPCredentials.h"
#include "FTPDriverConfig.h"

#include "Platform/CancellationToken.h"
#include "Remotes/RemoteEntry.h"
#include "Remotes/RemoteToolRunner.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace Pelk {

// Every operation on one FTP or FTPS server, each a single run of the system's curl (a few
// for a removal or an upload that must not replace): no connection, login or cache outlives an
// operation.
//
// - Remote paths are plain text; "/" is the login folder, as in an ftp:// URL. A path with a
//   control character, which would end a command on the control connection, is refused
//   (FTPError::invalidPath) before curl runs; so are a host or user that could change what the
//   URL or the login names (RemoteAccount, FTPError::invalidHost).
// - The login reaches curl as a config on its standard input, never on its command line, and
//   the password is cut out of every error text.
// - FTPS is explicit TLS on the server's port: an ftp:// URL with --ssl-reqd, so that a server
//   that does not offer TLS is refused instead of getting the password in clear text.
// - Commands on the control connection (MKD, DELE, RMD, RNFR, RNTO) name their target relative
//   to the login folder, because curl sends them before it changes folder.
// - A listing asks for LIST and NLST in one run and reads them together
//   (FTPListParser::parseChecked): no row stands for another file.
// - A download is written to a hidden partial (made first, exclusive) renamed onto the target
//   when complete; an upload is stored under a hidden temporary name in the destination folder
//   and renamed onto the target (RNFR/RNTO). A failed or cancelled transfer never destroys the
//   previous file and leaves nothing behind. A download is read to the end the server gives
//   (never cut at a size it announced) and held to the room on the disk (RemoteDownloadLimit),
//   past which it fails with RemoteDownloadError. A transfer takes as long as it moves: curl
//   ends one that moves no byte for the stall interval (FTPDriverConfig::stallTimeout), which
//   fails with RemoteStallError.
//   FTP has no rename that refuses an existing name:
//   an upload that must not replace asks whether the name is taken before the transfer and
//   again right before the rename (see docs/remotes.md for what remains between the two).
//
// The driver belongs to the thread that calls it; curl runs on the I/O pool, so further calls
// are taken while one runs. Operations throw FTPError, a cancelled transfer CancelledError,
// a local file that cannot be made or placed its FileSystemError.
class FTPDriver : public std::enable_shared_from_this<FTPDriver>
{
public:
    using ProcessResult = RemoteProcessResult;

    // The scheme of its location URLs.
    static constexpr char locationScheme[] = "pelk-ftp";
    // What "" lists: the login folder.
    static constexpr char homePath[] = "/";

    static std::shared_ptr<FTPDriver> create(FTPCredentials credentials,
                                             FTPDriverConfig config = FTPDriverConfig::defaultConfig(),
                                             QString curlPath = QStringLiteral("/usr/bin/curl"));
    FTPDriver(const FTPDriver &) = delete;
    FTPDriver &operator=(const FTPDriver &) = delete;

    const FTPCredentials &credentials() const { return m_credentials; }
    const FTPDriverConfig &config() const { return m_config; }
    const QString &curlPath() const { return m_curlPath; }
    // A value of curl's config file syntax (quoted and escaped), for a config on its standard input.
    static QByteArray configString(const QString &text);

    // The entries of a remote directory, without "." and "..", in the server's order; a folder
    // of more entries than a listing may hold fails (RemoteListingLimitError) once curl has
    // printed that many, and `token` ends the listing (CancelledError).
    QCoro::Task<QList<RemoteEntry>> list(QString at, CancellationToken token = {});
    // Copies a remote file to `local`; an existing `local` is replaced only when `replace`
    // (otherwise FileSystemError EEXIST).
    QCoro::Task<> download(QString remote, QString local, bool replace = true, CancellationToken token = {});
    // Copies a local file to `remote`, creating missing folders on the way; an existing
    // `remote` is replaced only when `replace` (otherwise FileSystemError EEXIST).
    QCoro::Task<> upload(QString local, QString remote, bool replace = true, CancellationToken token = {});
    // Makes the last component only.
    QCoro::Task<> mkdir(QString path);
    // Removes a file, or else an empty directory; never anything recursively.
    QCoro::Task<> remove(QString path);
    // Whether anything (a file or a folder, hidden or not) is at the path: the server is asked
    // to rename it (RNFR), which it agrees to only for an existing name; nothing is renamed.
    QCoro::Task<bool> exists(QString path);
    // Nothing to end: no connection outlives an operation.
    QCoro::Task<> disconnect();

    // The ftp:// URL of a remote path; throws FTPError::invalidHost for an account it cannot
    // use and FTPError::invalidPath for a path with a control character.
    QString makeURL(const QString &path, bool isDirectory) const;
    // The options of every run; the URL and the operation's own options follow.
    QStringList commonArguments() const;
    // What curl reads from "--config -": the login.
    QByteArray loginConfig() const;
    // The texts no error may show: the password as it is and as the login config writes it.
    QStringList secrets() const;
    // The listing's whole config, read from "--config -": LIST of the folder's URL, a line
    // holding `marker` and the result of that transfer, then NLST of the same URL.
    QByteArray listConfig(const QString &url, const QString &marker) const;
    QStringList downloadArguments(const QString &url, const QString &localPath) const;
    // The options that end a transfer that stops moving (none without a stall interval).
    QStringList stallArguments() const;
    // STOR to `url`; with `renameTo`, the stored file is renamed from `temporaryLeaf` to it
    // in the same run, once the transfer is complete.
    QStringList uploadArguments(const QString &url, const QString &localPath, const QString &temporaryLeaf,
                                const std::optional<QString> &renameTo) const;
    // Commands against the login folder's URL naming `relativePath` (see FTPPath::commandArgument).
    QStringList mkdirArguments(const QString &relativePath) const;
    QStringList removeArguments(const QString &relativePath, bool isDirectory) const;
    QStringList renameArguments(const QString &fromRelative, const std::optional<QString> &toRelative) const;

private:
    FTPDriver(FTPCredentials credentials, FTPDriverConfig config, QString curlPath);

    // `onOutput` sees standard output as it arrives, on the worker thread.
    QCoro::Task<ProcessResult> run(QStringList arguments, double timeout, CancellationToken token = {},
                                   std::optional<QByteArray> config = std::nullopt,
                                   std::function<void(QByteArrayView bytes)> onOutput = {});
    QCoro::Task<> removeTemporary(QString relativePath);
    // run(), its failure returned instead of thrown: what follows a transfer runs either way.
    struct RunOutcome
    {
        std::exception_ptr failure;
    };
    QCoro::Task<RunOutcome> runUntilFailed(QStringList arguments, double timeout, CancellationToken token);
    // The argument of a control-connection command for `path`; throws FTPError::invalidPath.
    static QString commandArgument(const QString &path);
    // The settings of every run: each a curl option and its value (empty for a switch).
    QList<std::pair<QString, QString>> commonOptions() const;

    FTPCredentials m_credentials;
    FTPDriverConfig m_config;
    QString m_curlPath;
};

} // namespace Pelk
