#include "DropHandler.h"

#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Transfers/DropRule.h"
#include "Transfers/TransferQueue.h"

#include <QCoro/QCoroFuture>

#include <memory>

namespace Pelk::DropHandler {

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
    if (jobs.isEmpty() || queueAlive.expired())
        co_return;
    QFuture<QList<QUuid>> handedOver = target.enqueueAll(std::move(jobs));
    co_await WorkPool::joining(handedOver);
}

} // namespace Pelk::DropHandler
