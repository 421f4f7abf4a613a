/*
 * Builds a git repository with a bare remote in a known state, then shows one of the app's git
 * views over it and runs the event loop. show() makes the repository first, then either opens the
 * stash sheet on it directly or builds a window with the repository strip, which reads from a
 * status cache the window owns. The branch popover and the refused push are set off by timers once
 * the loop runs. The git commands run one after another, since each step builds on the state the
 * last one left.
 */
#include "RepoGallery.h"

#include "GitSamples.h"

#include "Git/GitService.h"
#include "Platform/BlockingWait.h"
#include "Platform/CancellationToken.h"
#include "Views/Git/BranchPicker.h"
#include "Models/Git/GitStatusCache.h"
#include "Models/Git/GitStatusSources.h"
#include "Views/Git/RepoHeaderStrip.h"
#include "Views/Git/StashSheet.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace Pelk;

namespace PelkBench::RepoGallery {

namespace {

// Waits for the command before returning, so the steps in makeRepo() take effect in the order they
// are written. The result is dropped, so the callers go on whatever git answered.
void git(const QString &folder, const QStringList &arguments)
{
    blockingWait(GitService::shared().runRaw(arguments, QUrl::fromLocalFile(folder)));
}

void write(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
}

void commitAll(const QString &folder, const QString &message)
{
    // Staging first takes in untracked files as well; commit by itself would leave out a file git
    // does not know yet.
    git(folder, {QStringLiteral("add"), QStringLiteral("-A")});
    git(folder, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), message});
}

// The gallery's repository with a bare remote beside it that has everything pushed, its
// branches, and (unless clean) two commits not pushed, three stashes and a changed file.
void makeRepo(const QString &folder, bool clean)
{
    // Set for the whole process and inherited by the git processes it starts, so commits and
    // stashes need no identity in the user's own git configuration.
    for (const char *name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"})
        qputenv(name, "Ada Lovelace");
    for (const char *name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
        qputenv(name, "ada@example.invalid");
    GitSamples::makeGalleryRepo(folder);
    const QString remote = folder + QStringLiteral(".remote.git");
    QDir().mkpath(remote);
    // HEAD of the bare repository has to name main whatever the user's default branch is, so that
    // the clone in makeRemoteMoveOn() checks out main and pushes to it.
    git(remote, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare"), QStringLiteral("-b"), QStringLiteral("main")});
    git(folder, {QStringLiteral("stash"), QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-m"),
                 QStringLiteral("gap counting, first try")});
    git(folder, {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), remote});
    // -u makes origin/main the upstream of main. The push comes before the commits below, so those
    // two are what main is ahead by.
    git(folder, {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("origin"), QStringLiteral("main")});
    // Made at the pushed commit without switching to them, so main stays checked out for the
    // commits that follow.
    for (const char *branch : {"feature/gap-count", "feature/x", "fix/off-by-one", "release/1.2"})
        git(folder, {QStringLiteral("branch"), QString::fromLatin1(branch)});
    if (clean) {
        // Drops the stash made above; returning before the commits below leaves main level with
        // origin/main.
        git(folder, {QStringLiteral("stash"), QStringLiteral("clear")});
        return;
    }
    const QString notes = folder + QStringLiteral("/NOTES.txt");
    write(notes, "Spans are half-open.\n");
    commitAll(folder, QStringLiteral("Say that spans are half-open"));
    write(notes, "Spans are half-open: [start, end).\n");
    commitAll(folder, QStringLiteral("Show the interval in the notes"));
    write(notes, "Spans are half-open: [start, end).\nMerging keeps order.\n");
    // NOTES.txt is tracked by now, so the stash takes this edit without -u and puts the committed
    // line back, ready for the next write. Without -m, git words the stash's message itself.
    git(folder, {QStringLiteral("stash"), QStringLiteral("push"), QStringLiteral("-q")});
    write(notes, "A much longer note about how merging spans keeps their order, how touching spans join, and why the "
                 "gap counter walks the merged list once instead of comparing every pair of spans.\n");
    git(folder, {QStringLiteral("stash"), QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-m"),
                 QStringLiteral("Notes: explain the gap counter at length, with the reasons for walking the merged list once and "
                                "not comparing every pair of spans, which the first version did")});
    // Stays uncommitted, which gives the repository its changed file.
    write(notes, "Spans are half-open: [start, end).\nGaps are counted after merging.\n");
}

// The other clone pushes first, so this one's push is refused.
void makeRemoteMoveOn(const QString &folder)
{
    const QString other = folder + QStringLiteral(".other");
    // Runs in the parent folder because `other` does not exist until the clone has made it.
    git(QFileInfo(folder).absolutePath(), {QStringLiteral("clone"), QStringLiteral("-q"), folder + QStringLiteral(".remote.git"), other});
    write(other + QStringLiteral("/CHANGELOG"), "1.2: gap counting\n");
    commitAll(other, QStringLiteral("Start a change log"));
    git(other, {QStringLiteral("push"), QStringLiteral("-q")});
}

// Hands the strip back through `strip`. The window is parent to both the strip and the cache, so
// closing it deletes them too.
QWidget *stripWindow(const QString &folder, RepoHeaderStrip *&strip)
{
    auto *window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *cache = new GitStatusCache(GitStatusSources::shared(), window);
    static CancellationSource following;
    // Tracking is waited for before the strip is built on the cache. The token's source is static
    // so that it outlives this call, and nothing here cancels it.
    blockingWait(cache->track(QUrl::fromLocalFile(folder + QStringLiteral("/src")), following.token()));
    strip = new RepoHeaderStrip(cache, window);
    column->addWidget(strip);
    auto *below = new QLabel(QStringLiteral("  ranges/src"), window);
    below->setMinimumHeight(140);
    below->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(below, 1);
    window->resize(1040, 200);
    return window;
}

} // namespace

bool handles(const QString &mode)
{
    return mode == QLatin1String("strip") || mode == QLatin1String("branches") || mode == QLatin1String("stash");
}

int show(const QString &mode, const QStringList &arguments, const QString &folder)
{
    // --clean counts for `strip` alone; the other two modes always get the commits, stashes and
    // changed file.
    makeRepo(folder, mode == QLatin1String("strip") && arguments.contains(QLatin1String("--clean")));
    if (mode == QLatin1String("stash")) {
        auto *sheet = new StashSheet(QUrl::fromLocalFile(folder));
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->show();
        return qApp->exec();
    }
    RepoHeaderStrip *strip = nullptr;
    QWidget *window = stripWindow(folder, strip);
    window->show();
    if (mode == QLatin1String("branches")) {
        // With the strip as context, the timer does nothing if the window is closed within the 300
        // ms.
        QTimer::singleShot(300, strip, [strip] {
            strip->toggleBranchPicker();
            if (BranchPicker *picker = strip->branchPicker()) {
                QObject::connect(picker, &BranchPicker::settled, picker, [picker] {
                    // settled may come again once the new-branch bar is open; returning then keeps
                    // the name already filled in.
                    if (picker->creatingFrom())
                        return;
                    picker->beginCreate(QStringLiteral("feature/gap-count"));
                    picker->newBranchField()->setText(QStringLiteral("feature/gap-count-v2"));
                });
            }
        });
    } else if (arguments.contains(QLatin1String("--error"))) {
        // Moves the remote on after the window has read its status. Nothing is fetched into
        // `folder`, so its main lacks the remote's new commit and git refuses the push as not a
        // fast-forward.
        makeRemoteMoveOn(folder);
        QTimer::singleShot(300, strip, [strip] { strip->runRemote(RepoHeaderStrip::ActiveOp::push); });
    }
    return qApp->exec();
}

} // namespace PelkBench::RepoGallery
