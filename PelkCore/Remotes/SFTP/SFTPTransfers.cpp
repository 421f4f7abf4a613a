#include "SFTPTransfers.h"

#include "SFTPAskpass.h"
#include "SFTPCommand.h"
#include "SFTPError.h"
#include "SFTPListParser.h"
#include "SFTPPartials.h"
#include "SFTPResumeCheck.h"
#include "SFTPWireQueries.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Remotes/RemoteDownloadError.h"
#include "Remotes/RemoteDownloadLimit.h"
#include "Remotes/RemotePartials.h"
#include "Remotes/RemotePath.h"
#include "Remotes/RemoteStallError.h"
#include "Remotes/RemoteTransferWatch.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

namespace {

using Op = FileSystemError::Operation;

// Local names that are not UTF-8 keep their bytes (FileNameCodec's form).
QByteArray encoded(const QString &path)
{
    return FileNameCodec::encode(path);
}

bool isPartialName(const QString &path)
{
    return QFileInfo(path).fileName().startsWith(QLatin1String(".pelk-partial-"));
}

// How a download's run ended: what it threw, whether its partial passed the limit or stopped
// growing (either stopped the tool) or the user cancelled it, and the size announced and limit
// it had.
struct Outcome
{
    std::exception_ptr failure;
    bool overran = false;
    bool stalled = false;
    bool cancelled = false;
    std::optional<qint64> size;
    qint64 limit = 0;
};

// Gives the complete partial the target's name; a failure leaves neither.
void placePartial(const QString &partial, const QString &target, bool replace)
{
    try {
        if (replace) {
            if (::rename(encoded(partial).constData(), encoded(target).constData()) != 0)
                throw FileSystemError::fromErrno(target, Op::Move);
        } else {
            FileOps::renameNoReplace(partial, target);
        }
    } catch (const FileSystemError &error) {
        ::unlink(encoded(partial).constData());
        throw FileSystemError(error.code(), target, error.code() == EEXIST ? Op::Create : error.operation());
    }
}

// Ends a download, on the I/O pool: past its limit or cancelled nothing of it stays; failed
// (stalled, or ended short of the size the server announced), its partial stays for the next
// try; else the partial takes the target's name. The bytes it holds.
qint64 settleDownload(const QString &partial, const QString &recordFile, const QString &target, bool replace,
                      const Outcome &outcome)
{
    const std::optional<qint64> written = RemoteDownloadLimit::sizeOf(partial);
    const bool past = outcome.overran || (written && *written > outcome.limit);
    if (past || (outcome.failure && outcome.cancelled)) {
        ::unlink(encoded(partial).constData());
        RemotePartials::forget(partial);
        SFTPPartials::forget(recordFile);
        if (past)
            RemoteDownloadLimit::fail(outcome.size, outcome.limit);
    }
    if (outcome.stalled)
        throw RemoteStallError::download();
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    // sftp takes the server's end of file for the file's end, wherever it comes.
    if (outcome.size && written.value_or(0) < *outcome.size)
        throw RemoteDownloadError::shortOfAnnouncedSize(*outcome.size, written.value_or(0));
    SFTPPartials::forget(recordFile);
    RemotePartials::forget(partial);
    placePartial(partial, target, replace);
    return written.value_or(0);
}

// A local partial this driver made: a regular file of ours (no link) in `folder`, by the
// partial's name; its size, or none.
std::optional<qint64> ownPartialSize(const QString &path, const QString &folder)
{
    struct stat info;
    if (!isPartialName(path) || QFileInfo(path).absolutePath() != folder
        || ::lstat(encoded(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return std::nullopt;
    return qint64(info.st_size);
}

void removeOwnPartial(const QString &path, const QString &folder)
{
    if (ownPartialSize(path, folder))
        ::unlink(encoded(path).constData());
    RemotePartials::forget(path);
}

// What proves a remote source unchanged: its time to the second, as the server's sftp
// subsystem tells it. A listing's date (to the minute, or the day for an old file) proves
// nothing, so a source known only by it gives no stamp and its partial is never continued.
QString exactStamp(const RemoteEntry &source)
{
    return source.modifiedDate ? QStringLiteral("mtime:") + QString::number(source.modifiedDate->toSecsSinceEpoch())
                               : QString();
}

} // namespace

int SFTPTransfers::stallMs(const SFTPDriver *driver)
{
    const double ms = std::ceil(driver->config().stallTimeout * 1000.0);
    if (!std::isfinite(ms) || ms >= double(std::numeric_limits<int>::max()))
        return 0;
    return std::max(1, int(ms));
}

std::function<std::optional<qint64>()> SFTPTransfers::remoteSizeLook(const SFTPDriver *driver, const QString &path,
                                                                    const std::optional<QString> &socket,
                                                                    CancellationToken token)
{
    RemoteToolRequest look;
    look.tool = driver->sftpPath();
    look.standardInput = QStringLiteral("ls -l %1\n").arg(SFTPCommand::quotePattern(path)).toUtf8();
    look.setTimeoutSeconds(driver->config().metadataTimeout);
    look.token = std::move(token);
    // Through the master, signed in already; else a login of its own, the password too.
    const std::optional<QString> password = socket ? std::nullopt : driver->credentials().password;
    const QString account = driver->askpassAccount();
    const QStringList asking = driver->sftpArguments(socket, true);
    const QStringList batch = driver->sftpArguments(socket, false);
    return [look, password, account, asking, batch] {
        const std::unique_ptr<SFTPAskpass> askpass = SFTPAskpass::forRun(password, account);
        RemoteToolRequest request = look;
        request.arguments = askpass ? asking : batch;
        if (askpass)
            askpass->addTo(request);
        const RemoteToolResult ran = RemoteToolRunner::runSync(request);
        const std::optional<RemoteEntry> entry = ran.succeeded() ? SFTPListParser::firstEntry(ran.outputText()) : std::nullopt;
        return entry ? std::optional<qint64>(entry->size) : std::nullopt;
    };
}

QCoro::Task<SFTPTransfers::RunOutcome> SFTPTransfers::runWatched(SFTPDriver *driver, QString commands,
                                                                  CancellationToken token, RemoteTransferWatch watch,
                                                                  CancellationSource stop)
{
    watch.end = stop.token();
    QFuture<void> watching = watch.start();
    RunOutcome outcome;
    try {
        // No time limit: the watch ends a run that stops moving.
        const double noLimit = std::numeric_limits<double>::infinity();
        co_await driver->runSFTPBatch(commands, noLimit, token);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    stop.cancel();
    co_await WorkPool::joining(watching);
    co_return outcome;
}

QCoro::Task<SFTPTransfers::DownloadSource> SFTPTransfers::lookAtSource(SFTPDriver *driver, QString remote)
{
    DownloadSource source;
    std::optional<RemoteEntry> found;
    if (driver->config().useSubsystem) {
        QCoro::Task<std::optional<RemoteEntry>> looking = SFTPWireQueries::stat(driver, remote);
        found = co_await std::move(looking);
        if (found)
            source.stamp = exactStamp(*found);
    }
    if (!found) {
        QCoro::Task<std::optional<RemoteEntry>> listing = driver->stat(remote);
        found = co_await std::move(listing);
    }
    if (!found)
        throw SFTPError::noSuchFile(remote);
    source.entry = *found;
    if (found->size >= 0)
        source.size = found->size;
    co_return source;
}

QCoro::Task<SFTPTransfers::TransferPartial> SFTPTransfers::downloadPartial(SFTPDriver *driver, QString remote,
                                                                           QString target, DownloadSource source)
{
    const QString folder = QFileInfo(target).absolutePath();
    TransferPartial partial;
    partial.recordFile = SFTPPartials::recordFile(QStringLiteral("download"), driver->account(), remote, target);
    const std::optional<SFTPPartialRecord> record = SFTPPartials::load(partial.recordFile);
    const std::optional<qint64> done = record ? ownPartialSize(record->partial, folder) : std::nullopt;
    bool resume = record && source.size && !source.stamp.isEmpty() && record->size == *source.size
        && record->stamp == source.stamp && done && *done > 0 && *done < *source.size;
    // The same size and time prove no more than that: the whole partial must be the file's
    // start as it is now before anything is appended to it.
    if (resume) {
        QCoro::Task<bool> comparing = SFTPResumeCheck::samePrefix(driver, record->partial, remote, *done);
        resume = co_await std::move(comparing);
    }
    if (resume) {
        partial.path = record->partial;
        partial.resume = true;
        co_return partial;
    }
    // A partial of another file, or of this one as it was, is never continued.
    if (record)
        removeOwnPartial(record->partial, folder);
    partial.path = RemotePath::makeLocalPartial(target, partial.recordFile);
    try {
        SFTPPartials::save(partial.recordFile, SFTPPartialRecord{partial.path, source.size.value_or(-1), source.stamp});
    } catch (...) {
        ::unlink(encoded(partial.path).constData());
        RemotePartials::forget(partial.path);
        throw;
    }
    co_return partial;
}

QCoro::Task<> SFTPTransfers::download(std::shared_ptr<SFTPDriver> self, QString remote, QString local,
                                      ProgressHandler progress, CancellationToken token, bool replace)
{
    SFTPDriver *driver = self.get();
    const QString target = RemotePath::absoluteLocal(local);
    const QString folder = QFileInfo(target).absolutePath();
    if (!SFTPCommand::isBatchSafe(remote))
        throw SFTPError::invalidPath(remote);
    // The partial, beside the target, goes into the batch: its folder must fit a batch line.
    if (!SFTPCommand::isBatchSafe(folder))
        throw SFTPError::invalidPath(target);
    if (!replace && RemotePath::localExists(target))
        throw FileSystemError(EEXIST, target, Op::Create);

    QCoro::Task<DownloadSource> looking = lookAtSource(driver, remote);
    const DownloadSource source = co_await std::move(looking);
    QCoro::Task<TransferPartial> preparing = downloadPartial(driver, remote, target, source);
    const TransferPartial partial = co_await std::move(preparing);
    const std::optional<qint64> size = source.size;
    QFuture<qint64> limiting = WorkPool::run(WorkPool::io(), [size, folder] { return RemoteDownloadLimit::of(size, folder); });
    const qint64 limit = co_await WorkPool::joining(limiting);

    // The tool is stopped once the partial passes the limit (no server can fill the disk), or
    // once it has not grown for the stall interval.
    RemoteTransferWatch watch;
    watch.size = RemoteTransferWatch::sizeOfFile(partial.path);
    watch.limit = limit;
    watch.passed = CancellationSource(token);
    watch.stalled = CancellationSource(watch.passed.token());
    watch.stallMs = stallMs(driver);
    watch.minimumRate = driver->config().minimumRate;
    if (progress)
        watch.progress = [progress, remote, size](qint64 done) { progress(RemoteTransferProgress{remote, done, size}); };
    const QString commands = QLatin1String(partial.resume ? "reget" : "get") + QStringLiteral(" -P ")
        + SFTPCommand::quotePattern(SFTPCommand::argumentPath(remote)) + QLatin1Char(' ') + SFTPCommand::quote(partial.path);
    QCoro::Task<RunOutcome> running = runWatched(driver, commands, watch.stalled.token(), watch, CancellationSource());
    const std::exception_ptr failure = (co_await std::move(running)).failure;
    const Outcome outcome{failure, watch.passed.isCancelled(), watch.stalled.isCancelled(), token.isCancelled(), size, limit};
    QFuture<qint64> placing = WorkPool::run(WorkPool::io(), [path = partial.path, record = partial.recordFile, target,
                                                             replace, outcome] {
        return settleDownload(path, record, target, replace, outcome);
    });
    const qint64 written = co_await WorkPool::joining(placing);
    if (progress)
        progress(RemoteTransferProgress{remote, written, written});
}

QCoro::Task<SFTPTransfers::TransferPartial> SFTPTransfers::uploadPartial(SFTPDriver *driver, QString source,
                                                                         QString remote, qint64 size, QString stamp)
{
    const QString folder = RemotePath::parent(remote);
    TransferPartial partial;
    partial.recordFile = SFTPPartials::recordFile(QStringLiteral("upload"), driver->account(), source, remote);
    const std::optional<SFTPPartialRecord> record = SFTPPartials::load(partial.recordFile);
    const bool ours = record && isPartialName(record->partial) && RemotePath::parent(record->partial) == folder
        && SFTPCommand::isBatchSafe(record->partial);
    if (ours && record->size == size && record->stamp == stamp) {
        QCoro::Task<std::optional<RemoteEntry>> looking = driver->stat(record->partial);
        const std::optional<RemoteEntry> sent = co_await std::move(looking);
        partial.resume = sent && sent->size > 0 && sent->size < size;
        // A local file rewritten with the same size and time would be continued onto the old
        // version's bytes: the whole partial must be the file's start as it is now.
        if (partial.resume) {
            QCoro::Task<bool> comparing = SFTPResumeCheck::samePrefix(driver, source, record->partial, sent->size);
            partial.resume = co_await std::move(comparing);
        }
    }
    if (partial.resume) {
        partial.path = record->partial;
        co_return partial;
    }
    if (record && isPartialName(record->partial) && SFTPCommand::isBatchSafe(record->partial)) {
        QCoro::Task<> removing = driver->removeRemote(record->partial);
        co_await std::move(removing);
    }
    partial.path = RemotePath::child(folder, FileOps::temporaryName());
    SFTPPartials::save(partial.recordFile, SFTPPartialRecord{partial.path, size, stamp});
    co_return partial;
}

SFTPPartialRecord SFTPTransfers::uploadedFile(const QString &source, const QString &remote)
{
    if (!SFTPCommand::isBatchSafe(source))
        throw SFTPError::invalidPath(source);
    if (!SFTPCommand::isBatchSafe(remote))
        throw SFTPError::invalidPath(remote);
    struct stat info;
    if (::stat(encoded(source).constData(), &info) != 0)
        throw FileSystemError::fromErrno(source, Op::Read);
    if (!S_ISREG(info.st_mode))
        throw FileSystemError(EISDIR, source, Op::Read);
    return SFTPPartialRecord{QString(), qint64(info.st_size),
                             QString::number(qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec)};
}

void SFTPTransfers::watchUpload(RemoteTransferWatch &watch, const SFTPDriver *driver, const QString &partial,
                                const std::optional<QString> &socket, const UploadWatched &watched)
{
    watch.stalled = CancellationSource(watched.token);
    watch.stallMs = stallMs(driver);
    watch.minimumRate = driver->config().minimumRate;
    if (socket || watch.stallMs > 0)
        watch.size = remoteSizeLook(driver, partial, socket, watched.ended);
    else
        watch.size = [] { return std::optional<qint64>(); };
    watch.lookEveryMs = socket ? 250 : std::max(1000, watch.stallMs / 4);
    watch.lookIsLogin = !socket;
    if (watched.progress) {
        const std::optional<qint64> total = watched.total;
        watch.progress = [progress = watched.progress, remote = watched.remote, total](qint64 sent) {
            progress(RemoteTransferProgress{remote, sent, total});
        };
    }
}

QCoro::Task<> SFTPTransfers::placeUpload(SFTPDriver *driver, QString partial, QString remote, bool replace)
{
    // The complete file takes the target's name; the server's own rename ("-l", the plain
    // SFTP one) refuses a name that is taken, so nothing is replaced unless asked for.
    const QString place = (replace ? QStringLiteral("rename ") : QStringLiteral("rename -l "))
        + SFTPCommand::quote(partial) + QLatin1Char(' ') + SFTPCommand::quote(SFTPCommand::argumentPath(remote));
    const double timeout = driver->config().metadataTimeout;
    std::exception_ptr failure;
    try {
        co_await driver->runSFTPBatch(place, timeout);
    } catch (const SFTPError &) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await driver->removeRemote(partial);
        std::optional<RemoteEntry> taken;
        if (!replace)
            taken = co_await driver->stat(remote);
        if (taken)
            throw FileSystemError(EEXIST, remote, Op::Copy);
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> SFTPTransfers::upload(std::shared_ptr<SFTPDriver> self, QString local, QString remote,
                                    ProgressHandler progress, CancellationToken token, bool replace)
{
    SFTPDriver *driver = self.get();
    const QString source = RemotePath::absoluteLocal(local);
    const SFTPPartialRecord wanted = uploadedFile(source, remote);
    if (!replace) {
        const std::optional<RemoteEntry> existing = co_await driver->stat(remote);
        if (existing)
            throw FileSystemError(EEXIST, remote, Op::Copy);
    }

    QCoro::Task<TransferPartial> preparing = uploadPartial(driver, source, remote, wanted.size, wanted.stamp);
    const TransferPartial prepared = co_await std::move(preparing);
    const QString partial = prepared.path;
    const QString recordFile = prepared.recordFile;
    const bool resume = prepared.resume;

    QCoro::Task<std::optional<QString>> mastering = driver->ensureControlMaster();
    const std::optional<QString> socket = co_await std::move(mastering);
    CancellationSource ended;
    RemoteTransferWatch watch;
    watchUpload(watch, driver, partial, socket, UploadWatched{token, ended.token(), progress, remote, wanted.size});
    const QString commands = QLatin1String(resume ? "reput" : "put") + QStringLiteral(" -P ")
        + SFTPCommand::quotePattern(source) + QLatin1Char(' ') + SFTPCommand::quote(partial);
    QCoro::Task<RunOutcome> running = runWatched(driver, commands, watch.stalled.token(), watch, ended);
    std::exception_ptr failure = (co_await std::move(running)).failure;
    if (failure) {
        // A cancelled upload leaves nothing; a failed one (a stalled one too) keeps its partial
        // for the next try.
        if (token.isCancelled()) {
            co_await driver->removeRemote(partial);
            SFTPPartials::forget(recordFile);
        }
        if (watch.stalled.isCancelled())
            throw RemoteStallError::upload();
        std::rethrow_exception(failure);
    }

    SFTPPartials::forget(recordFile);
    QCoro::Task<> placing = placeUpload(driver, partial, remote, replace);
    co_await std::move(placing);
    if (progress)
        progress(RemoteTransferProgress{remote, wanted.size, wanted.size});
}

} // namespace Pelk
