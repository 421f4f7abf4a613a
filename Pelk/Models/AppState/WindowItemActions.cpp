#include "WindowItemActions.h"

#include "AppState.h"
#include "LocalURL.h"
#include "PaneState.h"
#include "TabState.h"
#include "Models/FileActions/FilePasteboard.h"
#include "Models/TrashLog/TrashLog.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/Trash.h"
#include "Platform/WorkPool.h"
#include "Transfers/DropRule.h"
#include "Transfers/TransferQueue.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace Pelk {

namespace {

template<typename Urls>
QList<QString> localPaths(const Urls &urls)
{
    QList<QString> paths;
    for (const QUrl &url : urls) {
        if (const std::optional<QString> path = LocalURL::cleanPath(url))
            paths << *path;
    }
    return paths;
}

bool somethingAt(const QString &path)
{
    struct stat st {};
    return ::lstat(FileNameCodec::encode(path).constData(), &st) == 0;
}

QString messageOf(const std::exception &error)
{
    if (const auto *failure = dynamic_cast<const PelkError *>(&error))
        return failure->message();
    return QString::fromLocal8Bit(error.what());
}

// What a window action did to several items: what it made, and the failures' sentences.
template<typename T>
struct ItemsOutcome
{
    QList<T> done;
    QStringList failures;
};

ItemsOutcome<TrashedItem> trashAll(const QList<QString> &paths)
{
    ItemsOutcome<TrashedItem> outcome;
    for (const QString &path : paths) {
        try {
            outcome.done << Trash::moveToTrash(path);
        } catch (const std::exception &error) {
            // This item stays where it is and is not logged; the others go on.
            outcome.failures << messageOf(error);
        }
    }
    return outcome;
}

std::optional<QString> emptyAllTrash()
{
    try {
        Trash::emptyAll();
    } catch (const std::exception &error) {
        // Whatever could not be deleted stays in the Trash.
        return messageOf(error);
    }
    return std::nullopt;
}

ItemsOutcome<QUrl> duplicateAll(const QList<QString> &paths)
{
    ItemsOutcome<QUrl> outcome;
    for (const QString &path : paths) {
        // The free name is looked for again when another process takes it first.
        for (int attempt = 0;; ++attempt) {
            const QUrl target = WindowItemActions::uniqueDuplicateURL(LocalURL::fromPath(path));
            try {
                FileOps::copyNoReplace(path, FileNameCodec::localPath(target));
                outcome.done << target;
                break;
            } catch (const FileSystemError &error) {
                if (error.code() != EEXIST || attempt == 20) {
                    outcome.failures << error.message();
                    break;
                }
            } catch (const std::exception &error) {
                outcome.failures << messageOf(error);
                break;
            }
        }
    }
    return outcome;
}

} // namespace

WindowItemActions::WindowItemActions(AppState &window, TrashLog &trashLog) : m_window(window), m_trashLog(&trashLog) {}

QCoro::Task<> WindowItemActions::moveSelectionToTrash()
{
    const QList<QUrl> urls(m_window.selectedURLs().cbegin(), m_window.selectedURLs().cend());
    if (localPaths(urls).isEmpty())
        co_return;
    QPointer<AppState> self(&m_window);
    QCoro::Task<> trashing = moveToTrash(urls);
    co_await std::move(trashing);
    if (self)
        self->setSelectedURLs({});
}

QCoro::Task<> WindowItemActions::moveToTrash(QList<QUrl> urls)
{
    const QList<QString> paths = localPaths(urls);
    if (paths.isEmpty())
        co_return;
    QPointer<AppState> self(&m_window);
    // Held before the wait: what the Trash took is recorded even when the window went meanwhile.
    const QPointer<TrashLog> log = m_trashLog;
    QFuture<ItemsOutcome<TrashedItem>> trashing = WorkPool::run(WorkPool::io(), [paths] { return trashAll(paths); });
    const ItemsOutcome<TrashedItem> outcome = co_await WorkPool::joining(trashing);
    // Only what the Trash took: a record of an item that never moved would offer a recovery
    // that cannot work.
    if (log)
        log->recordTrashed(outcome.done);
    if (self && !outcome.failures.isEmpty())
        Q_EMIT self->actionFailed(AppState::failureMessage(outcome.failures));
}

QCoro::Task<> WindowItemActions::emptyTrash()
{
    QPointer<AppState> self(&m_window);
    QFuture<int> counting = WorkPool::run(WorkPool::io(), [] { return Trash::itemCount(); });
    const int count = co_await WorkPool::joining(counting);
    if (!self || count == 0)
        co_return;
    m_emptyTrashPending = true; // this lives as long as self
    Q_EMIT self->emptyTrashConfirmationNeeded(count);
}

QCoro::Task<> WindowItemActions::confirmEmptyTrash()
{
    if (!m_emptyTrashPending)
        co_return;
    m_emptyTrashPending = false;
    QPointer<AppState> self(&m_window);
    QFuture<std::optional<QString>> emptying = WorkPool::run(WorkPool::io(), emptyAllTrash);
    const std::optional<QString> failure = co_await WorkPool::joining(emptying);
    if (!self)
        co_return;
    if (failure)
        Q_EMIT self->actionFailed(*failure);
    Q_EMIT self->trashEmptied();
}

QString WindowItemActions::emptyTrashPrompt(int itemCount)
{
    const QString items = itemCount == 1 ? QStringLiteral("the item") : QStringLiteral("the %1 items").arg(itemCount);
    return QStringLiteral("Are you sure you want to permanently delete %1 in the Trash? This cannot be undone.").arg(items);
}

QCoro::Task<QList<QUrl>> WindowItemActions::duplicateSelectionInPlace()
{
    const QList<QUrl> urls(m_window.selectedURLs().cbegin(), m_window.selectedURLs().cend());
    QCoro::Task<QList<QUrl>> copying = duplicateInPlace(urls);
    co_return co_await std::move(copying);
}

QCoro::Task<QList<QUrl>> WindowItemActions::duplicateInPlace(QList<QUrl> urls)
{
    const QList<QString> paths = localPaths(urls);
    if (paths.isEmpty())
        co_return QList<QUrl>();
    QPointer<AppState> self(&m_window);
    QFuture<ItemsOutcome<QUrl>> copying = WorkPool::run(WorkPool::io(), [paths] { return duplicateAll(paths); });
    const ItemsOutcome<QUrl> outcome = co_await WorkPool::joining(copying);
    if (self && !outcome.failures.isEmpty())
        Q_EMIT self->actionFailed(AppState::failureMessage(outcome.failures));
    if (self && !outcome.done.isEmpty())
        Q_EMIT self->itemsMade(outcome.done);
    co_return outcome.done;
}

QUrl WindowItemActions::uniqueDuplicateURL(const QUrl &url)
{
    const QString path = LocalURL::cleanPath(url).value_or(QString());
    const QFileInfo info(path); // names only: nothing is read from the disk here
    const QString folder = info.absolutePath();
    const QString last = info.fileName();
    // A leading dot starts a hidden name, not an extension; a trailing dot has none after it.
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > 0 && dot < last.size() - 1;
    const QString base = hasExtension ? last.left(dot) : last;
    const QString ext = hasExtension ? last.mid(dot + 1) : QString();
    const auto candidate = [&](const QString &name) {
        return LocalURL::fromPath(folder + QLatin1Char('/') + (ext.isEmpty() ? name : name + QLatin1Char('.') + ext));
    };
    QUrl result = candidate(base + QStringLiteral(" copy"));
    for (qint64 n = 2; somethingAt(FileNameCodec::localPath(result)); ++n)
        result = candidate(base + QStringLiteral(" copy ") + QString::number(n));
    return result;
}

QList<TransferJob> WindowItemActions::transferJobs(const QList<QUrl> &urls, const QUrl &destinationFolder, TransferKind kind)
{
    // The same choice of items as a drop makes; only the kind is fixed here.
    return DropRule::jobsOfKind(urls, destinationFolder, kind);
}

QCoro::Task<bool> WindowItemActions::transferToOtherPane(QList<QUrl> urls, TransferKind kind)
{
    PaneState *other = m_window.otherPane();
    if (!other)
        co_return false;
    const QUrl destination = other->activeTab()->url();
    // The queue copies local items into local folders only: what it can't take is said as a
    // paste says it, never dropped without a word.
    if (!LocalURL::cleanPath(destination)) {
        Q_EMIT m_window.actionFailed(FilePasteboard::remoteFolderMessage());
        co_return false;
    }
    const bool remoteItems = std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return !LocalURL::cleanPath(url); });
    QPointer<AppState> self(&m_window);
    QFuture<QList<TransferJob>> planning = WorkPool::run(WorkPool::io(), [urls, destination, kind] {
        return transferJobs(urls, destination, kind);
    });
    QList<TransferJob> jobs = co_await WorkPool::joining(planning);
    if (!self)
        co_return false;
    if (remoteItems)
        Q_EMIT self->actionFailed(FilePasteboard::remoteItemsMessage());
    if (jobs.isEmpty())
        co_return false;
    enqueueTransfers(std::move(jobs)); // this lives as long as self
    co_return true;
}

// The one place where the window hands jobs to the transfer queue; the queue reports progress
// and errors itself.
void WindowItemActions::enqueueTransfers(QList<TransferJob> jobs)
{
    TransferQueue::shared().enqueueAll(std::move(jobs));
}

} // namespace Pelk
