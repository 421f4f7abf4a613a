// pelk-bench list DIR [--hidden] [--cached]: lists DIR once through the streamed listing (chunks
// of 200) and prints the entry count as its last line. Before it: the time, the number of
// deliveries and the peak resident memory above the process's baseline, per entry. The listing
// is kept nowhere, as a one-shot listing is (one pool thread reads it); --cached lists the way a
// file list does, through the cache, which watches the folder from before the read on.
#include "BenchRegistry.h"

#include "Filesystem/FilesystemActor.h"
#include "Filesystem/FilesystemCache.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Platform/UniqueFd.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using namespace Pelk;

namespace {

struct StreamResult
{
    int deliveries = 0;
    qint64 firstMs = -1;
    QList<FileEntry> complete;
};

QCoro::Task<StreamResult> consume(ListingStream stream, const QElapsedTimer *clock)
{
    StreamResult result;
    while (auto event = co_await stream.next()) {
        if (result.deliveries++ == 0)
            result.firstMs = clock->elapsed();
        if (event->kind == ListingEvent::Kind::complete)
            result.complete = std::move(event->entries);
        else if (event->kind == ListingEvent::Kind::failed)
            std::fprintf(stderr, "%s\n", qPrintable(event->errorMessage()));
    }
    co_return result;
}

// Whether the folder at path holds any entry, read until the first one.
bool hasEntries(const QString &path)
{
    const UniqueFd folder(::open(FileNameCodec::encode(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return false;
    alignas(dirent64) char buffer[4096];
    for (ssize_t length; (length = ::getdents64(folder.get(), buffer, sizeof buffer)) > 0;) {
        for (ssize_t offset = 0; offset < length;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + offset);
            offset += entry->d_reclen;
            const char *name = entry->d_name;
            if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
                return true;
        }
    }
    return false;
}

int runList(const QStringList &arguments)
{
    QStringList positional;
    for (const QString &argument : arguments) {
        if (!argument.startsWith(QLatin1Char('-')))
            positional << argument;
    }
    if (positional.size() != 1) {
        std::fprintf(stderr, "usage: pelk-bench list DIR [--hidden] [--cached]\n");
        return 2;
    }
    ListingOptions options;
    options.showHidden = arguments.contains(QLatin1String("--hidden"));
    options.keep = arguments.contains(QLatin1String("--cached"));
    const QUrl url = PelkBench::pathUrl(positional.first());
    FilesystemCache cache;
    FilesystemActor actor(cache);

    QElapsedTimer clock;
    clock.start();
    // Warm up on an empty folder: thread pools, the collator and the MIME database belong to
    // the baseline, not to the entries. A folder without entries has no figure per entry to
    // keep them out of: its listing is the process's one.
    if (hasEntries(PelkBench::absolutePath(positional.first()))) {
        QTemporaryDir empty;
        blockingWait(consume(actor.listStreaming(QUrl::fromLocalFile(empty.path()), options), &clock));
        if (options.keep)
            blockingWait(cache.invalidateAll());
    }
    const qint64 baseline = PelkBench::currentResidentBytes();
    PelkBench::resetPeak();

    clock.restart();
    StreamResult result = blockingWait(consume(actor.listStreaming(url, options), &clock));
    const qint64 elapsed = clock.elapsed();
    const qint64 peak = PelkBench::peakResidentBytes();
    const qsizetype count = result.complete.size();
    const double perEntry = count > 0 ? double(peak - baseline) / double(count) : 0.0;

    std::printf("time: %lld ms (first delivery after %lld ms), deliveries: %d\n", qint64(elapsed),
                qint64(result.firstMs), result.deliveries);
    std::printf("baseline RSS %lld, peak %lld, now %lld\n", baseline, peak, PelkBench::currentResidentBytes());
    std::printf("peak RSS above baseline: %lld bytes, %.0f bytes per entry\n", qint64(peak - baseline), perEntry);
    std::printf("%lld\n", qint64(count));
    std::fflush(stdout);
    return result.deliveries > 0 ? 0 : 1;
}

} // namespace

PELK_BENCH_PLATFORM_COMMAND(list, "list", "DIR [--hidden]", runList)
