#include "TransferRun.h"

#include "TransferPaths.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/ItemCopier.h"
#include "Platform/Logging.h"
#include "Platform/UniqueFd.h"
#include "Platform/WorkPool.h"
#include "Platform/WriteAhead.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

namespace {

// Runs block on their own files, on the resolver and on the queue's strand; a pool of their
// own keeps them from ever starving the strand, which runs on WorkPool::io().
QThreadPool *transferWorkers()
{
    return WorkPool::dedicated(QStringLiteral("pelk.transfers.run"), 256);
}

constexpr qint64 unlimitedStepBytes = 16 << 20;

// Threads one copy of a folder uses: its files are made side by side, each thread mostly in a
// folder of its own. A few, as the queue runs several jobs at once; one under a bandwidth cap,
// which they would only wait for in turn.
int folderCopyThreads()
{
    return std::clamp(QThread::idealThreadCount() / 2, 1, 4);
}
constexpr int pausePollMs = 50;
constexpr int progressReportMs = 50;

QString displayName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return FileNameCodec::display(name.isEmpty() ? path : name);
}

TransferError notTransferable(const QString &path)
{
    return TransferError::underlying(QStringLiteral("“%1” can’t be copied or moved because it isn’t a file, a folder or a link.")
                                         .arg(displayName(path)));
}

TransferError intoItself(const QString &path)
{
    return TransferError::underlying(QStringLiteral("“%1” can’t be copied or moved into itself.").arg(displayName(path)));
}

TransferError overItsFolder(const QString &source, const QString &destination)
{
    return TransferError::underlying(QStringLiteral("“%1” can’t replace “%2”, the folder that contains it.")
                                         .arg(displayName(source), displayName(destination)));
}

TransferError noFreeName(const QString &path)
{
    return TransferError::underlying(QStringLiteral("No free name was found for “%1”.").arg(displayName(path)));
}

// Once the copy stands under the destination's name.
TransferError progressNotKept(const QString &path)
{
    return TransferError::underlying(QStringLiteral("“%1” wasn’t moved because Pelk couldn’t note its progress in its list of "
                                                    "transfers; its copy stands complete and the original stays where it was.")
                                         .arg(displayName(path)));
}

// Before the copy took its name: the unfinished copy was removed.
TransferError recordNotKept(const QString &path)
{
    return TransferError::underlying(QStringLiteral("“%1” wasn’t moved because Pelk couldn’t note its progress in its list of "
                                                    "transfers; nothing was copied and the original stays where it was.")
                                         .arg(displayName(path)));
}

// 0, or the errno of the failed exchange.
int exchange(const QString &a, const QString &b)
{
    const QByteArray first = TransferPaths::encoded(a);
    const QByteArray second = TransferPaths::encoded(b);
    return ::renameat2(AT_FDCWD, first.constData(), AT_FDCWD, second.constData(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

// Puts the item's data on disk: fsync for a file, one syncfs of its file system for a tree
// (cheaper than a sync per file, and it covers every file and folder in it).
void makeDurable(const QString &path)
{
    const QByteArray encoded = TransferPaths::encoded(path);
    UniqueFd fd(::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid()) {
        if (errno == ELOOP) // a link: nothing of its own to sync but its folder entry
            return;
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::Write);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::Write);
    const int result = S_ISDIR(st.st_mode) ? ::syncfs(fd.get()) : ::fsync(fd.get());
    if (result != 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::Write);
}

// Puts the folder's entries (a rename into it) on disk; a folder that can't be synced is no
// reason to fail, as its file system then offers nothing better.
void syncFolderOf(const QString &path)
{
    UniqueFd folder(::open(TransferPaths::encoded(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isValid())
        ::fsync(folder.get());
}

} // namespace

TransferRun::TransferRun(std::shared_ptr<TransferQueue::Core> core, int index, TransferJob job,
                         std::shared_ptr<JobControl> control)
    : m_core(std::move(core))
    , m_index(index)
    , m_job(std::move(job))
    , m_control(std::move(control))
    , m_removal(m_core->movesFolder, m_job.id)
{
}

void TransferRun::start(std::shared_ptr<TransferQueue::Core> core, int index, TransferJob job,
                        std::shared_ptr<JobControl> control)
{
    auto run = std::make_shared<TransferRun>(std::move(core), index, std::move(job), std::move(control));
    WorkPool::run(transferWorkers(), [run] { run->execute(); });
}

void TransferRun::execute()
{
    Outcome outcome;
    try {
        outcome = perform();
    } catch (const std::exception &error) {
        qCWarning(lcTransfers) << "a transfer failed unexpectedly:" << error.what();
        outcome.status = TransferStatus::failed(TransferError::underlying(QStringLiteral("The transfer failed.")));
    } catch (...) {
        qCWarning(lcTransfers) << "a transfer failed unexpectedly:" << droppedFailure();
        outcome.status = TransferStatus::failed(TransferError::underlying(QStringLiteral("The transfer failed.")));
    }
    auto core = m_core;
    const int index = m_index;
    const QUuid id = m_job.id;
    core->strand.post([core, index, id, outcome] {
        TransferJob &job = core->jobs[index];
        if (outcome.status) {
            job.status = *outcome.status;
            job.error = outcome.status->error();
        }
        if (outcome.bytesTransferred)
            job.bytesTransferred = *outcome.bytesTransferred;
        core->runEnded(index, id);
    });
}

void TransferRun::updateJob(std::function<void(TransferJob &)> change)
{
    auto core = m_core;
    const int index = m_index;
    core->strand.post([core, index, change = std::move(change)] {
        change(core->jobs[index]);
        core->publish(true);
    });
}

TransferRun::Outcome TransferRun::perform()
{
    if (cancelled())
        return {};
    QString source;
    QString destination;
    try {
        source = FileOps::localPath(m_job.source);
        destination = FileOps::localPath(m_job.destination);
    } catch (const PelkError &error) {
        return {TransferStatus::failed(TransferError::underlying(error.message())), std::nullopt};
    }
    if (m_job.kind == TransferKind::move && m_job.phase == TransferPhase::removingSource)
        return m_removal.finishRemoval(source, destination, m_job.bytesTotal.value_or(0));
    // Ended between its commit and the note of its phase: the copy stands whole, and only the
    // removal is left, as after the note.
    if (m_job.kind == TransferKind::move && m_removal.ownCopyStands(destination)) {
        if (!notePhase(TransferPhase::removingSource))
            return {TransferStatus::failed(progressNotKept(source)), std::nullopt};
        return m_removal.finishRemoval(source, destination, m_job.bytesTotal.value_or(0));
    }
    // A link is copied as a link, with its target text, whether that target exists or not.
    const auto sourceStat = TransferPaths::itemStat(source);
    if (!sourceStat)
        return {TransferStatus::failed(TransferError::sourceMissing()), std::nullopt};
    // Reading a FIFO or a device would block the queue or never end.
    if (!S_ISREG(sourceStat->st_mode) && !S_ISDIR(sourceStat->st_mode) && !S_ISLNK(sourceStat->st_mode))
        return {TransferStatus::failed(notTransferable(source)), std::nullopt};
    // An item copied onto its own path is a conflict like any other; only a free name makes
    // the copy, and nothing ever replaces (removes) its own source. Moving it there is nothing.
    const auto overlap = TransferPaths::overlap(source, destination);
    if (overlap == TransferPaths::Overlap::samePath && m_job.kind == TransferKind::move)
        return {TransferStatus::skipped(), std::nullopt};
    if (overlap == TransferPaths::Overlap::destinationInSource)
        return {TransferStatus::failed(intoItself(source)), std::nullopt};
    if (overlap == TransferPaths::Overlap::sourceInDestination)
        return {TransferStatus::failed(overItsFolder(source, destination)), std::nullopt};

    bool replace = false;
    if (TransferPaths::itemStat(destination)) {
        if (auto ended = settleConflict(destination, overlap == TransferPaths::Overlap::samePath, replace))
            return *ended;
    }
    return transfer(source, destination, replace);
}

std::optional<TransferRun::Outcome> TransferRun::settleConflict(QString &destination, bool samePath, bool &replace)
{
    const auto policy = choosePolicy();
    if (!policy || cancelled())
        return Outcome{};
    switch (*policy) {
    case ConflictPolicy::skip:
    case ConflictPolicy::askEachTime:
    case ConflictPolicy::alwaysCurrentChoice:
        return Outcome{TransferStatus::skipped(), std::nullopt};
    case ConflictPolicy::replace:
        if (samePath)
            return Outcome{TransferStatus::skipped(), std::nullopt};
        // An interrupted move read from an older file may have committed its copy here and
        // removed part of its source since: what is left of the source never replaces it.
        if (m_job.kind == TransferKind::move && m_job.phase == TransferPhase::unknown)
            return Outcome{TransferStatus::skipped(), std::nullopt};
        replace = true;
        return std::nullopt;
    case ConflictPolicy::keepBoth:
        break;
    }
    const auto free = TransferPaths::freeName(destination, TransferQueue::freeNameLimit);
    if (!free)
        return Outcome{TransferStatus::failed(noFreeName(destination)), std::nullopt};
    destination = *free;
    m_job.destination = FileNameCodec::fileUrl(destination);
    const QUrl url = m_job.destination;
    updateJob([url](TransferJob &job) {
        job.destination = url;
        job.bytesTransferred = 0;
        job.error.reset();
    });
    return std::nullopt;
}

TransferRun::Outcome TransferRun::transfer(const QString &source, const QString &destination, bool replace)
{
    TransferPaths::makeFolders(QFileInfo(destination).path());
    qint64 total = 0;
    try {
        total = TransferPaths::measure(source).bytes;
    } catch (const PelkError &error) {
        // The copy meets the same part and says why; meanwhile the row shows no total.
        qCInfo(lcTransfers) << "the size of a transfer is unknown:" << error.message();
    }
    updateJob([total](TransferJob &job) { job.bytesTotal = total; });

    try {
        if (m_job.kind == TransferKind::move)
            return moveItem(source, destination, total, replace);
        copyItem(source, destination, total, replace);
        return {TransferStatus::completed(), std::nullopt};
    } catch (const CancelledError &) {
        return {TransferStatus::failed(TransferError::cancelled()), std::nullopt};
    } catch (const SourceChangedError &) {
        // The copy matches neither what the source was nor what it is; it was removed.
        return {TransferStatus::failed(cancelled() ? TransferError::cancelled() : TransferError::verificationFailed()),
                std::nullopt};
    } catch (const TransferError &error) {
        return {TransferStatus::failed(cancelled() ? TransferError::cancelled() : error), std::nullopt};
    } catch (const FileSystemError &error) {
        const QString message = shownAsFinal(error, source).message();
        return {TransferStatus::failed(cancelled() ? TransferError::cancelled() : TransferError::underlying(message)),
                std::nullopt};
    } catch (const PelkError &error) {
        return {TransferStatus::failed(cancelled() ? TransferError::cancelled() : TransferError::underlying(error.message())),
                std::nullopt};
    } catch (const std::exception &error) {
        return {TransferStatus::failed(TransferError::underlying(QString::fromLocal8Bit(error.what()))), std::nullopt};
    }
}

std::optional<ConflictPolicy> TransferRun::choosePolicy()
{
    auto core = m_core;
    const int index = m_index;
    const auto request = core->strand.run([core, index] { return core->decidePolicy(index); }).result();
    if (request.policy)
        return request.policy;

    ConflictPolicy answer = ConflictPolicy::skip;
    try {
        QFuture<ConflictPolicy> pending = request.resolver(m_job);
        while (!pending.isFinished()) {
            if (cancelled())
                return std::nullopt;
            QThread::msleep(10);
        }
        if (pending.resultCount() > 0)
            answer = pending.result();
    } catch (const std::exception &error) {
        qCWarning(lcTransfers) << "a conflict's resolver failed, the existing item stays:" << error.what();
        answer = ConflictPolicy::skip;
    } catch (...) {
        // A resolver that fails decides nothing: the existing item stays.
        qCWarning(lcTransfers) << "a conflict's resolver failed, the existing item stays:" << droppedFailure();
        answer = ConflictPolicy::skip;
    }
    const bool always = request.alwaysCurrentChoice;
    return core->strand.run([core, answer, always] { return core->takeResolverAnswer(answer, always); }).result();
}

void TransferRun::copyItem(const QString &source, const QString &destination, qint64 total, bool replace)
{
    // Items up to the threshold are copied in one go when nothing limits the rate; the
    // progress then jumps from nothing to the total.
    const bool withProgress = total > TransferQueue::chunkThreshold || m_core->limiter->limit() > 0;
    PartialJournal::Item partial(m_core->journal, FileOps::temporarySiblingPath(destination));
    buildsUnder(partial, destination);
    copyInSteps(source, partial.path(), withProgress);
    commit(partial, destination, replace);
    if (!withProgress) {
        updateJob([total](TransferJob &job) { job.bytesTransferred = total; });
    } else {
        const qint64 copied = m_copied;
        updateJob([copied](TransferJob &job) { job.bytesTransferred = copied; });
    }
}

TransferRun::Outcome TransferRun::moveItem(const QString &source, const QString &destination, qint64 total, bool replace)
{
    if (TransferQueue::sameVolume(FileNameCodec::fileUrl(source), FileNameCodec::fileUrl(destination))
        && renameWithinVolume(source, destination, replace)) {
        updateJob([total](TransferJob &job) { job.bytesTransferred = total; });
        return MoveRemoval::movedExcept(source, destination, {}, std::nullopt);
    }
    // Across volumes: a complete, checked copy lands under the final name, and is on disk,
    // before the source goes. Once the source's removal has begun the copy stays, whatever
    // happens. What the copy read is kept on disk before the copy takes its name, so that a
    // run taken up later knows its copy and removes no more than this one would.
    CopiedItems copied;
    auto forgetRecord = qScopeGuard([this] { m_removal.forgetRecord(); });
    commitMoveCopy(source, destination, replace, copied);
    const qint64 copiedBytes = m_copied;
    updateJob([copiedBytes](TransferJob &job) { job.bytesTransferred = copiedBytes; });
    // From here on a run cut short only finishes the removal: noted on disk first, as a run
    // started again from the beginning would put what is left of the source over the copy.
    if (!notePhase(TransferPhase::removingSource))
        throw progressNotKept(source);
    return m_removal.removeSource(source, destination, copied, std::nullopt);
}

void TransferRun::commitMoveCopy(const QString &source, const QString &destination, bool replace, CopiedItems &copied)
{
    PartialJournal::Item partial(m_core->journal, FileOps::temporarySiblingPath(destination));
    buildsUnder(partial, destination);
    {
        const WriteAhead writing(QFileInfo(destination).path()); // for makeDurable below
        copyInSteps(source, partial.path(), true, &copied);
    }
    // The copy holds what was read, no less and no more.
    const CopiedItems::Item *top = copied.find({});
    const qint64 below = top && S_ISDIR(top->identity.type) ? copied.count() - 1 : copied.count();
    const auto written = TransferPaths::measure(partial.path());
    if (!top || written.bytes != copied.fileBytes() || written.items != below)
        throw TransferError::verificationFailed();
    m_control->cancel.token().throwIfCancelled();
    makeDurable(partial.path());
    if (m_removal.keepsRecords()) {
        const auto copy = TransferPaths::itemStat(partial.path());
        if (!copy)
            throw TransferError::verificationFailed();
        try {
            m_removal.keepRecord(copied, *copy);
        } catch (const PelkError &error) {
            // The partial goes with this failure: no copy stands anywhere.
            qCWarning(lcTransfers) << "a move's record couldn't be kept:" << error.message();
            throw recordNotKept(source);
        }
    }
    commit(partial, destination, replace, true);
}

bool TransferRun::notePhase(TransferPhase phase)
{
    m_job.phase = phase;
    auto core = m_core;
    const int index = m_index;
    return core->strand.run([core, index, phase] { return core->keepPhase(index, phase); }).result();
}

bool TransferRun::renameWithinVolume(const QString &source, const QString &destination, bool replace)
{
    if (!replace || !TransferPaths::itemStat(destination)) {
        try {
            FileOps::renameNoReplace(source, destination);
        } catch (const FileSystemError &error) {
            if (error.code() == EXDEV) // a bind mount of the same file system
                return false;
            throw;
        }
        return true;
    }
    // The old item steps aside under a hidden name, and comes back if the move fails or the
    // process dies before it is done.
    PartialJournal::Item aside(m_core->journal, FileOps::temporarySiblingPath(destination), destination);
    FileOps::renameNoReplace(destination, aside.path());
    try {
        FileOps::renameNoReplace(source, destination);
    } catch (const FileSystemError &error) {
        aside.settle();
        if (error.code() == EXDEV)
            return false;
        throw;
    }
    aside.settle();
    return true;
}

void TransferRun::commit(PartialJournal::Item &partial, const QString &destination, bool replace, bool durable)
{
    if (replace && TransferPaths::itemStat(destination)) {
        // The old item goes for good below: the new one must be on disk first, or a power cut
        // could leave neither.
        if (!durable)
            makeDurable(partial.path());
        // Swap the complete new item with the old one in one step, then remove the old one,
        // which now sits under the hidden name.
        const int code = exchange(partial.path(), destination);
        if (code == 0) {
            syncFolderOf(destination);
            partial.settle();
            return;
        }
        if (code != ENOENT) {
            if (code != EINVAL && code != ENOSYS && code != EOPNOTSUPP)
                throw FileSystemError(code, destination, FileSystemError::Operation::Move);
            // No atomic exchange here: set the old item aside, journaled, then move in.
            PartialJournal::Item aside(m_core->journal, FileOps::temporarySiblingPath(destination), destination);
            FileOps::renameNoReplace(destination, aside.path());
            FileOps::renameNoReplace(partial.path(), destination);
            partial.release();
            syncFolderOf(destination);
            aside.settle();
            return;
        }
    }
    FileOps::renameNoReplace(partial.path(), destination);
    partial.release();
    // A move removes its source next: the new name must be on disk as well as the data.
    if (durable)
        syncFolderOf(destination);
}

void TransferRun::copyInSteps(const QString &source, const QString &destination, bool withProgress, CopiedItems *copied)
{
    const CancellationToken token = m_control->cancel.token();
    const bool capped = m_core->limiter->limit() > 0;
    const int threads = folderCopyThreads();
    if (!withProgress) {
        ItemCopier copier(token, unlimitedStepBytes);
        copier.setThreads(threads);
        copier.setRecord(copied);
        copier.copy(source, destination);
        return;
    }
    ItemCopier copier(token, capped ? TransferQueue::chunkSize : unlimitedStepBytes, [this](qint64 bytes) { afterStep(bytes); });
    copier.setThreads(capped ? 1 : threads);
    copier.setRecord(copied);
    copier.copy(source, destination);
    // Holes are never written (nor paid for under a cap): they count as copied once the copy
    // stands, so that a sparse file's job reads as whole.
    if (const qint64 holes = copier.holeBytes(); holes > 0) {
        m_copied += holes;
        reportProgress();
    }
}

void TransferRun::buildsUnder(const PartialJournal::Item &partial, const QString &destination)
{
    m_partialPath = partial.path();
    m_finalPath = destination;
}

FileSystemError TransferRun::shownAsFinal(const FileSystemError &error, const QString &source) const
{
    const QString &path = error.path();
    if (m_partialPath.isEmpty() || !path.startsWith(m_partialPath)
        || (path.size() > m_partialPath.size() && path.at(m_partialPath.size()) != QLatin1Char('/')))
        return error.shownBelow(source);
    return FileSystemError(error.code(), m_finalPath + path.mid(m_partialPath.size()), error.operation()).shownBelow(m_finalPath);
}

void TransferRun::reportProgress()
{
    m_control->progress.store(m_copied);
    m_sinceReport.start();
    if (m_control->progressPending.exchange(true))
        return;
    auto core = m_core;
    auto control = m_control;
    const int index = m_index;
    core->strand.post([core, control, index] {
        control->progressPending = false;
        core->jobs[index].bytesTransferred = control->progress.load();
        core->publish(false);
    });
}

void TransferRun::afterStep(qint64 bytes)
{
    m_copied += bytes;
    // Publications come at most every 0.1 s; reporting more often (once per small file of a
    // tree) would only wake the strand for nothing.
    if (!m_sinceReport.isValid() || m_sinceReport.elapsed() >= progressReportMs)
        reportProgress();
    m_core->limiter->consume(bytes, m_control->cancel.token());
    // A pause that came while the cap held this step stops the copy before its next write,
    // with the progress the queue shows brought up to date first.
    if (m_control->paused.load() && m_control->progress.load() != m_copied)
        reportProgress();
    waitWhilePaused();
}

void TransferRun::waitWhilePaused()
{
    while (m_control->paused.load()) {
        m_control->cancel.token().throwIfCancelled();
        QThread::msleep(pausePollMs);
    }
    m_control->cancel.token().throwIfCancelled();
}

} // namespace Pelk
