// pelk-bench window-start DIR [RUNS]: starts the window as a user does (a new process, the
// application's services, the shell's main window with one pane on DIR), RUNS times (default
// 3), and reports for each run the milliseconds from exec to the first painted row of the
// list, the CPU seconds the process used until it had settled (the listing, sorting, icons,
// counts, the status strip and whatever else the start-up does, until a whole second passes
// with next to no CPU), and the resident memory per entry above the same window on an empty
// folder. Runs on the display it is given (xcb under Xvfb: DISPLAY=:99 pelk-bench ...), else
// offscreen. The last line is "FIRST_MS CPU_S BYTES_PER_ENTRY", the medians of the runs.
//
// pelk-bench window-run DIR is one such run, started by window-start; it prints
// "FIRST_MS CPU_S RSS_BYTES ENTRIES" as its last line.
#include "BenchRegistry.h"

#include "AppServices.h"
#include "Models/AppState/WindowDefaults.h"
#include "Views/FileList/FileListController.h"
#include "Views/FileList/FileListItemView.h"
#include "Views/FileList/FileListView.h"
#include "Views/Shell/ApplicationShell.h"
#include "Views/MainWindow.h"

#include "Platform/ProcessRunner.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>


using namespace Pelk;

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Notes the moment a list's viewport starts painting rows for the first time.
class FirstRowPaint : public QObject
{
public:
    qint64 atNs = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (atNs == 0 && event->type() == QEvent::Paint) {
            auto *list = qobject_cast<FileListItemView *>(watched->parent());
            if (list && list->model() && list->model()->rowCount() > 0 && list->isVisible())
                atNs = monotonicNs();
        }
        return false;
    }
};

QList<FileListView *> lists(QWidget *window)
{
    return window->findChildren<FileListView *>();
}

bool listsSettled(QWidget *window)
{
    const QList<FileListView *> views = lists(window);
    return !views.isEmpty() && std::all_of(views.cbegin(), views.cend(), [](FileListView *view) {
        return !view->controller()->isLoading() && view->controller()->model()->isSettled();
    });
}

qint64 entriesShown(QWidget *window)
{
    qint64 entries = 0;
    for (FileListView *view : lists(window))
        entries += view->controller()->model()->entryCount();
    return entries;
}

int runWindowRun(const QStringList &arguments)
{
    const qint64 startNs = qEnvironmentVariable("PELK_BENCH_T0").toLongLong();
    if (arguments.size() != 1 || startNs <= 0) {
        std::fprintf(stderr, "window-run is started by window-start\n");
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("Pelk"));
    QApplication::setOrganizationName(QStringLiteral("Pelk"));
    FirstRowPaint paint;
    qApp->installEventFilter(&paint);
    ApplicationShell shell;
    MainWindow *window = shell.openMainWindow();

    // Settled: the lists have their rows in order, and then a whole second passes with next to
    // no CPU (icons, counts, the strip and the rest have finished too).
    double settledCpu = -1;
    double quietFrom = -1;
    qint64 quietSinceMs = 0;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        const double now = PelkBench::cpuSeconds();
        if ((paint.atNs == 0 && entriesShown(window) > 0) || !listsSettled(window)) {
            quietFrom = -1;
        } else if (quietFrom < 0 || now - quietFrom > 0.02) {
            quietFrom = now;
            quietSinceMs = clock.elapsed();
        } else if (clock.elapsed() - quietSinceMs >= 1000) {
            settledCpu = quietFrom;
            loop.quit();
        }
        if (clock.elapsed() > 120000)
            loop.quit();
    });
    poll.start(50);
    loop.exec();
    qApp->removeEventFilter(&paint);
    if (settledCpu < 0) {
        std::fprintf(stderr, "the window did not settle\n");
        return 1;
    }
    const double firstMs = paint.atNs > 0 ? double(paint.atNs - startNs) / 1e6 : -1;
    std::printf("%.1f %.3f %lld %lld\n", firstMs, settledCpu, PelkBench::currentResidentBytes(), entriesShown(window));
    std::fflush(stdout);
    window->close();
    return 0;
}

struct Run
{
    double firstMs = 0;
    double cpu = 0;
    qint64 rss = 0;
    qint64 entries = 0;
};

std::optional<Run> startWindow(const QString &dir)
{
    // A window of its own: private settings that open one pane on dir, no first-run sheets.
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("config/Pelk")));
    QJsonObject settings;
    settings.insert(WindowDefaults::lastPanePathsKey(), WindowDefaults::encodePanePaths({dir}));
    settings.insert(WindowDefaults::paneCountKey(), 1);
    QFile file(home.filePath(QStringLiteral("config/Pelk/com.morvid.pelk.json")));
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    file.write(QJsonDocument(settings).toJson());
    file.close();

    ProcessRequest request;
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    request.program = QString::fromLocal8Bit(self, length > 0 ? length : 0);
    request.arguments = {QStringLiteral("window-run"), dir};
    request.environment = {
        {QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config"))},
        {QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data"))},
        {QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache"))},
        {QStringLiteral("PELK_NO_FIRST_RUN_SHEETS"), QStringLiteral("1")},
        {QStringLiteral("QT_QPA_PLATFORM"), qEnvironmentVariableIsSet("DISPLAY") ? QStringLiteral("xcb") : QStringLiteral("offscreen")},
    };
    request.timeoutMs = 180000;
    request.environment.insert(QStringLiteral("PELK_BENCH_T0"), QString::number(monotonicNs()));
    const ProcessResult result = ProcessRunner::runSync(request);
    const QList<QByteArray> fields = result.standardOutput.trimmed().split('\n').constLast().split(' ');
    if (!result.succeeded() || fields.size() != 4) {
        std::fprintf(stderr, "%s", result.standardError.constData());
        return std::nullopt;
    }
    return Run{fields[0].toDouble(), fields[1].toDouble(), fields[2].toLongLong(), fields[3].toLongLong()};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int runWindowStart(const QStringList &arguments)
{
    if (arguments.isEmpty() || !QFileInfo(arguments.first()).isDir()) {
        std::fprintf(stderr, "usage: pelk-bench window-start DIR [RUNS]\n");
        return 2;
    }
    const QString dir = QFileInfo(arguments.first()).absoluteFilePath();
    const int runs = arguments.size() > 1 ? std::max(1, arguments.at(1).toInt()) : 3;
    QTemporaryDir empty;
    const std::optional<Run> baseline = startWindow(empty.path());
    if (!baseline)
        return 1;
    std::printf("empty folder: first row never, %.3f CPU-s, %.1f MiB resident\n", baseline->cpu,
                double(baseline->rss) / 1048576.0);
    std::vector<double> first;
    std::vector<double> cpu;
    std::vector<double> perEntry;
    for (int i = 0; i < runs; ++i) {
        const std::optional<Run> run = startWindow(dir);
        if (!run)
            return 1;
        const double bytes = run->entries > 0 ? double(run->rss - baseline->rss) / double(run->entries) : 0;
        std::printf("run %d: %lld entries, first row painted after %.1f ms, settled after %.3f CPU-s, %.0f bytes per entry\n",
                    i + 1, run->entries, run->firstMs, run->cpu, bytes);
        first.push_back(run->firstMs);
        cpu.push_back(run->cpu);
        perEntry.push_back(bytes);
    }
    std::printf("%.1f %.3f %.0f\n", median(first), median(cpu), median(perEntry));
    std::fflush(stdout);
    return 0;
}

} // namespace

PELK_BENCH_COMMAND(windowStart, "window-start", "DIR [RUNS]", runWindowStart)
PELK_BENCH_WIDGETS_COMMAND(windowRun, "window-run", "DIR (started by window-start)", runWindowRun)
