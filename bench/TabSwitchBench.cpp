// pelk-bench tab-switch DIR OTHER [N]: opens a file list offscreen on DIR, opens a second tab at
// OTHER, then switches between the two N times (default 10) and prints, as its last line, the
// mean milliseconds until the rows of DIR are shown again and until they are settled.
#include "BenchRegistry.h"

#include "AppServices.h"
#include "Models/AppState/AppState.h"
#include "Models/AppState/WindowStores.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Views/FileList/FileListController.h"
#include "Views/FileList/FileListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace Pelk;

namespace {

// Polls until the controller has folder loaded and settled; false once clock reads 120 s. That
// limit runs from the clock's last start, not from this call, so a switch and the way back share
// it.
bool waitShown(FileListController *controller, const QUrl &folder, qint64 *shownMs, const QElapsedTimer &clock)
{
    *shownMs = -1;
    while (clock.elapsed() < 120000) {
        // The URL check keeps rows of the tab just left from counting as shown.
        if (*shownMs < 0 && controller->loadedURL() == folder && controller->model()->rowCount() > 0)
            *shownMs = clock.elapsed();
        if (!controller->isLoading() && controller->loadedURL() == folder && controller->model()->isSettled()) {
            // An empty folder never has a row: its shown time is then its settled time.
            if (*shownMs < 0)
                *shownMs = clock.elapsed();
            return true;
        }
        // Handles what is pending, for about 5 ms at most, and does not sleep when nothing is.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return false;
}

int runTabSwitch(const QStringList &arguments)
{
    if (arguments.size() < 2 || !QFileInfo(arguments.at(0)).isDir() || !QFileInfo(arguments.at(1)).isDir()) {
        std::fprintf(stderr, "usage: pelk-bench tab-switch DIR OTHER [N]\n");
        return 2;
    }
    // Text that is no number gives 0, raised to 1, so the means never divide by zero.
    const int rounds = arguments.size() > 2 ? std::max(1, arguments.at(2).toInt()) : 10;
    QTemporaryDir settings;
    // Set before AppState is made: settings looked up through this variable from here on fall in a
    // folder deleted on return.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(arguments.at(0)).absoluteFilePath());
    const QUrl other = QUrl::fromLocalFile(QFileInfo(arguments.at(1)).absoluteFilePath());

    AppState app(AppServices::current().windowStores());
    PaneState *pane = app.activePane();
    pane->activeTab()->navigate(folder);
    TabState *first = pane->activeTab();
    // Declared after app, so destroyed before it: the view holds pointers into it.
    FileListView view(pane, &app);
    view.resize(1200, 800);
    view.show();
    FileListController *controller = view.controller();
    QElapsedTimer clock;
    clock.start();
    qint64 shown = 0;
    if (!waitShown(controller, folder, &shown, clock))
        return 1;
    // Read while DIR is still the folder shown.
    const qint64 entries = controller->model()->entryCount();
    TabState *second = pane->newTab(other);
    if (!waitShown(controller, other, &shown, clock))
        return 1;
    qint64 shownTotal = 0;
    qint64 settledTotal = 0;
    for (int i = 0; i < rounds; ++i) {
        // Both folders have loaded once by now, so first loads stay out of the means.
        clock.restart();
        pane->setActiveTabID(first->id());
        if (!waitShown(controller, folder, &shown, clock))
            return 1;
        shownTotal += shown;
        settledTotal += clock.elapsed();
        // The way back is waited for but not summed; it only sets up the next round.
        pane->setActiveTabID(second->id());
        if (!waitShown(controller, other, &shown, clock))
            return 1;
    }
    std::printf("entries: %lld\n", entries);
    // Two rounds shown after 10 and 20 ms print 15.0 first.
    std::printf("%.1f %.1f\n", double(shownTotal) / rounds, double(settledTotal) / rounds);
    return 0;
}

} // namespace

PELK_BENCH_WIDGETS_COMMAND(tabSwitch, "tab-switch", "DIR OTHER [N]", runTabSwitch)
