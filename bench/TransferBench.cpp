// pelk-bench copy SRC DESTDIR [LIMIT]: copies SRC into DESTDIR through a transfer queue (one
// job, policy replace), the way a paste does, under a bandwidth cap of LIMIT bytes a second
// when given (then also the rate reached), and prints the bytes copied as its last line. Its
// partial output is noted in the application's journal, as the application notes its own: a
// copy killed half-way is cleaned up by the next run or the application's next start.
// pelk-bench move SRC DESTDIR [LIMIT]: the same for a move (across volumes: a copy, then the
// removal of what it read).
// pelk-bench sync-plan LEFT RIGHT: plans a one-way sync of LEFT into RIGHT and prints
// "COPIES DELETES CONFLICTS" as its last line.
// Before the result each prints the time it took.
#include "BenchRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Paths.h"
#include "Transfers/FolderSync.h"
#include "Transfers/TransferQueue.h"

#include <QElapsedTimer>

#include <cstdio>

using namespace Pelk;

namespace {

QCoro::Task<TransferJob> untilFinished(AsyncStream<QList<TransferJob>> stream, QUuid id)
{
    TransferJob last;
    while (auto jobs = co_await stream.next()) {
        for (const TransferJob &job : *jobs) {
            if (job.id == id)
                last = job;
        }
        if (last.id == id && last.status.isFinal())
            break;
    }
    co_return last;
}

int runTransfer(TransferKind kind, const QStringList &arguments)
{
    if (arguments.size() != 2 && arguments.size() != 3) {
        std::fprintf(stderr, "usage: pelk-bench %s SRC DESTDIR [LIMIT]\n", kind == TransferKind::move ? "move" : "copy");
        return 2;
    }
    const qint64 limit = arguments.size() == 3 ? arguments[2].toLongLong() : 0;
    const QString source = PelkBench::absolutePath(arguments[0]);
    const QString destination = PelkBench::absolutePath(arguments[1]) + QLatin1Char('/')
        + FileNameCodec::fileName(FileNameCodec::fileUrl(source));
    TransferQueue queue(TransferQueue::Journal{TransferQueue::journalFolder(Paths::dataFile(QStringLiteral("transfer_queue.json")))});
    if (limit > 0)
        blockingWait(queue.setBandwidthLimit(limit));
    const TransferJob job = TransferJob::make(kind, FileNameCodec::fileUrl(source), FileNameCodec::fileUrl(destination),
                                              ConflictPolicy::replace);
    QElapsedTimer clock;
    clock.start();
    auto stream = queue.observe();
    blockingWait(queue.enqueue(job));
    const TransferJob done = blockingWait(untilFinished(std::move(stream), job.id));
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("time %.3f s\n", seconds);
    if (limit > 0 && seconds > 0)
        std::printf("rate %.0f B/s (cap %lld B/s)\n", double(done.bytesTransferred) / seconds, static_cast<long long>(limit));
    if (done.status.kind() != TransferStatus::Kind::completed) {
        std::fprintf(stderr, "%s\n", qPrintable(done.status.description()));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(done.bytesTransferred));
    return 0;
}

int runCopy(const QStringList &arguments)
{
    return runTransfer(TransferKind::copy, arguments);
}

int runMove(const QStringList &arguments)
{
    return runTransfer(TransferKind::move, arguments);
}

int runSyncPlan(const QStringList &arguments)
{
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: pelk-bench sync-plan LEFT RIGHT\n");
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    try {
        const SyncPlan plan = blockingWait(FolderSync::plan(SyncDirection::oneWay(
            PelkBench::pathUrl(arguments[0]), PelkBench::pathUrl(arguments[1]))));
        std::printf("time %.3f s\n", double(clock.nsecsElapsed()) / 1e9);
        std::printf("%lld %lld %lld\n", static_cast<long long>(plan.toCopyLeftToRight.size()),
                    static_cast<long long>(plan.toDeleteRight.size()), static_cast<long long>(plan.conflicts.size()));
    } catch (const PelkError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}

} // namespace

PELK_BENCH_COMMAND(copy, "copy", "SRC DESTDIR [LIMIT]", runCopy)
PELK_BENCH_COMMAND(move, "move", "SRC DESTDIR [LIMIT]", runMove)
PELK_BENCH_COMMAND(syncPlan, "sync-plan", "LEFT RIGHT", runSyncPlan)
