/*
 * Sorts out what a folder can take from a drop and turns dropped items into transfer jobs.
 * screen() answers synchronously, with the local items and a reason for the rest; handle() is a
 * coroutine that plans the jobs on the I/O pool and passes them to the queue in one call. handle()
 * does not call screen() itself.
 */
#include "DropHandler.h"

#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Transfers/DropRule.h"
#include "Transfers/TransferQueue.h"
#include "Views/FileList/FolderRowDrop.h"

#include <QCoro/QCoroFuture>
#include <QObject>

#include <memory>

namespace Pelk::DropHandler {

QString remoteFolderMessage()
{
    return QObject::tr("Items can’t be dropped into a remote folder, because the transfer queue copies into local "
                       "folders only.");
}

QString remoteItemsMessage()
{
    return QObject::tr("Items of a remote connection can’t be dropped into a folder, because the transfer queue "
                       "copies local items only.");
}

QString Screening::message() const
{
    switch (refusal) {
    case Refusal::none: break;
    case Refusal::remoteFolder: return remoteFolderMessage();
    case Refusal::remoteItems: return remoteItemsMessage();
    case Refusal::alreadyHere: return FolderRowDrop::alreadyHereMessage;
    }
    return {};
}

Screening screen(const QList<QUrl> &dropped, const QUrl &destinationFolder)
{
    using Refusal = Screening::Refusal;
    // An empty drop is no refusal, so its message is empty too.
    if (dropped.isEmpty())
        return {};
    if (!DropRule::localPath(destinationFolder))
        return {{}, Refusal::remoteFolder};
    QList<QUrl> local;
    for (const QUrl &url : dropped) {
        if (DropRule::localPath(url))
            local << url;
    }
    // A mixed drop is taken in part: of three items with one remote, two are taken and the refusal
    // is still remoteItems.
    const Refusal leftBehind = local.size() < dropped.size() ? Refusal::remoteItems : Refusal::none;
    if (local.isEmpty())
        return {{}, Refusal::remoteItems};
    // If remote items were dropped as well, they are the reason given, since alreadyHere would not
    // account for them.
    if (FolderRowDrop::outcome(local, destinationFolder) == FolderRowDrop::Outcome::alreadyHere)
        return {{}, leftBehind == Refusal::none ? Refusal::alreadyHere : leftBehind};
    return {local, leftBehind};
}

// The list and the URL are taken by value because the coroutine outlives the caller's expression
// once it suspends.
QCoro::Task<> handle(QList<QUrl> dropped, QUrl destinationFolder, bool holdingOption, bool holdingCommand,
                     TransferQueue *queue)
{
    if (dropped.isEmpty())
        co_return;
    TransferQueue &target = queue ? *queue : TransferQueue::shared();
    // The queue may end while the rule runs (the application quits right after the drop).
    const std::weak_ptr<const void> queueAlive = target.lifetime();
    // Volumes and links are looked up on the disk, so the rule runs on the I/O pool.
    QFuture<QList<TransferJob>> planned = WorkPool::run(WorkPool::io(), [dropped, destinationFolder, holdingOption,
                                                                         holdingCommand] {
        return DropRule::dropJobs(dropped, destinationFolder, holdingOption, holdingCommand);
    });
    QList<TransferJob> jobs = co_await WorkPool::joining(planned);
    // The expiry check has to come before target is used again, as the reference may dangle after
    // the wait.
    if (jobs.isEmpty() || queueAlive.expired())
        co_return;
    QFuture<QList<QUuid>> handedOver = target.enqueueAll(std::move(jobs));
    co_await WorkPool::joining(handedOver);
}

} // namespace Pelk::DropHandler
