// A developer gallery of the diff sheet, for looking at it (and taking screenshots under
// Xvfb): `pelk-bench git-gallery unified|side-blame|hunks|picker [--dark]` makes a small
// repository in a temporary folder, changes a file in three places and opens the diff sheet
// on it: unified; side by side with blame; with the hunks panel after staging the first hunk
// (its banner shows); or with the line picker of the second hunk, one line unticked. Runs
// until closed. `history` opens the history sheet of the repository with the newest commit
// (the work tree committed) and its changed file picked; `blame` the blame sheet of the file,
// its uncommitted lines included.
#include "BenchRegistry.h"
#include "GitSamples.h"

#include "Views/Git/BlameSheetWrapper.h"
#include "Views/Git/CommitDetailView.h"
#include "Views/Git/DiffHunksPanel.h"
#include "Views/Git/DiffSheet.h"
#include "Views/Git/DiffView.h"
#include "Views/Git/HunkLinePickerSheet.h"
#include "Views/Git/HistoryView.h"
#include "Views/Git/HunkLinesModel.h"

#include "Git/GitService.h"
#include "Platform/BlockingWait.h"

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

// The history sheet with its newest commit chosen and that commit's first file picked.
QDialog *historySheet(const QString &folder)
{
    const QUrl root = QUrl::fromLocalFile(folder);
    blockingWait(GitService::shared().runRaw({QStringLiteral("add"), QStringLiteral("-A")}, root));
    blockingWait(GitService::shared().runRaw({QStringLiteral("-c"), QStringLiteral("user.name=Ada Lovelace"), QStringLiteral("-c"),
                                              QStringLiteral("user.email=gallery@example.invalid"), QStringLiteral("commit"),
                                              QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("Count the gaps between spans"),
                                              QStringLiteral("-m"), QStringLiteral("Touching spans join as well; describe() had no callers left.")},
                                             root));
    auto *sheet = new HistoryView(root);
    QObject::connect(sheet, &HistoryView::loaded, sheet, [sheet] {
        if (sheet->commits().isEmpty() || sheet->selected())
            return;
        sheet->choose(sheet->commits().first().sha);
        CommitDetailView *detail = sheet->detailView();
        QObject::connect(detail, &CommitDetailView::filesLoaded, detail, [detail] {
            if (!detail->changedFiles().isEmpty())
                detail->selectFile(detail->changedFiles().first());
        });
    });
    sheet->resize(1300, 820);
    return sheet;
}

int gitGallery(const QStringList &arguments)
{
    const QString mode = arguments.value(0);
    const QStringList modes = {QStringLiteral("unified"), QStringLiteral("side-blame"), QStringLiteral("hunks"),
                               QStringLiteral("picker"), QStringLiteral("history"), QStringLiteral("blame")};
    if (!modes.contains(mode)) {
        std::fprintf(stderr, "usage: pelk-bench git-gallery unified|side-blame|hunks|picker|history|blame [--dark]\n");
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
    if (mode == QLatin1String("history") || mode == QLatin1String("blame")) {
        QDialog *sheet = mode == QLatin1String("history") ? historySheet(folder) : new BlameSheetWrapper(file);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->show();
        return qApp->exec();
    }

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

PELK_BENCH_WIDGETS_COMMAND(gitGallery, "git-gallery", "unified|side-blame|hunks|picker|history|blame [--dark]", gitGallery)
