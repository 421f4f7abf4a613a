#pragma once

#include "SMBCredentials.h"
#include "SMBError.h"

#include "Platform/CancellationToken.h"
#include "Remotes/RemoteEntry.h"
#include "Remotes/RemoteFiles.h"
#include "Remotes/RemoteToolRunner.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace Pelk {

// One SMB share, mounted into the local file system through GVfs: `gio mount` in the user's
// D-Bus session (the password answered on its standard input, never on a command line), the
// share's files then under $XDG_RUNTIME_DIR/gvfs/ through gvfsd-fuse, where every operation is
// an ordinary local file call. GVfs chooses the mount point; the driver reads it back with
// `gio info`. A share that is already mounted in the session (by another driver or another
// application) is used as it is and left mounted by unmount().
//
// The driver belongs to the thread that calls it (normally the main thread), which serialises
// its state; the tools and the file calls run on the I/O pool, so a driver with a copy under
// way still takes further calls. Each operation keeps the driver alive until it has finished.
// When the last reference goes while the driver has the share mounted, the share is unmounted
// on the I/O pool, within the unmount time limit.
//
// Remote paths name items inside the share ("/" is its root). A path with "." or ".."
// segments or a NUL is refused (SMBError::invalidPath) before anything is touched; so is a
// host or user that could change what the mount location names (RemoteAccount,
// SMBError::invalidHost). Mounts and unmounts of one share are never in flight together in
// the process: a mount waits for an unmount of the same location still under way (of this
// driver or of one released before it), so that it never adopts a mount about to go.
class SMBDriver : public std::enable_shared_from_this<SMBDriver>
{
public:
    using ProcessResult = RemoteProcessResult;
    // Turns a failed run (command line, exit status, error text) into its error; called on the
    // worker that ran the tool.
    using Classifier = std::function<SMBError(const QString &command, qint32 exitCode, const QString &text)>;

    using TransferOptions = RemoteTransferOptions;

    static const QString defaultToolPath; // "/usr/bin/gio"

    // The scheme of its location URLs.
    static constexpr char locationScheme[] = "pelk-smb";
    // What "" lists: the share's root.
    static constexpr char homePath[] = "/";

    static std::shared_ptr<SMBDriver> create(SMBCredentials credentials,
                                             SMBDriverConfig config = SMBDriverConfig::defaultConfig(),
                                             QString mountToolPath = defaultToolPath,
                                             QString unmountToolPath = defaultToolPath);
    ~SMBDriver();
    SMBDriver(const SMBDriver &) = delete;
    SMBDriver &operator=(const SMBDriver &) = delete;

    const SMBCredentials &credentials() const { return m_credentials; }
    const SMBDriverConfig &config() const { return m_config; }
    const QString &mountToolPath() const { return m_mountToolPath; }
    const QString &unmountToolPath() const { return m_unmountToolPath; }
    // The local folder of the mounted share; none while unmounted.
    const std::optional<QString> &mountPoint() const { return m_mountPoint; }
    // Whether this driver mounted the share (false for a mount it found in place).
    bool ownsMount() const { return m_ownsMount; }

    // Mounts the share unless mounted and gives its local folder. Overlapping calls share one
    // run of the tool. Throws SMBError.
    QCoro::Task<QString> mount();
    // Unmounts the share if this driver mounted it (a busy share is tried again within the
    // unmount time limit); forgets the mount point in any case, also when the tool fails (whose
    // error is then thrown).
    QCoro::Task<> unmount();
    // unmount(), every failure ignored. A mount under way meanwhile (its session ended) is
    // undone and its callers get CancelledError; a mount asked after it mounts again.
    QCoro::Task<> disconnect();

    // The direct members of a folder, hidden names left out, in the order the file system
    // gives them: one `gio list` on the server, or, when gio cannot list it, the mount read,
    // both within the mount time limit (SMBError::timeout past it). Throws SMBError; `token`
    // ends gio's listing (CancelledError).
    QCoro::Task<QList<RemoteEntry>> list(QString at, CancellationToken token = {});
    // Copies a remote file or folder to `local`, through a temporary sibling. A file that gives
    // more than the size the share announces for it (and RemoteDownloadLimit's margin) fails
    // with RemoteDownloadError, nothing of it kept.
    QCoro::Task<> download(QString remote, QString local, TransferOptions options = {});
    // Copies a local file or folder to `remote` (its missing parent folders made first),
    // through a temporary sibling.
    QCoro::Task<> upload(QString local, QString remote, TransferOptions options = {});
    // Makes the folder and its missing parents; an existing folder is no error.
    QCoro::Task<> mkdir(QString path);
    // Removes a file, or a folder with everything in it. The share's root is refused.
    QCoro::Task<> remove(QString path);
    // Whether an item is at the path (a link is not followed).
    QCoro::Task<bool> exists(QString path);
    // Whether the folder holds anything, hidden items too.
    QCoro::Task<bool> hasMembers(QString path);

    // The local path of a remote path under the mount point. Throws SMBError::notMounted or
    // SMBError::invalidPath.
    QString resolve(const QString &remotePath) const;

    // "smb://[domain;]user@host/share/": the location gio mounts. It never holds the password.
    static QString makeMountURL(const SMBCredentials &credentials);
    // Every character but A-Z a-z 0-9 - . _ ~ as percent escapes of its UTF-8 bytes.
    static QString encodeCredentialPart(const QString &text);
    // The answers to gio's questions, in the order it asks them for this URL: the user (only
    // when the URL names none: its default), the domain (only when the URL names none), the
    // password. One line each.
    static QByteArray mountAnswers(const SMBCredentials &credentials);
    static QStringList mountArguments(const QString &urlSpec);   // "mount", URL
    static QStringList unmountArguments(const QString &urlSpec); // "mount", "-u", URL
    static QStringList infoArguments(const QString &urlSpec);    // "info", "-a", "standard::name", URL
    // The "local path: " gio info prints for a location that has one.
    static std::optional<QString> localPathFromInfo(const QString &infoOutput);

    // One unmount of the location within the time limit, its last run's result: a refusal
    // because the share is busy (GVfs refuses while any other job of the share runs, even a
    // lookup through the FUSE folder) is tried again until the limit, and is the answer when a
    // retry is cut off by it. Throws SMBError::timeout
    // past the limit, SMBError::toolMissing. Blocks the calling worker thread.
    static ProcessResult unmountSync(const QString &executable, const QString &urlSpec, double timeout);
    // Unmounts the location, every failure ignored; bounded by the time limit; blocks the
    // calling worker thread (used on the I/O pool when a driver goes, and after a mount that
    // ran past its limit, which may still complete).
    static void runUnmountSync(const QString &executable, const QString &urlSpec, double timeout);

private:
    struct MountOutcome
    {
        QString path;
        bool owned = false;
    };

    SMBDriver(SMBCredentials credentials, SMBDriverConfig config, QString mountToolPath, QString unmountToolPath);

    static QString waitForLocalFolder(const QString &mountTool, const QString &url, const SMBDriverConfig &config);
    // `letGoes` and `atStart`: the driver's count of disconnects and its value when the mount
    // began; a share this run mounted after a disconnect is unmounted here (CancelledError),
    // also when the thread that asked never runs again (a quit).
    static MountOutcome mountSync(const SMBCredentials &credentials, const SMBDriverConfig &config,
                                  const QString &mountTool, const QString &unmountTool,
                                  std::shared_ptr<const std::atomic<quint64>> letGoes = {}, quint64 atStart = 0);
    // One run of gio with its environment; every exit status is in the result.
    static ProcessResult runToolSync(const QString &executable, const QStringList &arguments, double timeout,
                                     const QByteArray &standardInput, qint64 outputCap = qint64(1) << 20,
                                     CancellationToken token = {});
    // runToolSync, a failed run raised as `classifier` makes of it.
    static ProcessResult runProcessSync(const QString &executable, const QStringList &arguments, double timeout,
                                        const Classifier &classifier, const QByteArray &standardInput = {});
    // The folder's members as gio enumerates them on the server, in one exchange instead of a
    // FUSE call per member; none when the tool did not list it (its error is then read from
    // the mount). A time-out is thrown, and so is CancelledError once `token` fires.
    static std::optional<QList<RemoteEntry>> listThroughTool(const QString &tool, const QString &folderURL,
                                                             const QString &folder, double timeout,
                                                             CancellationToken token = {});
    // Starts the mount run on the I/O pool that mount()'s callers await, counted and tagged with
    // the disconnects so far.
    void startMountRun();
    // A mount that failed for its time limit (`failure`) may still complete: the location is
    // unmounted later, unless an unmount of it is under way already.
    void undoTimedOutMount(const std::exception_ptr &failure, const QString &url) const;
    // Unmounts the location on the I/O pool, noted so that a mount of it waits until it is done.
    static QFuture<void> unmountLater(const QString &tool, const QString &urlSpec, double timeout);
    // The unmount of this location still under way in the process, if any.
    static std::optional<QFuture<void>> unmountUnderWay(const QString &urlSpec);

    SMBCredentials m_credentials;
    SMBDriverConfig m_config;
    QString m_mountToolPath;
    QString m_unmountToolPath;
    std::optional<QString> m_mountPoint;
    bool m_ownsMount = false;
    QFuture<MountOutcome> m_mountRun; // a mount under way, which a second call waits for; none once awaited
    quint64 m_mountRuns = 0;          // counts the runs: which one m_mountRun is
    // How often disconnect() was called (the session ended), shared with a mount under way: a
    // mount it overtook is undone and its callers get CancelledError, never a share nobody
    // unmounts.
    std::shared_ptr<std::atomic<quint64>> m_letGoes = std::make_shared<std::atomic<quint64>>(0);
    quint64 m_mountRunLetGoes = 0; // m_letGoes when m_mountRun started
};

} // namespace Pelk
