#include "BenchRegistry.h"

#include "AppServices.h"
#include "Models/AppState/AppState.h"
#include "Models/AppState/WindowStores.h"
#include "Platform/DesktopEntryCatalog.h"
#include "Platform/FileNameCodec.h"
#include "Views/ContextMenu/FileContextMenu.h"
#include "Models/AppState/SheetState.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int entryCount = 600;
constexpr int menuCount = 30;

// The CPU time of the calling thread: the main thread's own work, whatever the workers do.
double threadMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

bool writeEntry(const QString &folder, int n)
{
    QFile file(folder + QStringLiteral("/bench-app-%1.desktop").arg(n));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Bench App %1\nExec=/bin/true %f\n"
                              "MimeType=text/plain;image/png;application/pdf;inode/directory;\n"
                              "Comment=An application of the benchmark, one of many\n")
                   .arg(n)
                   .toUtf8());
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Figures
{
    std::vector<double> mainThread; // ms of the main thread's CPU from the request to the shown menu
    std::vector<double> latency;    // ms of wall time for the same
};

// Requests the menu `count` times, each time until it is shown, then closes it.
bool measure(const Pelk::FileContextMenuContext &context, QWidget *window, int count, Figures &figures)
{
    for (int i = 0; i < count; ++i) {
        QEventLoop loop;
        QMenu *shownMenu = nullptr;
        QElapsedTimer wall;
        const double before = threadMilliseconds();
        wall.start();
        Pelk::FileContextMenu::popup(context, window, QPoint(100, 100), [&](QMenu *menu) {
            shownMenu = menu;
            loop.quit();
        });
        if (!shownMenu)
            loop.exec();
        figures.mainThread.push_back(threadMilliseconds() - before);
        figures.latency.push_back(double(wall.nsecsElapsed()) / 1e6);
        if (!shownMenu)
            return false;
        shownMenu->close();
        QCoreApplication::processEvents();
    }
    return true;
}

bool waitForReads(quint64 wanted)
{
    const QDeadlineTimer deadline(10000);
    while (Pelk::DesktopEntryCatalog::shared().readCount() < wanted && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return Pelk::DesktopEntryCatalog::shared().readCount() >= wanted;
}

} // namespace

// pelk-bench context-menu FILE: the right-click menu of FILE with 600 desktop entries in a
// scratch $XDG_DATA_HOME. Measures the main thread's time (its CPU) and the wall time from the
// request to the shown menu, and how often the entries were read: once, and once more after
// an entry was added. The last line is "MEDIAN_MAIN_MS MEDIAN_WALL_MS READS".
static int contextMenuBench(const QStringList &arguments)
{
    if (arguments.size() != 1 || !QFileInfo(arguments.first()).isFile()) {
        std::fprintf(stderr, "usage: pelk-bench context-menu FILE\n");
        return 2;
    }
    QTemporaryDir scratch;
    const QString applications = scratch.path() + QStringLiteral("/applications");
    QDir().mkpath(applications);
    for (int n = 0; n < entryCount; ++n) {
        if (!writeEntry(applications, n))
            return 1;
    }
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.path()));

    // What one menu cost when it read every entry and sniffed the file on the main thread.
    const QUrl url = Pelk::FileNameCodec::fileUrl(QFileInfo(arguments.first()).absoluteFilePath());
    const Pelk::FileEntry entry(url, url.fileName(), QFileInfo(arguments.first()).size());
    QElapsedTimer inline_;
    inline_.start();
    const Pelk::FileContextMenuFacts facts = Pelk::FileContextMenu::gather(entry, Pelk::DesktopEntryCatalog::read());
    const double inlineMs = double(inline_.nsecsElapsed()) / 1e6;

    Pelk::AppState app(Pelk::AppServices::current().windowStores());
    Pelk::SheetState sheets;
    QWidget window;
    window.resize(400, 300);
    window.show();
    Pelk::FileContextMenuContext context;
    context.entry = entry;
    context.urls = {url};
    context.folder = Pelk::FileNameCodec::fileUrl(QFileInfo(arguments.first()).absolutePath());
    context.sheets = &sheets;
    context.app = &app;
    context.window = &window;

    Figures figures;
    if (!waitForReads(1) || !measure(context, &window, menuCount, figures)) {
        std::fprintf(stderr, "no menu was shown\n");
        return 1;
    }
    const quint64 readsBefore = Pelk::DesktopEntryCatalog::shared().readCount();
    // A new entry: the watch of the folder reads them once more, and only once.
    writeEntry(applications, entryCount);
    const bool reread = waitForReads(readsBefore + 1);
    QThread::msleep(300);
    QCoreApplication::processEvents();
    if (!measure(context, &window, menuCount, figures))
        return 1;
    const quint64 reads = Pelk::DesktopEntryCatalog::shared().readCount();

    std::fprintf(stderr,
                 "%d desktop entries, %d applications for %s; reading them and sniffing on the main thread: %.1f ms\n"
                 "menu: main thread median %.2f ms (max %.2f), request to shown median %.2f ms; reads %llu "
                 "(%llu before the added entry%s)\n",
                 entryCount, int(facts.otherApplications.size()) + (facts.defaultApplication ? 1 : 0),
                 qPrintable(facts.mimeType), inlineMs, median(figures.mainThread),
                 *std::max_element(figures.mainThread.begin(), figures.mainThread.end()), median(figures.latency),
                 static_cast<unsigned long long>(reads), static_cast<unsigned long long>(readsBefore),
                 reread ? "" : ", the change was not seen");
    std::printf("%.2f %.2f %llu\n", median(figures.mainThread), median(figures.latency), static_cast<unsigned long long>(reads));
    return reread ? 0 : 1;
}

PELK_BENCH_WIDGETS_COMMAND(contextMenu, "context-menu", "FILE", contextMenuBench)
