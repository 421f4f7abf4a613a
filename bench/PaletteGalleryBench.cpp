// A developer gallery of the command palette, for looking at it (and taking screenshots under
// Xvfb): `pelk-bench palette-gallery [--query TEXT] [--down N] [--outside] [--dark]` opens a
// main window on a sample git repository named "app" (with --outside, on a plain folder beside
// it) with the palette open; --query types TEXT into its field and --down presses Down N times.
// The palette works as in the application. Runs until the window is closed.
#include "BenchRegistry.h"
#include "ListGalleryOptions.h"

#include "AppServices.h"
#include "Models/AppState/AppState.h"
#include "Models/AppState/WindowStores.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Platform/ProcessRunner.h"
#include "Views/CommandPalette/CommandPaletteView.h"
#include "Views/MainWindow.h"
#include "Views/Shell/WindowSlot.h"
#include "Views/Shell/WorkArea.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace Pelk;

namespace {

using Options = PelkBench::ListGalleryOptions;

// "app" holds a git repository with a few files; "notes" beside it is a plain folder.
QString makeSamples(const QString &root)
{
    const QString app = root + QStringLiteral("/app");
    QDir().mkpath(app + QStringLiteral("/src"));
    QDir().mkpath(root + QStringLiteral("/notes"));
    for (const QString &name : {QStringLiteral("README.md"), QStringLiteral("src/main.cpp"), QStringLiteral("CMakeLists.txt")}) {
        QFile file(app + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly))
            file.write("sample\n");
    }
    ProcessRequest init;
    init.program = ProcessRunner::findExecutable(QStringLiteral("git"));
    init.arguments = {QStringLiteral("init"), QStringLiteral("-q"), app};
    if (!init.program.isEmpty())
        ProcessRunner::runSync(init);
    return app;
}

void press(QWidget *field, Qt::Key key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(field, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(field, &up);
}

int paletteGallery(const QStringList &arguments)
{
    const std::optional<Options> options = Options::parse(arguments, QStringLiteral("--outside"));
    if (!options) {
        std::fprintf(stderr, "usage: pelk-bench palette-gallery [--query TEXT] [--down N] [--outside] [--dark]\n");
        return 2;
    }
    // The gallery never touches the developer's own settings.
    static QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    static QTemporaryDir samples;
    const QString app = makeSamples(samples.path());
    if (options->dark)
        PreferencesStore::shared().setTheme(Theme::dark);

    AppState state(AppServices::current().windowStores());
    state.activePane()->activeTab()->navigate(QUrl::fromLocalFile(options->own ? samples.path() + QStringLiteral("/notes") : app));
    MainWindow window(&state);
    window.show();
    state.setCommandPaletteVisible(true);
    const Options chosen = *options;
    // Once the list has found the repository, type and move as asked.
    QTimer::singleShot(800, &window, [&window, chosen] {
        auto *palette = qobject_cast<CommandPaletteView *>(window.workArea()->paletteSlot()->content());
        if (!palette)
            return;
        palette->searchField()->setText(chosen.query);
        QTimer::singleShot(200, palette, [palette, chosen] {
            for (int i = 0; i < chosen.down; ++i)
                press(palette->searchField(), Qt::Key_Down);
        });
    });
    return qApp->exec();
}

} // namespace

PELK_BENCH_WIDGETS_COMMAND(paletteGallery, "palette-gallery", "[--query TEXT] [--down N] [--outside] [--dark]", paletteGallery)
