// pelk-bench inspector DIR: the inspector column, shown offscreen beside a window model whose
// active tab shows DIR with nothing selected, as the window makes it; prints the milliseconds
// until both folder figures show (the metadata section's "Items" and the preview section's
// count and size), the longest stall of the main thread meanwhile and, last, "ITEMS BYTES".
// The column is shown on an empty folder first, so pools, fonts and widgets belong to the
// start-up, not to DIR.
#include "BenchRegistry.h"
#include "StallMeter.h"

#include "AppServices.h"
#include "Models/AppState/AppState.h"
#include "Models/AppState/WindowStores.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Views/Inspector/InspectorMetadataSection.h"
#include "Views/Inspector/InspectorPreviewSection.h"
#include "Views/Inspector/InspectorView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace Pelk;

namespace {

// Runs the event loop until every section of the column has ended its loads.
bool settle(const InspectorView &view, int limitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (view.runningLoads() > 0 && waited.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return view.runningLoads() == 0;
}

int runInspector(const QStringList &arguments)
{
    if (arguments.size() != 1 || !QFileInfo(arguments.first()).isDir()) {
        std::fprintf(stderr, "usage: pelk-bench inspector DIR\n");
        return 2;
    }
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(arguments.first()).absoluteFilePath());
    QTemporaryDir empty;
    AppState app(AppServices::current().windowStores());
    TabState *tab = app.activePane()->activeTab();
    tab->navigate(QUrl::fromLocalFile(empty.path()));
    InspectorView view(&app);
    view.resize(280, 900);
    view.show();
    if (!settle(view, 30000)) {
        std::fprintf(stderr, "the column did not settle on an empty folder\n");
        return 1;
    }

    PelkBench::StallMeter stalls;
    QElapsedTimer clock;
    clock.start();
    qint64 itemsMs = -1;
    qint64 figuresMs = -1;
    QEventLoop loop;
    auto check = [&] {
        if (itemsMs < 0 && view.metadata()->runningLoads() == 0 && view.metadata()->facts().folderItemCount)
            itemsMs = clock.elapsed();
        if (figuresMs < 0 && view.preview()->runningLoads() == 0 && view.preview()->folderItemCount())
            figuresMs = clock.elapsed();
        if (itemsMs >= 0 && figuresMs >= 0)
            loop.quit();
    };
    QObject::connect(view.metadata(), &InspectorSection::loaded, &loop, check);
    QObject::connect(view.preview(), &InspectorSection::loaded, &loop, check);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    stalls.reset();
    tab->navigate(folder);
    loop.exec();
    const qint64 stall = stalls.longestMs();
    if (itemsMs < 0 || figuresMs < 0) {
        std::fprintf(stderr, "the folder figures did not show\n");
        return 1;
    }
    settle(view, 30000);
    std::printf("items row %lld ms, preview figures %lld ms\n", itemsMs, figuresMs);
    std::printf("longest main-thread stall %lld ms\n", stall);
    std::printf("%lld %lld\n", *view.metadata()->facts().folderItemCount, view.preview()->folderTotalSize().value_or(0));
    std::fflush(stdout);
    return 0;
}

} // namespace

PELK_BENCH_WIDGETS_COMMAND(inspector, "inspector", "DIR", runInspector)
