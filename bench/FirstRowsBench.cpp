// pelk-bench first-rows DIR: opens a file list offscreen on DIR, as the window does, and prints
// "FIRST WHOLE" as its last line: the milliseconds until the first rows are in the list's
// model, and until the whole folder is. Before it: the peak resident memory above the process
// that shows an empty folder (the same list, shown first on an empty folder).
#include "BenchRegistry.h"

#include "AppServices.h"
#include "Models/AppState/AppState.h"
#include "Models/AppState/WindowStores.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Views/FileList/FileListController.h"
#include "Views/FileList/FileListView.h"

#include "Filesystem/FilesystemActor.h"
#include "Filesystem/FilesystemCache.h"
#include "Platform/BlockingWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace Pelk;

namespace {

int runFirstRows(const QStringList &arguments)
{
    if (arguments.size() != 1 || !QFileInfo(arguments.first()).isDir()) {
        std::fprintf(stderr, "usage: pelk-bench first-rows DIR\n");
        return 2;
    }
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::fprintf(stderr, "first-rows needs the widgets application\n");
        return 2;
    }
    // The window's state is kept in a private settings folder, never the user's.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(arguments.first()).absoluteFilePath());

    // Thread pools, the collator, the widgets and their fonts belong to the start-up, not to
    // the folder: the list is shown on an empty folder first.
    QTemporaryDir empty;
    const QUrl emptyURL = QUrl::fromLocalFile(empty.path());
    AppState app(AppServices::current().windowStores());
    PaneState *pane = app.activePane();
    pane->activeTab()->navigate(emptyURL);
    FileListView view(pane, &app);
    view.resize(1200, 800);
    view.show();
    FileListController *controller = view.controller();
    FileListModel *model = controller->model();
    {
        QElapsedTimer settling;
        settling.start();
        while (settling.elapsed() < 10000
               && (controller->isLoading() || !model->isSettled() || controller->loadedURL() != emptyURL))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }
    const qint64 baseline = PelkBench::currentResidentBytes();
    PelkBench::resetPeak();

    QElapsedTimer clock;
    clock.start();
    qint64 firstMs = -1;
    qint64 wholeMs = -1;
    pane->activeTab()->navigate(folder);
    QEventLoop loop;
    auto check = [&] {
        if (firstMs < 0 && model->rowCount() > 0)
            firstMs = clock.elapsed();
        if (!controller->isLoading() && model->isSettled() && controller->loadedURL() == folder) {
            wholeMs = clock.elapsed();
            if (firstMs < 0)
                firstMs = wholeMs;
            loop.quit();
        }
    };
    QObject::connect(model, &QAbstractItemModel::modelReset, &loop, check);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &loop, check);
    QObject::connect(model, &FileListModel::settled, &loop, check);
    QObject::connect(controller, &FileListController::loadFinished, &loop, check);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    check();
    if (wholeMs < 0)
        loop.exec();
    if (wholeMs < 0) {
        std::fprintf(stderr, "the folder did not finish loading\n");
        return 1;
    }
    const qint64 peak = PelkBench::peakResidentBytes();
    std::printf("entries: %lld, rows: %d\n", qint64(model->entryCount()), model->rowCount());
    std::printf("baseline RSS %lld, peak %lld, now %lld\n", baseline, peak, PelkBench::currentResidentBytes());
    std::printf("peak RSS above the list of an empty folder: %.1f MiB\n", double(peak - baseline) / 1048576.0);
    std::printf("%lld %lld\n", firstMs, wholeMs);
    std::fflush(stdout);
    return 0;
}

} // namespace

PELK_BENCH_WIDGETS_COMMAND(firstRows, "first-rows", "DIR", runFirstRows)
