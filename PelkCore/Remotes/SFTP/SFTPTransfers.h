#pragma once

#include "SFTPDriver.h"

#include "Platform/CancellationToken.h"
#include "Remotes/RemoteEntry.h"
#include "Remotes/RemoteTransferWatch.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace Pelk {

// The SFTP driver's downloads and uploads: through a hidden partial beside the target, resumed
// only for an unchanged source, placed without replacing unless asked, progress read from the
// partial's size (see SFTPDriver, which hands them its calls). Each keeps the driver alive
// until it has finished.
class SFTPTransfers
{
public:
    using ProgressHandler = SFTPDriver::ProgressHandler;

    static QCoro::Task<> download(std::shared_ptr<SFTPDriver> self, QString remote, QString local,
                                  ProgressHandler progress, CancellationToken token, bool replace);
    static QCoro::Task<> upload(std::shared_ptr<SFTPDriver> self, QString local, QString remote,
                                ProgressHandler progress, CancellationToken token, bool replace);

private:
    // What a download starts from: the remote file as looked at, its time to the second
    // (empty when only a listing told it, which proves nothing) and the size the server
    // announced (none when it gave none).
    struct DownloadSource
    {
        RemoteEntry entry;
        QString stamp;
        std::optional<qint64> size;
    };
    // Where a transfer writes: its partial (local for a download, remote for an upload),
    // whether it continues it, and its record's file.
    struct TransferPartial
    {
        QString path;
        bool resume = false;
        QString recordFile;
    };
    static QCoro::Task<DownloadSource> lookAtSource(SFTPDriver *driver, QString remote);
    static QCoro::Task<TransferPartial> downloadPartial(SFTPDriver *driver, QString remote, QString target,
                                                        DownloadSource source);
    // An upload's partial for the local file `source` of that size and time (`stamp`).
    static QCoro::Task<TransferPartial> uploadPartial(SFTPDriver *driver, QString source, QString remote, qint64 size,
                                                      QString stamp);

    // The local file an upload sends (`source`, to `remote`), checked: a regular file whose
    // path and target a batch can name; its size and time as a partial's record holds them.
    static SFTPPartialRecord uploadedFile(const QString &source, const QString &remote);
    // What an upload's watch follows besides its partial: the caller's token, the end of the
    // watch's looks, and the progress told for `remote` of `total` bytes.
    struct UploadWatched
    {
        CancellationToken token;
        CancellationToken ended;
        ProgressHandler progress;
        QString remote;
        std::optional<qint64> total;
    };
    // Sets up the watch of an upload's remote partial: its size tells the progress, and whether
    // the server still takes the file. Through the shared connection (`socket`) it is looked
    // at four times a second; without one every look is a login of its own, made only as
    // often as the stall watch needs.
    static void watchUpload(RemoteTransferWatch &watch, const SFTPDriver *driver, const QString &partial,
                            const std::optional<QString> &socket, const UploadWatched &watched);
    // Gives the complete partial the target's name (replacing what is there only when asked);
    // a refused rename removes the partial.
    static QCoro::Task<> placeUpload(SFTPDriver *driver, QString partial, QString remote, bool replace);

    // The stall interval of a transfer run, in milliseconds; 0: none.
    static int stallMs(const SFTPDriver *driver);
    // A look at the size of the remote file `path` (sftp's "ls -l", through the master when
    // there is one), for a transfer's watch; none when it cannot be told. `token` ends a look
    // under way.
    static std::function<std::optional<qint64>()> remoteSizeLook(const SFTPDriver *driver, const QString &path,
                                                                 const std::optional<QString> &socket,
                                                                 CancellationToken token);
    // Runs a transfer's batch, with no time limit, while `watch` looks at its partial (it
    // stops the run through `token`), then ends the watch (`stop`); what the run threw, if
    // anything.
    struct RunOutcome
    {
        std::exception_ptr failure;
    };
    static QCoro::Task<RunOutcome> runWatched(SFTPDriver *driver, QString commands, CancellationToken token,
                                              RemoteTransferWatch watch, CancellationSource stop);
};

} // namespace Pelk
