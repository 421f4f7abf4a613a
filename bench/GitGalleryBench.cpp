// A developer gallery of the diff sheet, for looking at it (and taking screenshots under
// Xvfb): `pelk-bench git-gallery unified|side-blame|hunks|picker [--dark]` makes a small
// repository in a temporary folder, changes a file in three places and opens the diff sheet
// on it: unified; side by side with blame; with the hunks panel after staging the first hunk
// (its banner shows); or with the line picker of the second hunk, one line unticked. Runs
// until closed.
#include "BenchRegistry.h"
#include "GitSamples.h"

#include "Views/Git/DiffHunksPanel.h"
#include "Views/Git/DiffSheet.h"
#include "Views/Git/DiffView.h"
#include "Views/Git/HunkLinePickerSheet.h"
#include "Views/Git/HunkLinesModel.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace Pelk;

namespace {

void useDarkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x24, 0x25, 0x28));
    palette.setColor(QPalette::WindowText, QColor(0xEC, 0xEC, 0xEE));
    palette.setColor(QPalette::Base, QColor(0x1C, 0x1D, 0x20));
    palette.setColor(QPalette::Text, QColor(0xEC, 0xEC, 0xEE));
    palette.setColor(QPalette::Button, QColor(0x30, 0x31, 0x35));
    palette.setColor(QPalette::ButtonText, QColor(0xEC, 0xEC, 0xEE));
    palette.setColor(QPalette::Highlight, QColor(0x0A, 0x84, 0xFF));
    QApplication::setPalette(palette);
}

// What the mode does once the diff has loaded the first time.
void arrange(DiffView *view, const QString &mode)
{
    if (mode == QLatin1String("side-blame")) {
        view->setSideBySide(true);
        view->setShowBlame(true);
    } else if (mode == QLatin1String("hunks")) {
        view->setShowHunks(true);
        const QList<DiffHunk> hunks = view->hunksPanel()->hunks();
        if (!hunks.isEmpty())
            view->stageHunk(hunks.first(), false);
    } else if (mode == QLatin1String("picker")) {
        view->setShowHunks(true);
        const QList<DiffHunk> hunks = view->hunksPanel()->hunks();
        if (hunks.size() > 1) {
            view->editLines(hunks.at(1));
            if (HunkLinePickerSheet *picker = view->linePicker()) {
                QSet<int> picked = picker->picked();
                if (!picked.isEmpty())
                    picked.remove(*std::min_element(picked.begin(), picked.end()));
                picker->model()->setPicked(picked);
            }
        }
    }
}

int gitGallery(const QStringList &arguments)
{
    const QString mode = arguments.value(0);
    const QStringList modes = {QStringLiteral("unified"), QStringLiteral("side-blame"), QStringLiteral("hunks"), QStringLiteral("picker")};
    if (!modes.contains(mode)) {
        std::fprintf(stderr, "usage: pelk-bench git-gallery unified|side-blame|hunks|picker [--dark]\n");
        return 2;
    }
    static QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/config")));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (arguments.contains(QLatin1String("--dark")))
        useDarkPalette();
    const QString folder = scratch.path() + QStringLiteral("/ranges");
    const QUrl file = PelkBench::GitSamples::makeGalleryRepo(folder);

    auto *sheet = new DiffSheet(QUrl::fromLocalFile(folder), file, false);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    DiffView *view = sheet->view();
    auto arranged = std::make_shared<bool>(false);
    QObject::connect(view, &DiffView::loaded, view, [view, mode, arranged] {
        if (*arranged)
            return;
        *arranged = true;
        arrange(view, mode);
    });
    sheet->resize(1100, 760);
    sheet->show();
    return qApp->exec();
}

} // namespace

PELK_BENCH_WIDGETS_COMMAND(gitGallery, "git-gallery", "unified|side-blame|hunks|picker [--dark]", gitGallery)
