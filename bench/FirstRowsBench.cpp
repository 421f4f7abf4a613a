// pelk-bench first-rows DIR: opens a file list offscreen on DIR, as the window does, and prints
// "FIRST WHOLE" as its last line: the milliseconds until the first rows are in the list's
// model, and until the whole folder is.
#include "BenchRegistry.h"

#include "Models/AppState/AppState.h"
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

    // Thread pools and the collator belong to the start-up, not to the folder.
    {
        QTemporaryDir empty;
        auto stream = FilesystemActor::shared().listStreaming(QUrl::fromLocalFile(empty.path()), false, 200);
        blockingWait(collectAll(stream));
        blockingWait(FilesystemCache::shared().invalidateAll());
    }

    AppState app;
    PaneState *pane = app.activePane();
    pane->activeTab()->navigate(folder);

    QElapsedTimer clock;
    clock.start();
    qint64 firstMs = -1;
    qint64 wholeMs = -1;
    FileListView view(pane, &app);
    view.resize(1200, 800);
    view.show();
    FileListController *controller = view.controller();
    FileListModel *model = controller->model();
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
    std::printf("entries: %lld, rows: %d\n", qint64(model->entryCount()), model->rowCount());
    std::printf("%lld %lld\n", firstMs, wholeMs);
    std::fflush(stdout);
    return 0;
}

} // namespace

PELK_BENCH_WIDGETS_COMMAND(firstRows, "first-rows", "DIR", runFirstRows)
