#include "BenchRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/ByteCountFormatter.h"
#include "Views/GetInfo/GetInfoModel.h"
#include "Views/GetInfo/GetInfoStatisticsSection.h"

#include <QElapsedTimer>
#include <QUrl>

#include <cstdio>

// pelk-bench get-info DIR: Get Info's model load and its Recalculate (one walk for size, items
// and deepest path) on DIR; the last line is "BYTES ITEMS DEPTH".
static int getInfoBench(const QStringList &arguments)
{
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: pelk-bench get-info DIR\n");
        return 2;
    }
    const QUrl url = QUrl::fromLocalFile(arguments.first());
    const qint64 idle = PelkBench::peakResidentBytes();
    QElapsedTimer timer;
    timer.start();
    Pelk::GetInfoModel model;
    Pelk::blockingWait(model.load(url));
    const qint64 loaded = timer.elapsed();
    const Pelk::SizesSummary summary = Pelk::blockingWait(Pelk::GetInfoStatisticsSection::summarize(url));
    model.setStatisticsTotalSize(Pelk::ByteCountFormatter::format(summary.totalBytes));
    std::fprintf(stderr, "load %lld ms, recalculate %lld ms, peak RSS %lld MiB (%lld MiB above the start)\n", loaded,
                 qint64(timer.elapsed()) - loaded, PelkBench::peakResidentBytes() / (1024 * 1024),
                 (PelkBench::peakResidentBytes() - idle) / (1024 * 1024));
    std::printf("%lld %lld %d\n", summary.totalBytes, summary.itemCount, summary.deepestDepth);
    return 0;
}

PELK_BENCH_WIDGETS_COMMAND(getInfo, "get-info", "DIR", getInfoBench)

#include "Views/GetInfo/GetInfoSheet.h"

#include <QApplication>

// pelk-bench get-info-sheet PATH: the Get Info sheet of PATH in a window of its own, to look at.
static int getInfoSheet(const QStringList &arguments)
{
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: pelk-bench get-info-sheet PATH\n");
        return 2;
    }
    Pelk::GetInfoSheet sheet(QUrl::fromLocalFile(arguments.first()));
    sheet.resize(700, qEnvironmentVariableIntValue("PELK_SHEET_HEIGHT") > 0 ? qEnvironmentVariableIntValue("PELK_SHEET_HEIGHT") : 860);
    sheet.show();
    return QApplication::exec();
}

PELK_BENCH_WIDGETS_COMMAND(getInfoSheet, "get-info-sheet", "PATH", getInfoSheet)
