#pragma once

#include "SFTPCredentials.h"
#include "SFTPDriverConfig.h"

#include "Platform/CancellationToken.h"
#include "Platform/FileSystemError.h"
#include "Remotes/RemoteEntry.h"
#include "Remotes/RemoteToolRunner.h"
#include "Remotes/RemoteTransferProgress.h"
#include "Remotes/RemoteTransferWatch.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace Pelk {

struct SFTPPartialRecord;

// Every SFTP operation of one connection, done by the system's OpenSSH tools: each operation
// runs sftp once on a short batch of commands given on its standard input ("-b -": no batch
// file is ever written), through one shared ssh connection (a control master) when allowed.
// Listings and the look at a download's source ask the server's sftp subsystem itself
// (`ssh -s`, SFTPWire): names as the bytes the server holds, times to the second. The tools
// run in batch mode, unless the connection has a password: then ssh may ask for it alone,
// after the agent and keys, and gets it through SFTPAskpass; any other question ends the run
// with an error. The host and user are checked (RemoteAccount) before any tool starts.
//
// Paths are in FileNameCodec's form: a remote name that is not UTF-8 reaches the server as
// its own bytes, in a batch and in a request.
//
// Transfers go through a hidden ".pelk-partial-<UUID>" beside the target, made by the driver
// (a local one new, exclusive, not through a link, 0600), and the complete file then takes the
// target's name: a download with FileOps::renameNoReplace unless replacing, an upload with the
// server's own rename, which refuses an existing name unless replacing. A transfer that failed
// keeps its partial for the next attempt, which continues it only when the file it came from
// is unchanged (SFTPPartials) and the whole partial is the start of the other side as it is
// now (SFTPResumeCheck: both hashed, the remote side by the server); a cancelled one removes it.
// Progress is
// the partial's size. A transfer takes as long as it moves: one whose partial does not grow
// for the stall interval (SFTPDriverConfig::stallTimeout) is ended with RemoteStallError. A
// download writes at most what RemoteDownloadLimit allows (the size the server announced and
// a margin, or, with none announced, the room on the destination's disk) and fails past it
// with RemoteDownloadError, its partial removed; one that ends short of the size announced
// fails too (RemoteDownloadError::shortOfAnnouncedSize), its partial kept.
//
// The driver belongs to the thread that calls it (normally the main thread), which serialises
// its state; the tools run on the I/O pool, so a driver with a run under way still takes
// further calls. Operations throw SFTPError (a local file that cannot be made or placed: its
// FileSystemError; a cancelled transfer: CancelledError). Each keeps the driver alive until
// it has finished. When the last reference goes while a shared connection is recorded, that
// connection is ended on the I/O pool.
class SFTPDriver : public std::enable_shared_from_this<SFTPDriver>
{
public:
    using ProcessResult = RemoteProcessResult;
    // May be called on any thread; it must not wait for the run.
    using ProgressHandler = std::function<void(const RemoteTransferProgress &)>;

    // The scheme of its location URLs.
    static constexpr char locationScheme[] = "pelk-sftp";
    // What "" lists: the login folder.
    static constexpr char homePath[] = ".";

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

    // The entries of a remote directory ("" is the login directory), without "." and "..",
    // and without any entry whose name sftp could not print unambiguously. A folder of more
    // entries than a listing may hold fails (RemoteListingLimitError) as soon as that many have
    // come, and one the server refuses to read fails with the refusal, never as empty.
    // `token` ends the listing (CancelledError).
    QCoro::Task<QList<RemoteEntry>> list(QString at, CancellationToken token = {});
    // Copies a remote file to `local`; an existing `local` is replaced only when `replace`
    // (otherwise FileSystemError EEXIST, before anything is fetched or after, whichever sees it).
    QCoro::Task<> download(QString remote, QString local, ProgressHandler progress = {}, CancellationToken token = {},
                           bool replace = true);
    // Copies a local file to `remote`; an existing `remote` is replaced only when `replace`
    // (otherwise FileSystemError EEXIST, and nothing is left on the server).
    QCoro::Task<> upload(QString local, QString remote, ProgressHandler progress = {}, CancellationToken token = {},
                         bool replace = true);
    // Makes a folder; a name that is taken fails with FileSystemError EEXIST.
    QCoro::Task<> mkdir(QString path);
    // Removes a file or an empty directory.
    QCoro::Task<> remove(QString path);
    // Renames without replacing: an existing `to` makes it fail (FileSystemError EEXIST).
    QCoro::Task<> rename(QString from, QString to);
    // The size of a remote file (of a directory: that of its first entry); none when missing.
    QCoro::Task<std::optional<qint64>> remoteSize(QString path);
    // The absolute path of the login folder (sftp's "pwd"), where a session opens; `token`
    // ends the question (CancelledError), not a connection being made for others meanwhile.
    QCoro::Task<QString> workingFolder(CancellationToken token = {});
    // Ends the shared connection, if one is recorded, on the I/O pool; a second call does nothing.
    // An operation waiting for the connection meanwhile ends with CancelledError; one called
    // after it connects again.
    QCoro::Task<> disconnect();

    // sftp's arguments; the batch goes on its standard input. `askpass`: ssh may ask for the
    // password (through SFTPAskpass) instead of running in batch mode.
    QStringList sftpArguments(const std::optional<QString> &controlSocket, bool askpass = false) const;
    // ssh's arguments that open the server's sftp subsystem (SFTPWire speaks to it).
    QStringList subsystemArguments(const std::optional<QString> &controlSocket, bool askpass = false) const;
    // ssh's arguments that have the server hash the start of a file before a transfer is
    // continued: one command of fixed text, which reads the length and the path from its
    // standard input (see SFTPResumeCheck).
    QStringList hashArguments(const std::optional<QString> &controlSocket, bool askpass = false) const;
    // Where ssh connects: the port and identity file, or nothing for a host reached by its
    // alias, which its configuration gives them.
    QStringList connectionArguments() const;

    // The control socket of one account on one server (see SFTPControlMaster).
    static QString makeControlSocketPath(const QString &host, int port, const QString &user);
    // Ends the master behind `socket` and removes the socket file; bounded; blocks the
    // calling thread, so it runs on the I/O pool only.
    static void tearDownControlMaster(const QString &sshPath, const QString &socket, const QString &hostSpec);

    // Removes the batch files ("pelk-sftp-<UUID>.batch") that earlier versions wrote to
    // `folder` and left there when they were ended, the user's own and older than a minute
    // (so that none an older Pelk still running is about to hand to sftp); how many went.
    // The first driver of a process does it for the temporary folder, on the I/O pool.
    static int removeLeftBatchFiles(const QString &folder);

private:
    // The downloads and uploads, and the check of a partial before it is continued: they run
    // the driver's batches and conversations, under its connection.
    friend class SFTPTransfers;
    friend class SFTPResumeCheck;
    friend class SFTPWireQueries;

    SFTPDriver(SFTPCredentials credentials, SFTPDriverConfig config, QString sftpPath, QString sshPath);

    // `token` ends the wait for a master being started (CancelledError), not the start.
    QCoro::Task<std::optional<QString>> ensureControlMaster(CancellationToken token = {});
    // The account ssh names when it asks for this connection's password, as ensureControlMaster
    // looked it up (once, on the I/O pool); empty without a password.
    QString askpassAccount() const;
    // `onOutput` sees standard output as it arrives, on a worker thread.
    QCoro::Task<ProcessResult> runSFTPBatch(QString commands, double timeout, CancellationToken token = {},
                                            std::function<void(QByteArrayView)> onOutput = {});
    // The entry of one remote path ("ls -l"), none when it is missing.
    QCoro::Task<std::optional<RemoteEntry>> stat(QString path);
    // Raises FileSystemError EEXIST for `operation` when `path` is there, else `failure`.
    QCoro::Task<> failAsTaken(std::exception_ptr failure, QString path, FileSystemError::Operation operation);
    // The sftp tool's own listing (`ls -la` read against `ls -1a`).
    QCoro::Task<QList<RemoteEntry>> toolList(QString path, CancellationToken token);
    // ssh's options before the destination, shared by the subsystem's and the hash's runs.
    QStringList sshOptions(const std::optional<QString> &controlSocket, bool askpass) const;
    // Throws SFTPError::invalidHost for a host or user that could change what the tools do.
    void requireSafeAccount() const;
    // What a partial's record is kept under: user@host:port, or the alias (accountKey).
    QString account() const;
    QCoro::Task<> removeRemote(QString path);

    SFTPCredentials m_credentials;
    SFTPDriverConfig m_config;
    QString m_sftpPath;
    QString m_sshPath;
    std::optional<QString> m_controlSocketPath; // the master's, once it answers
    // The socket whose master this driver has noted a use of (SFTPControlMaster::retain),
    // from before it starts or adopts the master until it lets go.
    std::optional<QString> m_retainedSocket;
    // How often the driver let go of its master (its session ended): an operation that was
    // waiting for its connection meanwhile ends instead of signing in on its own.
    quint64 m_letGoes = 0;
    // A master start under way, which a second operation waits for instead of starting another,
    // and what ends it once the driver lets go.
    QFuture<std::optional<QString>> m_masterStart;
    CancellationSource m_masterStartStop;
    // The account of ssh's password question (askpassAccount), and its lookup under way.
    std::optional<QString> m_askpassAccount;
    QFuture<QString> m_accountLookup;

    // Lets go of the master; the last driver of the account to do so ends it.
    QFuture<void> letGoOfMaster();
};

} // namespace Pelk
