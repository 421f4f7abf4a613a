// pelk-bench preview-panel FILE | preview-panel --make FILE
// Opens the preview panel on FILE as the overlay does and measures, in this order: the time
// from the panel coming on screen to its first paint of the preview (the generation, the
// renderer and one paint of the text), the peak memory above what the process held before,
// and the frames of scrolling the preview from its start to its end a page at a time (each
// step scrolled and painted at once). The slowest frame is given in wall time and in the
// thread's CPU time, which on a loaded machine is what the frame itself cost. Meant to sit
// beside `pygmentize -l python -f html FILE` (python3-pygments). "--make FILE" writes the
// measured sample: a Python file of 5,000,000 bytes in 100,000 lines.
#include "BenchRegistry.h"

#include <Platform/FileNameCodec.h>
#include <Views/QuickLook/PreviewKindRenderer.h>
#include <Views/QuickLook/PreviewPanel.h>
#include <Views/QuickLook/PreviewTextView.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

using namespace Pelk;

// CPU time of this thread: on a loaded machine a frame's wall time also holds the time the
// thread waited for a core; this is what the frame itself cost.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int makeSample(const QString &path)
{
    // 100,000 lines of 50 bytes: code, strings, numbers and comments, every fifth a comment.
    const QByteArray lines[] = {
        "def count_items(root, limit=0x10): # walks a tree\n",
        "    total = sum(len(n) * 3.5 for n in names)  # w\n",
        "    label = \"item %d of %d\" % (index, total) # ok\n",
        "    if name.startswith('.') and not hidden:  pass\n",
        "# A comment line that only says what comes next. \n",
    };
    QByteArray out;
    out.reserve(5'000'000);
    for (int i = 0; i < 100'000; ++i)
        out += lines[i % 5];
    QFile file(path);
    if (out.size() != 5'000'000 || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("wrote %s: %lld bytes, 100000 lines\n", qPrintable(path), qint64(out.size()));
    return 0;
}

int runPreviewPanel(const QStringList &args)
{
    if (args.size() == 2 && args[0] == QLatin1String("--make"))
        return makeSample(args[1]);
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: pelk-bench preview-panel FILE | preview-panel --make FILE\n");
        return 2;
    }
    const QUrl url = FileNameCodec::fileUrl(QFileInfo(args[0]).absoluteFilePath());
    const qint64 idle = PelkBench::currentResidentBytes();
    PelkBench::resetPeak();
    QElapsedTimer timer;
    timer.start();
    PreviewPanel panel(url, [] {});
    panel.setTimeLimit(std::chrono::minutes(10)); // measured here, not raced
    panel.resize(900, 700);
    panel.show();
    while (panel.isLoading() || (!panel.renderer() && !panel.loadError()))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 generated = timer.elapsed();
    if (!panel.renderer()) {
        std::fprintf(stderr, "no preview: %s\n", qPrintable(panel.loadError().value_or(QString())));
        return 1;
    }
    QWidget *content = panel.renderer()->content();
    content->repaint();
    const qint64 firstPaint = timer.elapsed();
    const qint64 above = (PelkBench::peakResidentBytes() - idle) >> 20;

    qint64 frames = 0;
    qint64 slowestNs = 0;
    qint64 totalNs = 0;
    QList<qint64> frameNs;
    qint64 slowestCpuNs = 0;
    if (PreviewTextView *view = panel.renderer()->textView()) {
        const qreal page = view->viewport()->height() - QFontMetricsF(view->font()).lineSpacing();
        QElapsedTimer frame;
        while (!view->isAtEnd() || frames == 0) {
            frame.start();
            const qint64 cpuStart = threadCpuNs();
            view->scrollByPixels(page);
            view->viewport()->repaint();
            const qint64 ns = frame.nsecsElapsed();
            slowestCpuNs = std::max(slowestCpuNs, threadCpuNs() - cpuStart);
            slowestNs = std::max(slowestNs, ns);
            totalNs += ns;
            frameNs << ns;
            ++frames;
        }
    }
    std::printf("generated in %lld ms, first paint at %lld ms, peak %lld MiB above idle (%lld MiB)\n", generated, firstPaint,
                above, idle >> 20);
    std::sort(frameNs.begin(), frameNs.end());
    const double p99 = frameNs.isEmpty() ? 0 : frameNs.at(frameNs.size() * 99 / 100) / 1e6;
    std::printf("scrolled to the end in %lld frames, mean %.2f ms, 99th percentile %.2f ms, slowest %.2f ms "
                "(slowest in CPU time of the thread %.2f ms)\n",
                frames, frames ? totalNs / 1e6 / double(frames) : 0.0, p99, slowestNs / 1e6, slowestCpuNs / 1e6);
    std::printf("%s first paint %lld ms, peak +%lld MiB, slowest frame %.2f ms\n", qPrintable(panel.kind()->caseName()),
                firstPaint, above, slowestNs / 1e6);
    return 0;
}

} // namespace

PELK_BENCH_WIDGETS_COMMAND(previewPanel, "preview-panel", "FILE | --make FILE", runPreviewPanel)
