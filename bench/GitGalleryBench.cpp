// A developer gallery of the git sheets, for looking at them (and taking screenshots under
// Xvfb): `pelk-bench git-gallery unified|side-blame|hunks|picker|staging|commit|history|blame|strip|branches|stash [--dark]`
// makes a small repository in a temporary folder, changes a file in three places and opens
// the diff sheet on it: unified; side by side with blame; with the hunks panel after staging
// the first hunk (its banner shows); or with the line picker of the second hunk, one line
// unticked. `staging` opens the staging sheet over more changes, with the changed file
// selected; `commit` the commit sheet with two files ticked and a subject typed, after a
// pre-commit hook refused the commit (its error line shows), or with `--committed` after the
// commit was made (the line with its id shows, and the sheet stays). `history` opens the
// history sheet of the repository with the newest commit (the work tree committed) and its
// changed file picked; `blame` the blame sheet of the file, its uncommitted lines included.
// `strip`, `branches` and `stash` show the repository actions (RepoGallery.h). With `--merge`
// the diff sheet (`unified`, `hunks`) and the staging sheet show a merge stopped on a conflict,
// on the conflicted file. Runs until closed.
#include "BenchRegistry.h"
#include "GitSamples.h"
#include "RepoGallery.h"

#include "Views/Git/BlameSheetWrapper.h"
#include "Views/Git/CommitDetailView.h"
#include "Views/Git/DiffHunksPanel.h"
#include "Views/Git/DiffSheet.h"
#include "Views/Git/DiffView.h"
#include "Views/Git/HunkLinePickerSheet.h"
#include "Views/Git/HistoryView.h"
#include "Views/Git/HunkLinesModel.h"
#include "Views/Git/StagingView.h"
#include "Views/Sheets/CommitSheet/CommitFilesModel.h"
#include "Views/Sheets/CommitSheet/CommitSheet.h"

#include "Git/GitService.h"
#include "Platform/BlockingWait.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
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
        if (!hunks.isEmpty() && !hunks.first().isCombined())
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

// The gallery's commit sheet stays open after its commit, to be looked at.
QCoro::Task<> stayOpen(std::chrono::milliseconds)
{
    const std::chrono::hours day(24);
    co_await QCoro::sleepFor(day);
}

void showStaging(const QString &folder, bool merging)
{
    const QUrl file = merging ? PelkBench::GitSamples::makeMergeGalleryRepo(folder) : PelkBench::GitSamples::makeStagingGalleryRepo(folder);
    auto *sheet = new StagingView(QUrl::fromLocalFile(folder));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto chosen = std::make_shared<bool>(false);
    QObject::connect(sheet, &StagingView::loaded, sheet, [sheet, file, chosen] {
        if (!std::exchange(*chosen, true))
            sheet->setSelection(file);
    });
    sheet->show();
}

void showCommit(const QString &folder, bool committed)
{
    for (const char *name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"})
        qputenv(name, "Ada Lovelace");
    for (const char *name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
        qputenv(name, "ada@example.invalid");
    const QUrl file = PelkBench::GitSamples::makeStagingGalleryRepo(folder);
    if (!committed) {
        QFile hook(folder + QStringLiteral("/.git/hooks/pre-commit"));
        if (hook.open(QIODevice::WriteOnly))
            hook.write("#!/bin/sh\necho 'ruff: src/ranges.py:2:1: F401 `itertools.pairwise` imported but unused' >&2\nexit 1\n");
        hook.close();
        hook.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    auto *sheet = new CommitSheet(QUrl::fromLocalFile(folder), nullptr, nullptr, &stayOpen);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(sheet, &CommitSheet::loaded, sheet, [sheet, file, folder] {
        sheet->filesModel()->setTicked(file, true);
        sheet->filesModel()->setTicked(QUrl::fromLocalFile(folder + QStringLiteral("/NOTES.txt")), true);
        sheet->subjectField()->setText(QStringLiteral("Count the gaps between spans"));
        sheet->bodyEditor()->setPlainText(QStringLiteral("Touching spans now join as well, and count_gaps() tells\n"
                                                         "how many holes a set of spans leaves."));
        sheet->commit();
    });
    sheet->show();
}

int gitGallery(const QStringList &arguments)
{
    const QString mode = arguments.value(0);
    const QStringList modes = {QStringLiteral("unified"), QStringLiteral("side-blame"), QStringLiteral("hunks"),
                               QStringLiteral("picker"), QStringLiteral("staging"), QStringLiteral("commit"),
                               QStringLiteral("history"), QStringLiteral("blame")};
    if (!modes.contains(mode) && !PelkBench::RepoGallery::handles(mode)) {
        std::fprintf(stderr, "usage: pelk-bench git-gallery "
                             "unified|side-blame|hunks|picker|staging|commit|history|blame|strip|branches|stash [--committed] "
                             "[--clean|--error] [--merge] [--dark]\n");
        return 2;
    }
    static QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/config")));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (arguments.contains(QLatin1String("--dark")))
        useDarkPalette();
    const QString folder = scratch.path() + QStringLiteral("/ranges");
    if (PelkBench::RepoGallery::handles(mode))
        return PelkBench::RepoGallery::show(mode, arguments, folder);
    if (mode == QLatin1String("staging")) {
        showStaging(folder, arguments.contains(QLatin1String("--merge")));
        return qApp->exec();
    }
    if (mode == QLatin1String("commit")) {
        showCommit(folder, arguments.contains(QLatin1String("--committed")));
        return qApp->exec();
    }
    const bool merging = arguments.contains(QLatin1String("--merge"));
    const QUrl file = merging ? PelkBench::GitSamples::makeMergeGalleryRepo(folder) : PelkBench::GitSamples::makeGalleryRepo(folder);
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

PELK_BENCH_WIDGETS_COMMAND(gitGallery, "git-gallery",
                           "unified|side-blame|hunks|picker|staging|commit|history|blame|strip|branches|stash [--committed] "
                           "[--clean|--error] [--merge] [--dark]",
                           gitGallery)
