// pelk-bench idle SECONDS DIR...: shows each DIR in a file list of its own (offscreen), waits
// until all have loaded and their watches are placed, then stays idle for SECONDS and prints
// the CPU seconds the process used meanwhile as its last line. The lists watch their folders
// and follow their git status, as in the window.
#include "BenchRegistry.h"

#include "AppServices.h"
#include "Models/AppState/AppState.h"
#include "Models/AppState/WindowStores.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Views/FileList/FileListController.h"
#include "Views/FileList/FileListView.h"

#include "Platform/BlockingWait.h"
#include "Platform/InotifyHub.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>


using namespace Pelk;

namespace {

// Runs the event loop for ms, asleep whenever nothing is due (processEvents with a time limit
// never waits for events: it would spin and be measured as the list's own use).
void spin(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

int runIdle(const QStringList &arguments)
{
    bool ok = false;
    const double seconds = arguments.isEmpty() ? 0 : arguments.first().toDouble(&ok);
    if (!ok || seconds <= 0 || arguments.size() < 2) {
        std::fprintf(stderr, "usage: pelk-bench idle SECONDS DIR...\n");
        return 2;
    }
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    std::vector<std::unique_ptr<AppState>> states;
    std::vector<std::unique_ptr<FileListView>> views;
    for (const QString &dir : arguments.mid(1)) {
        const QUrl folder = QUrl::fromLocalFile(QFileInfo(dir).absoluteFilePath());
        auto app = std::make_unique<AppState>(AppServices::current().windowStores());
        app->activePane()->activeTab()->navigate(folder);
        auto view = std::make_unique<FileListView>(app->activePane(), app.get());
        view->resize(900, 700);
        view->show();
        states.push_back(std::move(app));
        views.push_back(std::move(view));
    }
    QElapsedTimer clock;
    clock.start();
    for (const auto &view : views) {
        FileListController *controller = view->controller();
        while (clock.elapsed() < 60000 && (controller->isLoading() || !controller->model()->isSettled()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    blockingWait(InotifyHub::shared().settled());
    spin(1000); // the first git status and the thumbnails of the visible rows
    const double before = PelkBench::cpuSeconds();
    spin(qint64(seconds * 1000));
    const double used = PelkBench::cpuSeconds() - before;
    std::printf("lists: %d, watches: %d, idle %.0f s\n", int(views.size()), InotifyHub::shared().watchCount(), seconds);
    std::printf("%.3f\n", used);
    std::fflush(stdout);
    return 0;
}

} // namespace

PELK_BENCH_WIDGETS_COMMAND(idle, "idle", "SECONDS DIR...", runIdle)
