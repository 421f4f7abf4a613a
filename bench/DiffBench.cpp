// Diff benchmarks.
//   make-diff-repo DIR [LINES]  makes a repository whose work tree changes "big.txt" by about
//                               LINES diff lines (default 100,000); prints the file's path.
//   diff-parse REPO             reads the work-tree diff of REPO through the git service and
//                               times cutting it into lines, hunks and side-by-side pairs; prints
//                               the time, the memory above idle against its budget (2 × the diff's
//                               bytes + 32 bytes a line), and the parsed line count last, which
//                               equals `git diff | wc -l`; exits 1 when the budget is missed.
//   diff-sheet REPO FILE [RUNS] opens the diff sheet of FILE RUNS times (5) in a warm process and
//                               times it to its first painted rows, then "Load remaining" to the
//                               rows painted after it; prints the medians.
#include "BenchRegistry.h"
#include "GitSamples.h"
#include "PaintClock.h"

#include "Git/GitService.h"
#include "Git/UnifiedDiff.h"
#include "Platform/BlockingWait.h"
#include "Views/Git/DiffRowsModel.h"
#include "Views/Git/DiffSheet.h"
#include "Views/Git/DiffView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Pelk;
using PelkBench::median;
using PelkBench::PaintClock;

namespace {

int makeDiffRepo(const QStringList &arguments)
{
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: pelk-bench make-diff-repo DIR [LINES]\n");
        return 2;
    }
    const int lines = arguments.size() > 1 ? arguments.at(1).toInt() : 100000;
    const QUrl file = PelkBench::GitSamples::makeLargeChangeRepo(QDir(arguments.at(0)).absolutePath(), lines);
    std::printf("%s\n", qPrintable(file.toLocalFile()));
    return 0;
}

int diffParse(const QStringList &arguments)
{
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: pelk-bench diff-parse REPO\n");
        return 2;
    }
    const QUrl repo = QUrl::fromLocalFile(QDir(arguments.at(0)).absolutePath());
    // Idle is the application with its git service warm: the pool's threads exist and the
    // repository's settings have been looked at once (as any earlier read of it does), by a
    // diff of a path that holds nothing, so no buffer of the diff's size is left to reuse.
    try {
        blockingWait(GitService::shared().runRaw({QStringLiteral("rev-parse"), QStringLiteral("--git-dir")}, repo));
        const QUrl nothing = QUrl::fromLocalFile(repo.toLocalFile() + QStringLiteral("/.pelk-bench-no-such-file"));
        blockingWait(GitService::shared().diffBytes(nothing, false, repo));
    } catch (const PelkError &) {
    }
    const qint64 idle = PelkBench::currentResidentBytes();
    PelkBench::resetPeak();
    QByteArray diff;
    try {
        diff = blockingWait(GitService::shared().diffBytes(std::nullopt, false, repo));
    } catch (const PelkError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    const qint64 readPeak = PelkBench::peakResidentBytes() - idle;
    QElapsedTimer timer;
    timer.start();
    const QList<ParsedDiffLine> lines = parseDiff(diff);
    const QList<DiffHunk> hunks = extractHunks(diff);
    const SideBySideColumns pairs = pairForSideBySide(lines);
    const qint64 elapsedUs = timer.nsecsElapsed() / 1000;
    const qint64 peak = PelkBench::peakResidentBytes() - idle;
    const qint64 budget = 2 * diff.size() + 32 * lines.size();
    std::fprintf(stderr, "diff: %lld bytes, %lld hunks, %lld side-by-side rows\n", static_cast<long long>(diff.size()),
                 static_cast<long long>(hunks.size()), static_cast<long long>(pairs.before.size()));
    std::fprintf(stderr, "parse, hunks, pairs: %.1f ms\n", elapsedUs / 1000.0);
    const bool within = peak <= budget;
    std::fprintf(stderr, "peak above idle: %lld bytes (budget %lld): %s\n", static_cast<long long>(peak), static_cast<long long>(budget),
                 within ? "within the budget" : "OVER THE BUDGET");
    std::fprintf(stderr, "of which reading the diff from git: %lld bytes\n", static_cast<long long>(readPeak));
    std::printf("%lld\n", static_cast<long long>(lines.size()));
    // A missed budget is a failed run, so a script that times it notices.
    return within ? 0 : 1;
}

// The application is running when a user opens a diff: its fonts are loaded, its git service
// has run git before, a sheet has been shown. The figures are of that state.
void warmUp(const QUrl &repo)
{
    try {
        blockingWait(GitService::shared().runRaw({QStringLiteral("rev-parse"), QStringLiteral("--git-dir")}, repo));
    } catch (const PelkError &) {
    }
    DiffSheet sheet(repo, std::nullopt, false, QByteArray("@@ -1 +1 @@\n-a\n+b\n"));
    sheet.show();
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
}

struct SheetTimes
{
    double openMs = 0;
    double remainingMs = -1; // -1: nothing was cut
    int rows = 0;
    bool failed = false;
};

// Opens the sheet once: to its first painted rows, then "Load remaining" to the rows painted
// after it.
SheetTimes openOnce(const QUrl &repo, const QUrl &file)
{
    SheetTimes times;
    QElapsedTimer timer;
    timer.start();
    DiffSheet sheet(repo, file, false);
    DiffView *view = sheet.view();
    PaintClock clock(view->unifiedList(), timer);
    QEventLoop loop;
    clock.arm([&](qint64 openedUs) {
        times.openMs = openedUs / 1000.0;
        if (!view->loadRemainingButton()->isVisible()) {
            loop.quit();
            return;
        }
        timer.restart();
        clock.arm([&](qint64 paintedUs) {
            times.remainingMs = paintedUs / 1000.0;
            loop.quit();
        });
        view->loadRemainingButton()->click();
    });
    QObject::connect(view, &DiffView::loaded, &loop, [&] {
        if (view->error()) {
            std::fprintf(stderr, "%s\n", qPrintable(*view->error()));
            times.failed = true;
            loop.quit();
        }
    });
    sheet.resize(1100, 760);
    sheet.show();
    loop.exec();
    times.rows = view->rows()->rowCount();
    return times;
}

int diffSheet(const QStringList &arguments)
{
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: pelk-bench diff-sheet REPO FILE [RUNS]\n");
        return 2;
    }
    const QUrl repo = QUrl::fromLocalFile(QDir(arguments.at(0)).absolutePath());
    const QUrl file = QUrl::fromLocalFile(QFileInfo(arguments.at(1)).absoluteFilePath());
    const int runs = std::max(1, arguments.value(2, QStringLiteral("5")).toInt());
    warmUp(repo);
    QList<double> opened;
    QList<double> remaining;
    int rows = 0;
    for (int run = 0; run < runs; ++run) {
        const SheetTimes times = openOnce(repo, file);
        if (times.failed)
            return 1;
        opened << times.openMs;
        if (times.remainingMs >= 0)
            remaining << times.remainingMs;
        rows = times.rows;
    }
    std::fprintf(stderr, "open to first painted rows: median %.1f ms of %d runs\n", median(opened), runs);
    if (!remaining.isEmpty())
        std::fprintf(stderr, "load remaining to painted rows: median %.1f ms\n", median(remaining));
    std::printf("%d\n", rows);
    return 0;
}

} // namespace

PELK_BENCH_COMMAND(makeDiffRepo, "make-diff-repo", "DIR [LINES]", makeDiffRepo)
PELK_BENCH_COMMAND(diffParse, "diff-parse", "REPO", diffParse)
PELK_BENCH_WIDGETS_COMMAND(diffSheet, "diff-sheet", "REPO FILE", diffSheet)
