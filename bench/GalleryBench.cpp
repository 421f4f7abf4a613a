// A developer gallery of the file row pieces, for looking at them (and taking screenshots
// under Xvfb): `pelk-bench gallery [rows|states] [--density D] [--dark] [--filter TEXT]
// [--loading] [--stale] [--sort KEY:DIRECTION]`. It runs until the window is closed.
#include "BenchRegistry.h"
#include "GallerySamples.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Platform/UserDefaults.h"
#include "Views/FileList/FileEmptyState.h"
#include "Views/FileList/FileListColumnHeader.h"
#include "Views/FileList/FileListSort.h"
#include "Views/FileList/FileRowDelegate.h"
#include "Views/FileList/FileSearchInlineBar.h"
#include "Views/FileList/IndeterminateBar.h"
#include "Views/FileList/RemoteLoadingSkeleton.h"
#include "Views/FileViews/FileIconResolver.h"

#include <QApplication>
#include <QGridLayout>
#include <QListView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

using namespace Pelk;

namespace {

// Holds the parsed command line. An empty optional means the option was not given, so the delegate
// keeps its own density and no sort order is stored.
struct GalleryOptions
{
    QString section = QStringLiteral("rows");
    std::optional<Density> density;
    bool dark = false;
    QString filter;
    bool loading = false;
    bool stale = false;
    std::optional<FileListSortOrder> sort;
};

// Walks the arguments once and returns nullopt for an unknown word or an unknown density, which
// gallery() answers with the usage text. When an option or section is repeated, the last one wins.
std::optional<GalleryOptions> parse(const QStringList &arguments)
{
    GalleryOptions options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // value() yields an empty string past the end, so an option that comes last without its
        // value does not read out of range. A trailing --filter, for example, leaves the filter
        // empty, which rowsSection() treats as no filter.
        const QString next = arguments.value(i + 1);
        if (argument == QLatin1String("--density")) {
            options.density = fromRawValue<Density>(next);
            if (!options.density)
                return std::nullopt;
            // Steps over the value just consumed. Otherwise the next round would take it for an
            // argument of its own and reject the command line.
            ++i;
        } else if (argument == QLatin1String("--dark")) {
            options.dark = true;
        } else if (argument == QLatin1String("--filter")) {
            options.filter = next;
            ++i;
        } else if (argument == QLatin1String("--loading")) {
            options.loading = true;
        } else if (argument == QLatin1String("--stale")) {
            options.stale = true;
        } else if (argument == QLatin1String("--sort")) {
            // "a:b" splits into key "a" and direction "b". Without a colon the direction is passed
            // on as an empty string, and parts after a second colon are ignored.
            const QStringList parts = next.split(QLatin1Char(':'));
            options.sort = FileListSortOrder{FileListSortSettings::readKey(parts.value(0)),
                                             FileListSortSettings::readDirection(parts.value(1))};
            ++i;
        } else if (argument == QLatin1String("rows") || argument == QLatin1String("states")) {
            options.section = argument;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// Has to run before the widgets are built so that they start out with these colours. setColor()
// without a colour group sets the active, inactive and disabled groups alike.
void useDarkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x24, 0x25, 0x28));
    palette.setColor(QPalette::WindowText, QColor(0xEC, 0xEC, 0xEE));
    palette.setColor(QPalette::Base, QColor(0x1C, 0x1D, 0x20));
    palette.setColor(QPalette::AlternateBase, QColor(0x26, 0x27, 0x2A));
    palette.setColor(QPalette::Text, QColor(0xEC, 0xEC, 0xEE));
    palette.setColor(QPalette::Button, QColor(0x30, 0x31, 0x35));
    palette.setColor(QPalette::ButtonText, QColor(0xEC, 0xEC, 0xEE));
    palette.setColor(QPalette::Highlight, QColor(0x0A, 0x84, 0xFF));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8E, 0x8E, 0x93));
    QApplication::setPalette(palette);
}

// Builds the window from top to bottom: progress line, filter bar, column header, list. The caller
// owns the returned window, which has no parent, and must keep samples alive as long as the
// window, because the rows point at files in its temporary folder.
QWidget *rowsSection(const GalleryOptions &options, GallerySamples &samples)
{
    auto *window = new QWidget;
    window->setWindowTitle(QStringLiteral("Pelk gallery: rows"));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new IndeterminateBar(window);
    bar->setFixedHeight(1);
    // A hidden widget takes no room in the layout, so without --loading the filter bar moves up to
    // the top edge.
    bar->setVisible(options.loading);
    layout->addWidget(bar);

    auto *filter = new FileSearchInlineBar(window);
    layout->addWidget(filter);
    if (!options.filter.isEmpty()) {
        filter->setExpanded(true);
        filter->setQuery(options.filter);
    }

    auto *header = new FileListColumnHeader(window);
    layout->addWidget(header);

    auto *view = new QListView(window);
    view->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and use that size for the whole list. A change of the row
    // height therefore needs a new layout, which the metricsChanged connection below asks for.
    view->setUniformItemSizes(true);
    // Without mouse tracking the view hears of pointer moves only while a button is held down.
    view->setMouseTracking(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view is passed as parent because setItemDelegate() does not take ownership.
    auto *delegate = new FileRowDelegate(view);
    if (options.density)
        delegate->setDensity(*options.density);
    view->setItemDelegate(delegate);
    QStandardItemModel *model = samples.makeModel(view, options.stale);
    // Has to come before the selection below, since setModel() is what gives the view its
    // selection model.
    view->setModel(model);
    auto *resolver = new FileIconResolver(view, view);
    delegate->setIconResolver(resolver);
    QObject::connect(delegate, &FileRowDelegate::metricsChanged, view, &QListView::doItemsLayout);
    header->followViewport(view);
    // rowNamed() looks in the names that makeModel() collected, so it works only after that call.
    // It returns -1 for an unknown name, and then nothing is selected.
    if (const int row = samples.rowNamed(QStringLiteral("main.cpp")); row >= 0)
        view->selectionModel()->select(model->index(row, 0), QItemSelectionModel::Select);
    layout->addWidget(view, 1);
    window->resize(900, 640);
    return window;
}

// Shows three empty states and the loading skeleton in a grid of two by two. It takes no options,
// so density, filter, loading and stale have no effect here. The caller owns the window.
QWidget *statesSection()
{
    auto *window = new QWidget;
    window->setWindowTitle(QStringLiteral("Pelk gallery: states"));
    auto *grid = new QGridLayout(window);
    grid->setSpacing(1);
    auto *filtered = new FileEmptyState(FileEmptyState::Reason::filterHidEverything(QStringLiteral("quarterly")), window);
    auto *permission = new FileEmptyState(FileEmptyState::Reason::permissionNeeded(QStringLiteral("Documents")), window);
    // The callback is empty, so the action can be shown and triggered without changing anything.
    permission->setAction(QStringLiteral("Grant Access…"), [] {});
    auto *empty = new FileEmptyState(FileEmptyState::Reason::folderEmpty(), window);
    auto *skeleton = new RemoteLoadingSkeleton(window);
    grid->addWidget(filtered, 0, 0);
    grid->addWidget(permission, 0, 1);
    grid->addWidget(empty, 1, 0);
    grid->addWidget(skeleton, 1, 1);
    window->resize(1000, 640);
    return window;
}

// Returns 2 for a wrong command line, otherwise the event loop's result. The environment, locale,
// style and palette are set first, since the widgets built afterwards depend on them.
int gallery(const QStringList &arguments)
{
    const std::optional<GalleryOptions> options = parse(arguments);
    if (!options) {
        std::fprintf(stderr, "usage: pelk-bench gallery [rows|states] [--density comfortable|cozy|compact] [--dark] "
                             "[--filter TEXT] [--loading] [--stale] [--sort KEY:DIRECTION]\n");
        return 2;
    }
    // The gallery never touches the developer's own settings.
    static QTemporaryDir settings;
    // This must precede the first use of the settings, including the store() call below. The
    // directory object is static, so the folder lasts until the process exits and not just until
    // this function returns.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    // Fixes the default locale, so that numbers and dates formatted with it do not vary with the
    // machine's language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (options->dark)
        useDarkPalette();
    // rowsSection() does not read options.sort. The order travels through the settings store, so
    // it is written before the window is built.
    if (options->sort)
        FileListSortSettings::store(*options->sort);
    // Declared before the window and so destroyed after it, which keeps the sample files in place
    // while widgets may still use them.
    GallerySamples samples;
    std::unique_ptr<QWidget> window(options->section == QLatin1String("states") ? statesSection()
                                                                                : rowsSection(*options, samples));
    window->show();
    return qApp->exec();
}

} // namespace

PELK_BENCH_WIDGETS_COMMAND(gallery, "gallery",
                   "[rows|states] [--density D] [--dark] [--filter TEXT] [--loading] [--stale] [--sort KEY:DIR]",
                   gallery)
