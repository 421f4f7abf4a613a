/*
 * Polls the size of a running transfer from a pool worker and ends the tool through cancellation
 * sources. Each look passes the limit check first, then the stall window, then the throttled
 * report, so a size past the limit is never reported. The worker runs on its own copy of the
 * watch.
 */
#include "RemoteTransferWatch.h"

#include "RemoteDownloadLimit.h"

#include "Platform/WorkPool.h"

#include <QElapsedTimer>
#include <QThread>

namespace Pelk {

namespace {

constexpr int kReportEveryMs = 250;

// Sleeps `ms` in short steps, until `end` fires.
void pause(int ms, const CancellationToken &end)
{
    // A wait of 120 ms sleeps 50, 50 and 20, so a cancel is noticed within about one step.
    for (int waited = 0; waited < ms && !end.isCancelled(); waited += 50)
        QThread::msleep(std::min(50, ms - waited));
}

} // namespace

std::function<std::optional<qint64>()> RemoteTransferWatch::sizeOfFile(const QString &path)
{
    return [path] { return RemoteDownloadLimit::sizeOf(path); };
}

QFuture<void> RemoteTransferWatch::start() const
{
    return WorkPool::run(WorkPool::io(), [watch = *this]() mutable {
        std::optional<qint64> seen;
        std::optional<qint64> reported;
        QElapsedTimer clock;
        QElapsedTimer sinceReport;
        clock.start();
        RemoteProgressWindow progress(watch.stallMs, watch.minimumRate);
        progress.restart(0, 0);
        if (watch.lookIsLogin)
            pause(watch.lookEveryMs, watch.end);
        while (!watch.end.isCancelled()) {
            const std::optional<qint64> now = watch.size();
            if (now && watch.limit && *now > *watch.limit) {
                watch.passed.cancel();
                return;
            }
            // Without this, a transfer continued at 5 MB would count those bytes as growth since
            // the start.
            if (now && !seen)
                progress.restart(*now, clock.elapsed()); // what a continued transfer starts from
            // A login look without a size restarts the window at the last known size, so that time
            // does not count toward a stall.
            if (now)
                seen = now;
            else if (watch.lookIsLogin)
                progress.restart(seen.value_or(0), clock.elapsed());
            if (watch.stallMs > 0 && progress.stalled(seen.value_or(0), clock.elapsed())) {
                watch.stalled.cancel();
                return;
            }
            if (watch.progress && now && now != reported && (!reported || sinceReport.elapsed() >= kReportEveryMs)) {
                watch.progress(*now);
                reported = now;
                sinceReport.start();
            }
            pause(watch.lookEveryMs, watch.end);
        }
    });
}

} // namespace Pelk
