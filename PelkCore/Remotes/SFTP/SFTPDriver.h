#pragma once

#include "SFTPCredentials.h"
#include "SFTPDriverConfig.h"

#include "Platform/CancellationToken.h"
#include "Remotes/RemoteEntry.h"
#include "Remotes/RemoteTransferProgress.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace Pelk {

// Every SFTP operation of one connection, done by the system's OpenSSH tools: each operation
// writes a short batch file and runs sftp on it once, through one shared ssh connection (a
// control master) when allowed. The tools run in batch mode: no password ever reaches them,
// and any question ssh would ask ends the run with an error.
//
// The driver belongs to the thread that calls it (normally the main thread), which serialises
// its state; the tools run on the I/O pool, so a driver with a run under way still takes
// further calls. Operations throw SFTPError (a batch file that cannot be written: its
// FileSystemError; a cancelled transfer: CancelledError). Each keeps the driver alive until it
// has finished. When the last reference goes while a shared connection is recorded, that
// connection is ended on the I/O pool.
class SFTPDriver : public std::enable_shared_from_this<SFTPDriver>
{
public:
    struct ProcessResult
    {
        QString stdoutText;
        QString stderrText;
        qint32 exitCode = 0;
    };
    // May be called on any thread; it must not wait for the run.
    using ProgressHandler = std::function<void(const RemoteTransferProgress &)>;

    // Where this driver leaves a transfer while it is under way: the target's sibling with
    // this suffix, renamed onto the target once complete and resumed only by a later
    // transfer of the same target.
    static const QString partialSuffix;

    static std::shared_ptr<SFTPDriver> create(SFTPCredentials credentials,
                                              SFTPDriverConfig config = SFTPDriverConfig::defaultConfig(),
                                              QString sftpPath = QStringLiteral("/usr/bin/sftp"),
                                              QString sshPath = QStringLiteral("/usr/bin/ssh"));
    ~SFTPDriver();
    SFTPDriver(const SFTPDriver &) = delete;
    SFTPDriver &operator=(const SFTPDriver &) = delete;

    const SFTPCredentials &credentials() const { return m_credentials; }
    const SFTPDriverConfig &config() const { return m_config; }
    const QString &sftpPath() const { return m_sftpPath; }
    const QString &sshPath() const { return m_sshPath; }
    const std::optional<QString> &controlSocketPath() const { return m_controlSocketPath; }

    // The entries of a remote directory ("" is the login directory), without "." and "..".
    QCoro::Task<QList<RemoteEntry>> list(QString at);
    // Copies a remote file to `local` through `local` + partialSuffix, which then replaces it.
    QCoro::Task<> download(QString remote, QString local, ProgressHandler progress = {}, CancellationToken token = {});
    // Copies a local file to `remote` through `remote` + partialSuffix, which then replaces it.
    QCoro::Task<> upload(QString local, QString remote, ProgressHandler progress = {}, CancellationToken token = {});
    QCoro::Task<> mkdir(QString path);
    // Removes a file or an empty directory.
    QCoro::Task<> remove(QString path);
    // Renames without replacing: an existing `to` makes it fail.
    QCoro::Task<> rename(QString from, QString to);
    // The size of a remote file (of a directory: that of its first entry); none when missing.
    QCoro::Task<std::optional<qint64>> remoteSize(QString path);
    // The absolute path of the login folder (sftp's "pwd"), where a session opens.
    QCoro::Task<QString> workingFolder();
    // Ends the shared connection, if one is recorded, on the I/O pool; a second call does nothing.
    QCoro::Task<> disconnect();

    QStringList sftpArguments(const QString &batchFile, const std::optional<QString> &controlSocket) const;
    QStringList controlMasterArguments(const QString &socket) const;

    // The control socket of one account on one server (see SFTPControlMaster).
    static QString makeControlSocketPath(const QString &host, int port, const QString &user);
    // Ends the master behind `socket` and removes the socket file; bounded; blocks the
    // calling thread, so it runs on the I/O pool only.
    static void tearDownControlMaster(const QString &sshPath, const QString &socket, const QString &hostSpec);
    // Whether a download continues the partial file this driver left: exactly when it is a
    // regular file and 0 < its size < the remote size.
    static bool shouldResumeDownload(const QString &partialPath, std::optional<qint64> remoteSize);
    // Whether an upload continues the remote partial this driver left: exactly when
    // 0 < its size < the local size.
    static bool shouldResumeUpload(std::optional<qint64> remotePartialSize, std::optional<qint64> localSize);

    // Runs one tool on the I/O pool against a time limit in seconds, reporting progress lines
    // of standard output for `progressRemotePath`. Gives the result of a run that exited 0;
    // throws SFTPError::toolMissing, SFTPError::timeout, the classified error of a failed run,
    // or CancelledError when `token` fired. The tool never outlives the call.
    static QCoro::Task<ProcessResult> runProcess(QString executable, QStringList arguments, double timeout,
                                                 std::optional<QString> progressRemotePath = std::nullopt,
                                                 ProgressHandler progressHandler = {}, CancellationToken token = {});
    // The same, blocking the calling worker thread.
    static ProcessResult runProcessSync(const QString &executable, const QStringList &arguments, double timeout,
                                        const std::optional<QString> &progressRemotePath = std::nullopt,
                                        const ProgressHandler &progressHandler = {},
                                        const CancellationToken &token = {});

private:
    SFTPDriver(SFTPCredentials credentials, SFTPDriverConfig config, QString sftpPath, QString sshPath);

    QCoro::Task<std::optional<QString>> ensureControlMaster();
    QCoro::Task<ProcessResult> runSFTPBatch(QString commands, double timeout, std::optional<QString> progressRemotePath,
                                            ProgressHandler progressHandler, CancellationToken token);
    // Throws SFTPError::invalidHost for a host or user that ssh would read as an option.
    void requireSafeAccount() const;

    SFTPCredentials m_credentials;
    SFTPDriverConfig m_config;
    QString m_sftpPath;
    QString m_sshPath;
    std::optional<QString> m_controlSocketPath;
    // A master start under way, which a second operation waits for instead of starting another.
    QFuture<std::optional<QString>> m_masterStart;
};

} // namespace Pelk
