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

#include "Platform/PelkError.h"
#include "Views/GetInfo/GetInfoActions.h"
#include "Views/GetInfo/GetInfoActionsSection.h"

// pelk-bench get-info-compare LEFT RIGHT: "Compare with…" of the actions section on two files of
// any size, as the sheet runs it; prints the time and the peak memory above the idle section and,
// last, the badge's text (exit 0 for a success badge).
static int getInfoCompare(const QStringList &arguments)
{
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: pelk-bench get-info-compare LEFT RIGHT\n");
        return 2;
    }
    Pelk::GetInfoModel model;
    std::optional<Pelk::FeedbackKind> badge;
    Pelk::GetInfoActionsSection section(QUrl::fromLocalFile(arguments.at(0)), &model,
                                        [&badge](const Pelk::FeedbackKind &kind) { badge = kind; });
    const qint64 idle = PelkBench::currentResidentBytes();
    PelkBench::resetPeak();
    QElapsedTimer timer;
    timer.start();
    Pelk::blockingWait(section.compareAgainst(QUrl::fromLocalFile(arguments.at(1))));
    std::fprintf(stderr, "compare %lld ms, peak %.1f MiB above idle\n", qint64(timer.elapsed()),
                 double(PelkBench::peakResidentBytes() - idle) / 1048576.0);
    if (!badge)
        return 1;
    std::printf("%s\n", qPrintable(badge->message));
    return badge->kind == Pelk::FeedbackKind::Kind::success ? 0 : 1;
}

PELK_BENCH_WIDGETS_COMMAND(getInfoCompare, "get-info-compare", "LEFT RIGHT", getInfoCompare)

// pelk-bench get-info-digest FILE: the SHA-256 that "Verify Checksum" computes, its time and the
// peak memory above idle; the last line is the digest as sha256sum prints it first.
static int getInfoDigest(const QStringList &arguments)
{
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: pelk-bench get-info-digest FILE\n");
        return 2;
    }
    const qint64 idle = PelkBench::currentResidentBytes();
    PelkBench::resetPeak();
    QElapsedTimer timer;
    timer.start();
    QString digest;
    try {
        digest = Pelk::blockingWait(Pelk::GetInfoActions::sha256(QUrl::fromLocalFile(arguments.first())));
    } catch (const Pelk::PelkError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    std::fprintf(stderr, "digest %lld ms, peak %.1f MiB above idle\n", qint64(timer.elapsed()),
                 double(PelkBench::peakResidentBytes() - idle) / 1048576.0);
    std::printf("%s\n", qPrintable(digest));
    return 0;
}

PELK_BENCH_COMMAND(getInfoDigest, "get-info-digest", "FILE", getInfoDigest)
