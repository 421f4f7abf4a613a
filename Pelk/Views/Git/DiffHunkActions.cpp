// Each action runs on the main thread and awaits the git service; after every suspension it
// checks that the sheet still exists and that its result is still wanted.
#include "DiffHunkActions.h"

#include "GitFailureText.h"
#include "HunkLinePickerSheet.h"

#include "Git/DiffSection.h"
#include "Git/GitService.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Logging.h"
#include "Platform/PathNames.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

namespace Pelk {

namespace {

QString linesText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" line") : QStringLiteral(" lines"));
}

} // namespace

DiffHunkActions::DiffHunkActions(Sheet &sheet, QObject *parent)
    : QObject(parent)
    , m_sheet(sheet)
{
}

DiffHunkActions::~DiffHunkActions()
{
    // The picker is a window of its own; it goes with the sheet it belongs to.
    delete m_picker.data();
}

void DiffHunkActions::editLines(const DiffHunk &hunk, QWidget *window)
{
    closePicker();
    m_editingHunk = hunk;
    const LinePickDirection direction = m_sheet.showsStaged() ? LinePickDirection::unstage : LinePickDirection::stage;
    QPointer<DiffHunkActions> self(this);
    auto *picker = new HunkLinePickerSheet(
        hunk, direction,
        [self, hunk](const QSet<int> &picked) {
            if (!self)
                return;
            self->stagePartialHunk(hunk, picked);
            self->closePicker();
        },
        [self] {
            if (self)
                self->closePicker();
        },
        window);
    picker->setWindowModality(Qt::WindowModal);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker = picker;
    picker->open();
}

void DiffHunkActions::closePicker()
{
    m_editingHunk.reset();
    if (HunkLinePickerSheet *picker = m_picker.data()) {
        m_picker.clear();
        picker->close();
    }
}

QCoro::Task<> DiffHunkActions::applyHunkPatch(QByteArray patch, bool cached, bool reverse, QString success, bool changesWorkTree,
                                              QByteArray fileHeader)
{
    m_inFlight = true;
    m_sheet.refresh();
    const QUrl root = m_sheet.repoRoot();
    QFuture<void> applied = GitService::shared().applyPatch(patch, cached, reverse, root);
    QCoro::Task<> acting = finishHunkAction(std::move(applied), std::move(success), changesWorkTree, std::move(fileHeader));
    co_await acting;
}

QCoro::Task<> DiffHunkActions::finishHunkAction(QFuture<void> action, QString success, bool changesWorkTree, QByteArray fileHeader,
                                                std::optional<Derivation> derivation)
{
    QPointer<DiffHunkActions> self(this);
    m_inFlight = true;
    m_sheet.refresh();
    // What the sheet shows now (a shared copy; its entry is cut out only if the diff is read
    // again): an action that git takes without changing the entry (a submodule it cannot move,
    // a change the whitespace rules undo) is told as such.
    const QList<QByteArray> paths = DiffSection::pathsOf(fileHeader);
    const QByteArray shownBefore = m_sheet.raw();
    std::exception_ptr failure;
    try {
        co_await WorkPool::joining(action);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // git changes nothing when it refuses; the diff on screen still holds.
        m_inFlight = false;
        showFailure(QStringLiteral("Failed: ") + gitFailureText(failure));
        co_return;
    }
    if (changesWorkTree)
        m_sheet.workTreeChanged();
    std::optional<bool> toldUnchanged;
    m_lastTold = false;
    if (derivation) {
        QCoro::Task<std::optional<bool>> deriving = showDerived(std::move(*derivation), paths);
        toldUnchanged = co_await deriving;
        if (!self)
            co_return;
        m_lastTold = toldUnchanged.has_value();
    }
    if (!toldUnchanged) {
        QCoro::Task<> reload = reloadAfterApply(fileHeader, !changesWorkTree);
        co_await reload;
        if (!self)
            co_return;
    }
    // The diff is read again (or told) first, so the banner says what was done, or that
    // nothing was.
    const bool unchanged = toldUnchanged ? *toldUnchanged
        : !m_sheet.hasFailed() && !paths.isEmpty()
            && ToldDiffs::entryText(m_sheet.raw(), paths) == ToldDiffs::entryText(shownBefore, paths);
    tellOutcome(unchanged, paths, success);
}

void DiffHunkActions::showFailure(const QString &sentence)
{
    m_banner = sentence;
    m_bannerFailed = true;
    m_sheet.refresh();
}

void DiffHunkActions::tellOutcome(bool unchanged, const QList<QByteArray> &paths, const QString &success)
{
    if (unchanged) {
        m_banner = QStringLiteral("Nothing changed: git left “") + FileNameCodec::display(FileNameCodec::decode(paths.first()))
            + QStringLiteral("” as it was.");
    } else {
        m_banner = success;
    }
    m_bannerFailed = unchanged;
    m_inFlight = false;
    m_sheet.refresh();
}

QCoro::Task<> DiffHunkActions::actOnWholeEntry(DiffHunk hunk, WholeEntryAction action)
{
    const QList<QByteArray> paths = DiffSection::pathsOf(hunk.header);
    if (paths.isEmpty()) {
        showFailure(QStringLiteral("Couldn't tell which file this hunk belongs to."));
        co_return;
    }
    const QUrl root = m_sheet.repoRoot();
    const QUrl entry = FileNameCodec::fileUrl(PathNames::withoutTrailingSlashes(FileNameCodec::localPath(root)) + QLatin1Char('/')
                                              + FileNameCodec::decode(paths.first()));
    const bool submodule = hunk.entry == DiffHunk::Entry::submodule;
    const QString what = submodule ? QStringLiteral("Submodule change ") : QStringLiteral("Type change ");
    GitService &git = GitService::shared();
    QFuture<void> running;
    QString success;
    switch (action) {
    case WholeEntryAction::stage:
        running = git.stage({entry}, root);
        success = what + QStringLiteral("staged.");
        break;
    case WholeEntryAction::unstage:
        running = git.unstage({entry}, root);
        success = what + QStringLiteral("unstaged.");
        break;
    case WholeEntryAction::discard:
        // git's checkout leaves a submodule's work tree where it is; its update moves it back.
        running = submodule ? git.discardSubmodule(entry, root) : git.discard({entry}, root);
        success = what + QStringLiteral("discarded from working tree.");
        break;
    }
    QCoro::Task<> acting = finishHunkAction(std::move(running), std::move(success), action == WholeEntryAction::discard, hunk.header);
    co_await acting;
}

QCoro::Task<> DiffHunkActions::reloadAfterApply(QByteArray fileHeader, bool indexChanged)
{
    const QList<QByteArray> paths = DiffSection::pathsOf(fileHeader);
    const std::optional<DiffSection> section =
        m_sheet.showsOneFile() || m_sheet.showsPrefetched() || paths.size() != 1 || pairingMayChange(indexChanged)
        ? std::nullopt
        : DiffSection::soleChange(m_sheet.raw(), paths.first());
    if (!section) {
        QCoro::Task<> whole = m_sheet.load();
        co_await whole;
        co_return;
    }
    QPointer<DiffHunkActions> self(this);
    const quint64 generation = m_sheet.beginLoad();
    const QUrl root = m_sheet.repoRoot();
    const QUrl file = FileNameCodec::fileUrl(FileNameCodec::localPath(root) + QLatin1Char('/') + FileNameCodec::decode(paths.first()));
    QFuture<QByteArray> diff = GitService::shared().diffBytes(QList<QUrl>{file}, m_sheet.showsStaged(), root);
    std::exception_ptr failure;
    QByteArray text;
    try {
        text = co_await WorkPool::joining(diff);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_sheet.loadGeneration())
        co_return;
    // The file's new section goes where its old one was: git orders sections by their paths,
    // so a section of the same one path keeps its place. Any other outcome (the file now
    // made, renamed or copied, or more than its section printed) is read whole.
    const std::optional<DiffSection> fresh = DiffSection::soleChange(text, paths.first());
    const bool fits = text.isEmpty() || (fresh && fresh->start == 0 && fresh->end == text.size());
    const QByteArray &raw = m_sheet.raw();
    const std::optional<DiffSection> now = DiffSection::soleChange(raw, paths.first());
    if (failure) {
        m_sheet.finishLoad(gitFailureText(failure));
    } else if (fits && now) {
        // The section is found again: the text may have changed while git ran.
        m_sheet.showRaw(QByteArrayView(raw).first(now->start).toByteArray() + text + QByteArrayView(raw).sliced(now->end).toByteArray());
        m_sheet.finishLoad(std::nullopt);
    } else {
        QCoro::Task<> whole = m_sheet.load();
        co_await whole;
    }
}

bool DiffHunkActions::pairingMayChange(bool indexChanged) const
{
    // In a sheet of the work tree the index is the old side: a file changed there is
    // compared anew with every file made, and may become the source of a copy (under
    // diff.renames=copies) that was none, or stop being one.
    return indexChanged && !m_sheet.showsStaged() && DiffSection::holdsCreation(m_sheet.raw());
}

std::optional<HunkRemoval> DiffHunkActions::planRemoval(const DiffHunk &hunk, HunkAction action) const
{
    if (m_sheet.showsPrefetched() || m_sheet.isLoading() || m_sheet.hasFailed() || m_sheet.showsStaged() != (action == HunkAction::unstage))
        return std::nullopt;
    const QByteArray &raw = m_sheet.raw();
    // The hunk must be one of the text on screen (the hunks panel cuts them from it).
    const auto place = reinterpret_cast<quintptr>(hunk.body().data());
    const auto text = reinterpret_cast<quintptr>(raw.constData());
    if (hunk.body().isEmpty() || place < text || place + quintptr(hunk.body().size()) > text + quintptr(raw.size()))
        return std::nullopt;
    // Another file's section that names this one (a copy or rename from it) may change with
    // it: the copy no longer found once the file is unchanged, another similarity. Only git
    // can tell.
    const QList<QByteArray> paths = DiffSection::pathsOf(hunk.header);
    if (paths.isEmpty() || !ToldDiffs::sectionsOf(raw, paths) || pairingMayChange(action == HunkAction::stage))
        return std::nullopt;
    return HunkRemoval::plan(raw, qsizetype(place - text), action);
}

QCoro::Task<> DiffHunkActions::applyWholeHunk(DiffHunk hunk, HunkAction action, QString success)
{
    const bool cached = action != HunkAction::discard;
    const bool reverse = action != HunkAction::stage;
    const bool changesWorkTree = action == HunkAction::discard;
    GitService &git = GitService::shared();
    const QUrl root = m_sheet.repoRoot();
    // git starts on the patch first; the new diff is planned while it applies (the text on
    // screen stays until this resumes).
    QFuture<QByteArray> warnings = git.applyPatchWarnings(hunkPatch(hunk), cached, reverse, root);
    std::optional<HunkRemoval> removal = planRemoval(hunk, action);
    if (!removal) {
        QCoro::Task<> acting = finishHunkAction(QFuture<void>(warnings), std::move(success), changesWorkTree, hunk.header);
        co_await acting;
        co_return;
    }
    const QByteArray &raw = m_sheet.raw();
    Derivation derivation{std::move(*removal), raw, m_sheet.loadGeneration(), changesWorkTree, warnings, std::nullopt, {}, std::nullopt};
    derivation.lines = ToldDiffs::parseAheadOnPool(derivation.removal);
    // Asked while git applies: the answers do not depend on the apply.
    if (derivation.removal.needsDefaultHeadings())
        derivation.defaultHeadings = git.usesDefaultHeadings(derivation.removal.path(), root);
    if (!changesWorkTree) {
        // A section that goes names no blob.
        QFuture<std::optional<QByteArray>> blob = derivation.removal.sectionGone()
            ? QtFuture::makeReadyFuture(std::optional<QByteArray>(QByteArray()))
            : git.abbreviatedBlobAfter(derivation.removal, root);
        derivation.told =
            ToldDiffs::prepare(derivation.removal, raw, DiffSection::pathsOf(hunk.header), std::move(blob), derivation.lines);
    }
    QCoro::Task<> acting =
        finishHunkAction(QFuture<void>(warnings), std::move(success), changesWorkTree, hunk.header, std::move(derivation));
    co_await acting;
}

QCoro::Task<std::optional<bool>> DiffHunkActions::showDerived(Derivation derivation, QList<QByteArray> paths)
{
    QPointer<DiffHunkActions> self(this);
    // git said something (a whitespace rule that fixed lines, say): what it did is read back.
    if (!derivation.warnings.result().isEmpty())
        co_return std::nullopt;
    try {
        if (derivation.defaultHeadings) {
            const bool defaults = co_await WorkPool::joining(*derivation.defaultHeadings);
            if (!defaults)
                co_return std::nullopt;
        }
    } catch (...) {
        qCInfo(lcGit) << "the diff's headings unread, the diff is read again:" << droppedFailure();
        co_return std::nullopt;
    }
    std::optional<ToldDiff> told;
    if (derivation.told)
        told = co_await WorkPool::joining(*derivation.told);
    if (!told) {
        // The blob id was not found while git applied (or the work tree is what changed): it
        // is asked of git now.
        if (!self)
            co_return std::nullopt;
        QCoro::Task<std::optional<QByteArray>> naming =
            ToldDiffs::blobAfterApply(derivation.removal, derivation.workTreeBlob, m_sheet.repoRoot());
        std::optional<QByteArray> blob = co_await naming;
        if (!blob)
            co_return std::nullopt;
        std::optional<QList<ParsedDiffLine>> parsed = co_await WorkPool::joining(derivation.lines);
        if (!self)
            co_return std::nullopt;
        QFuture<ToldDiff> making =
            ToldDiffs::makeOnPool(derivation.removal, std::move(*blob), derivation.raw, paths, std::move(parsed));
        told = co_await WorkPool::joining(making);
    }
    // Anything loaded or started since leaves the plan behind.
    if (!self || m_sheet.isLoading() || derivation.generation != m_sheet.loadGeneration()
        || m_sheet.raw().constData() != derivation.raw.constData())
        co_return std::nullopt;
    if (!told->told)
        co_return std::nullopt;
    const bool unchanged = told->entryUnchanged;
    m_sheet.showTold(std::move(*told));
    m_sheet.finishLoad(std::nullopt);
    co_return unchanged;
}

QCoro::Task<> DiffHunkActions::stageHunk(DiffHunk hunk, bool reverse)
{
    if (hunk.isWholeEntry()) {
        QCoro::Task<> whole = actOnWholeEntry(std::move(hunk), reverse ? WholeEntryAction::unstage : WholeEntryAction::stage);
        co_await whole;
        co_return;
    }
    // The diff is told or read again right after, so the banner says only what was done.
    QString success = reverse ? QStringLiteral("Hunk unstaged.") : QStringLiteral("Hunk staged.");
    QCoro::Task<> applying = applyWholeHunk(std::move(hunk), reverse ? HunkAction::unstage : HunkAction::stage, std::move(success));
    co_await applying;
}

QCoro::Task<> DiffHunkActions::discardHunk(DiffHunk hunk)
{
    if (hunk.isWholeEntry()) {
        QCoro::Task<> whole = actOnWholeEntry(std::move(hunk), WholeEntryAction::discard);
        co_await whole;
        co_return;
    }
    QCoro::Task<> applying = applyWholeHunk(std::move(hunk), HunkAction::discard, QStringLiteral("Hunk discarded from working tree."));
    co_await applying;
}

QCoro::Task<> DiffHunkActions::stagePartialHunk(DiffHunk hunk, QSet<int> lines)
{
    if (lines.isEmpty())
        co_return;
    if (hunk.isWholeEntry()) {
        // git takes such an entry only whole: a patch of some of its lines fails or does nothing.
        showFailure(QStringLiteral("Lines of a type change or a submodule can't be picked: stage the whole entry."));
        co_return;
    }
    // In a sheet of staged changes the picked lines leave the index: the patch is built from
    // the index's side and applied in reverse.
    const bool unstaging = m_sheet.showsStaged();
    const std::optional<QByteArray> patch =
        synthesizePartialHunkPatch(hunk, lines, unstaging ? LinePickDirection::unstage : LinePickDirection::stage);
    if (!patch) {
        showFailure(QStringLiteral("Couldn't build a partial patch (header parse failed)."));
        co_return;
    }
    QString success = (unstaging ? QStringLiteral("Unstaged ") : QStringLiteral("Staged ")) + linesText(lines.size())
        + QStringLiteral(" from this hunk.");
    QCoro::Task<> applying = applyHunkPatch(*patch, true, unstaging, std::move(success), false, hunk.header);
    co_await applying;
}

} // namespace Pelk
