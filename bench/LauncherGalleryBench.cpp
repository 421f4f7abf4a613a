// A developer gallery of the launcher panel, for looking at it (and taking screenshots under
// Xvfb): `pelk-bench launcher-gallery [--query TEXT] [--down N] [--ai] [--dark]` shows the
// panel on the pointer's screen with a few sample recent folders; --query types TEXT into its
// field, --down presses Down N times and --ai puts a sample AI suggestion on top. The panel
// works as in the application (its actions only hide it). Runs until it is closed.
#include "BenchRegistry.h"
#include "ListGalleryOptions.h"

#include "Launcher/LauncherAIPlanner.h"
#include "Models/Launcher/RecentPathsStore.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Views/Launcher/LauncherCoordinator.h"
#include "Views/Launcher/LauncherPanel.h"
#include "Views/Launcher/LauncherView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace Pelk;

namespace {

using Options = PelkBench::ListGalleryOptions;

int launcherGallery(const QStringList &arguments)
{
    const std::optional<Options> options = Options::parse(arguments, QStringLiteral("--ai"));
    if (!options) {
        std::fprintf(stderr, "usage: pelk-bench launcher-gallery [--query TEXT] [--down N] [--ai] [--dark]\n");
        return 2;
    }
    // The gallery never touches the developer's own settings.
    static QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    static QTemporaryDir samples;
    QList<QUrl> recents;
    for (const QString &name : {QStringLiteral("projects/pelk"), QStringLiteral("projects/website"), QStringLiteral("Pictures/2026")}) {
        QDir().mkpath(samples.filePath(name));
        recents << QUrl::fromLocalFile(samples.filePath(name));
    }
    RecentPathsStore::shared().setPaths(recents);
    if (options->dark)
        PreferencesStore::shared().setTheme(Theme::dark);

    LauncherCoordinator coordinator({[] {}, [] {}});
    coordinator.show();
    LauncherView *view = coordinator.panel()->view();
    const Options chosen = *options;
    QTimer::singleShot(300, view, [view, chosen] {
        view->searchField()->setText(chosen.query);
        for (int i = 0; i < chosen.down; ++i) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(view->searchField(), &down);
        }
        if (chosen.own) {
            const LauncherAIPlanner::Plan plan{LauncherAIPlanner::Verb::search(std::nullopt, QStringLiteral("*.pdf"))};
            QTimer::singleShot(500, view, [view, plan] { view->showAISuggestion(plan, view->query()); });
        }
    });
    return qApp->exec();
}

} // namespace

PELK_BENCH_WIDGETS_COMMAND(launcherGallery, "launcher-gallery", "[--query TEXT] [--down N] [--ai] [--dark]", launcherGallery)
