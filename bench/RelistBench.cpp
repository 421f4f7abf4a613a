// pelk-bench relist DIR N: shows DIR in a file list offscreen, then lists it again N times the
// way a change on disk does (through the list's controller and model), and prints the peak
// resident memory after the first listing again and after the last, and as its last line the
// growth between them in KiB.
#include "BenchRegistry.h"
#include "ShownList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

#include <malloc.h>

using namespace Pelk;

namespace {

int runRelist(const QStringList &arguments)
{
    bool ok = false;
    const int times = arguments.size() == 2 ? arguments.at(1).toInt(&ok) : 0;
    if (!ok || times < 1 || !QFileInfo(arguments.first()).isDir()) {
        std::fprintf(stderr, "usage: pelk-bench relist DIR N\n");
        return 2;
    }
    PelkBench::ShownList shown(arguments.first());
    FileListController *controller = shown.controller();
    if (!shown.waitLoaded()) {
        std::fprintf(stderr, "the folder did not finish loading\n");
        return 1;
    }
    const qint64 loaded = PelkBench::peakResidentBytes();
    // What the rows went through: a listing of an unchanged folder changes none of them.
    int rowSignals = 0;
    FileListModel *model = shown.model();
    const auto count = [&rowSignals] { ++rowSignals; };
    QObject::connect(model, &QAbstractItemModel::modelReset, model, count);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model, count);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, model, count);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, model, count);
    qint64 afterFirst = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < times; ++i) {
        // Each listing is waited for by its own end (a small folder's ends before the loop
        // would first see it running).
        const int loadsBefore = shown.loads();
        controller->relist();
        if (!shown.waitLoaded(loadsBefore)) {
            std::fprintf(stderr, "listing %d did not finish\n", i + 1);
            return 1;
        }
        if (i == 0)
            afterFirst = PelkBench::peakResidentBytes();
        if (qEnvironmentVariableIsSet("PELK_BENCH_TRIM"))
            malloc_trim(0);
        if (qEnvironmentVariableIsSet("PELK_BENCH_TRACE"))
            std::fprintf(stderr, "listing %d: now %lld KiB, peak %lld KiB\n", i + 1, PelkBench::currentResidentBytes() / 1024,
                         PelkBench::peakResidentBytes() / 1024);
    }
    const qint64 elapsed = clock.elapsed();
    const qint64 afterLast = PelkBench::peakResidentBytes();
    const qint64 growthKiB = (afterLast - afterFirst) / 1024;
    std::printf("entries: %lld (items held %lld), listings: %d, %.1f ms each, row changes: %d\n",
                qint64(model->entryCount()), qint64(model->heldItemCount()), times, double(elapsed) / times, rowSignals);
    std::printf("peak RSS after loading %lld KiB, after the first listing again %lld KiB, after the last %lld KiB\n",
                loaded / 1024, afterFirst / 1024, afterLast / 1024);
    std::printf("growth: %.2f%% of the peak after the first\n", afterFirst > 0 ? 100.0 * double(afterLast - afterFirst) / double(afterFirst) : 0.0);
    std::printf("%lld\n", growthKiB);
    std::fflush(stdout);
    return 0;
}

} // namespace

PELK_BENCH_WIDGETS_COMMAND(relist, "relist", "DIR N", runRelist)
