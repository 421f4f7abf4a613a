// Staging sheet benchmarks.
//   make-staging-repo DIR [FILES]  makes a repository of FILES committed files (10,000), every
//                                  one changed in the work tree.
//   staging REPO [RUNS]            opens the staging sheet RUNS times (5) in a warm process and
//                                  times it from open to both lists painted; prints the median,
//                                  and the entry count last, which equals the entries of
//                                  `git status --porcelain=v1 -z --ignored=no`.
//   make-hunks-repo DIR [LINES] [HUNKS]  makes a repository whose work tree changes one line in
//                                  every LINES/HUNKS of "hunks.txt" (100,000 lines, 1,000 hunks).
//   stage-hunk REPO FILE [RUNS]    in an open diff sheet of FILE's work-tree changes, stages the
//                                  first hunk RUNS times (5), each from the press to the new diff
//                                  shown (told, or read again where it can't be told; stderr
//                                  says which); before each the index is put back (`git reset`, not
//                                  timed). Prints the median and writes the hunk's patch to
//                                  REPO/.git/first-hunk.patch, for timing `git apply --cached` on it.
//   staging-diff REPO FILE [RUNS]  in an open sheet, selects FILE RUNS times (5) and times each
//                                  to the diff panel's first painted rows; prints the median, and
//                                  the diff's line count last.
#include "BenchRegistry.h"
#include "GitSamples.h"
#include "PaintClock.h"

#include "Git/GitService.h"
#include "Platform/BlockingWait.h"
#include "Git/UnifiedDiff.h"
#include "Views/Git/DiffRowsModel.h"
#include "Views/Git/DiffView.h"
#include "Views/Git/StagingView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QListView>

#include <cstdio>

using namespace Pelk;
using PelkBench::median;
using PelkBench::PaintClock;

namespace {

int makeStagingRepo(const QStringList &arguments)
{
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: pelk-bench make-staging-repo DIR [FILES]\n");
        return 2;
    }
    const int files = arguments.size() > 1 ? arguments.at(1).toInt() : 10000;
    PelkBench::GitSamples::makeManyChangesRepo(QDir(arguments.at(0)).absolutePath(), files);
    return 0;
}

struct OpenTimes
{
    double ms = 0;
    double readMs = 0; // to the status read and parsed
    qsizetype entries = 0;
    bool failed = false;
};

// Opens the sheet once, to its lists painted with their rows.
OpenTimes openOnce(const QUrl &repo)
{
    OpenTimes times;
    QElapsedTimer timer;
    timer.start();
    StagingView sheet(repo);
    PaintClock clock(sheet.fileList(), timer, 3); // the two titles and a file at least
    QEventLoop loop;
    clock.arm([&](qint64 paintedUs) {
        times.ms = paintedUs / 1000.0;
        loop.quit();
    });
    QObject::connect(&sheet, &StagingView::loaded, &loop, [&] {
        times.readMs = timer.nsecsElapsed() / 1e6;
        if (sheet.error()) {
            std::fprintf(stderr, "%s\n", qPrintable(*sheet.error()));
            times.failed = true;
            loop.quit();
        } else if (sheet.entries().isEmpty()) {
            loop.quit(); // nothing changed: there are no rows to wait for
        }
    });
    sheet.show();
    loop.exec();
    times.entries = sheet.entries().size();
    return times;
}

int staging(const QStringList &arguments)
{
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: pelk-bench staging REPO [RUNS]\n");
        return 2;
    }
    const QUrl repo = QUrl::fromLocalFile(QDir(arguments.at(0)).absolutePath());
    const int runs = std::max(1, arguments.value(1, QStringLiteral("5")).toInt());
    // The application is running when a user opens the sheet: its fonts are loaded, its git
    // service has run git, a sheet has been shown (as hyperfine's warm-up runs warm git).
    if (openOnce(repo).failed)
        return 1;
    QList<double> opened;
    QList<double> read;
    qsizetype entries = 0;
    for (int run = 0; run < runs; ++run) {
        const OpenTimes times = openOnce(repo);
        if (times.failed)
            return 1;
        opened << times.ms;
        read << times.readMs;
        entries = times.entries;
    }
    std::fprintf(stderr, "open to status read (git and parsing): median %.1f ms\n", median(read));
    std::fprintf(stderr, "open to both lists painted: median %.1f ms of %d runs\n", median(opened), runs);
    std::printf("%lld\n", static_cast<long long>(entries));
    return 0;
}

int stagingDiff(const QStringList &arguments)
{
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: pelk-bench staging-diff REPO FILE [RUNS]\n");
        return 2;
    }
    const QUrl repo = QUrl::fromLocalFile(QDir(arguments.at(0)).absolutePath());
    const QUrl file = QUrl::fromLocalFile(QFileInfo(arguments.at(1)).absoluteFilePath());
    const int runs = std::max(1, arguments.value(2, QStringLiteral("5")).toInt());
    StagingView sheet(repo);
    sheet.resize(1100, 700);
    sheet.show();
    QEventLoop loading;
    QObject::connect(&sheet, &StagingView::loaded, &loading, &QEventLoop::quit);
    loading.exec();
    if (sheet.error()) {
        std::fprintf(stderr, "%s\n", qPrintable(*sheet.error()));
        return 1;
    }
    QList<double> painted;
    for (int run = 0; run <= runs; ++run) { // the first run warms up
        sheet.setSelection(std::nullopt);
        QElapsedTimer timer;
        timer.start();
        PaintClock clock(sheet.diffList(), timer);
        QEventLoop loop;
        clock.arm([&](qint64 paintedUs) {
            if (run > 0)
                painted << paintedUs / 1000.0;
            loop.quit();
        });
        QObject::connect(&sheet, &StagingView::diffLoadFinished, &loop, [&] {
            if (sheet.diffArea() != StagingView::DiffArea::diff) {
                std::fprintf(stderr, "no diff for %s\n", qPrintable(file.toLocalFile()));
                loop.exit(1);
            }
        });
        sheet.setSelection(file);
        if (loop.exec() != 0)
            return 1;
    }
    std::fprintf(stderr, "selection to first painted diff rows: median %.1f ms of %d runs\n", median(painted), runs);
    std::printf("%d\n", sheet.diffRows()->rowCount());
    return 0;
}

int makeHunksRepo(const QStringList &arguments)
{
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: pelk-bench make-hunks-repo DIR [LINES] [HUNKS]\n");
        return 2;
    }
    const int lines = arguments.size() > 1 ? arguments.at(1).toInt() : 100000;
    const int hunks = arguments.size() > 2 ? arguments.at(2).toInt() : 1000;
    const QUrl file = PelkBench::GitSamples::makeHunksRepo(QDir(arguments.at(0)).absolutePath(), lines, hunks);
    std::printf("%s\n", qPrintable(file.toLocalFile()));
    return 0;
}

int stageHunk(const QStringList &arguments)
{
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: pelk-bench stage-hunk REPO FILE [RUNS]\n");
        return 2;
    }
    const QString folder = QDir(arguments.at(0)).absolutePath();
    const QUrl repo = QUrl::fromLocalFile(folder);
    const QUrl file = QUrl::fromLocalFile(QFileInfo(arguments.at(1)).absoluteFilePath());
    const int runs = std::max(1, arguments.value(2, QStringLiteral("5")).toInt());
    GitService &git = GitService::shared();
    DiffView view(repo, file, false);
    view.resize(1100, 700);
    view.setShowHunks(true); // as a user stages: with the hunks panel open
    view.show();
    QList<double> staged;
    qsizetype hunkCount = 0;
    int told = 0;
    for (int run = 0; run <= runs; ++run) { // the first run warms up
        blockingWait(git.runRaw({QStringLiteral("reset"), QStringLiteral("-q")}, repo));
        blockingWait(view.load());
        if (view.error()) {
            std::fprintf(stderr, "%s\n", qPrintable(*view.error()));
            return 1;
        }
        const QList<DiffHunk> hunks = extractHunks(view.raw());
        if (hunks.isEmpty()) {
            std::fprintf(stderr, "no hunk in the diff of %s\n", qPrintable(file.toLocalFile()));
            return 1;
        }
        hunkCount = hunks.size();
        if (run == 0) {
            QFile patch(folder + QStringLiteral("/.git/first-hunk.patch"));
            if (patch.open(QIODevice::WriteOnly))
                patch.write(hunkPatch(hunks.first()));
        }
        QElapsedTimer timer;
        timer.start();
        blockingWait(view.stageHunk(hunks.first(), false));
        const double ms = timer.nsecsElapsed() / 1e6;
        if (view.hunkBanner() != std::optional<QString>(QStringLiteral("Hunk staged."))) {
            std::fprintf(stderr, "%s\n", qPrintable(view.hunkBanner().value_or(QString())));
            return 1;
        }
        if (run > 0) {
            staged << ms;
            told += view.lastHunkActionTold() ? 1 : 0;
        }
    }
    blockingWait(git.runRaw({QStringLiteral("reset"), QStringLiteral("-q")}, repo));
    std::fprintf(stderr, "stage the first of %lld hunks, to the new diff shown: median %.1f ms of %d runs (%d told, %d read again)\n",
                 static_cast<long long>(hunkCount), median(staged), runs, told, runs - told);
    std::printf("%.1f\n", median(staged));
    return 0;
}

} // namespace

PELK_BENCH_COMMAND(makeHunksRepo, "make-hunks-repo", "DIR [LINES] [HUNKS]", makeHunksRepo)
PELK_BENCH_WIDGETS_COMMAND(stageHunk, "stage-hunk", "REPO FILE [RUNS]", stageHunk)
PELK_BENCH_COMMAND(makeStagingRepo, "make-staging-repo", "DIR [FILES]", makeStagingRepo)
PELK_BENCH_WIDGETS_COMMAND(staging, "staging", "REPO [RUNS]", staging)
PELK_BENCH_WIDGETS_COMMAND(stagingDiff, "staging-diff", "REPO FILE [RUNS]", stagingDiff)
