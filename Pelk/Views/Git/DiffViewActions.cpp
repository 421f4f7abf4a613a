// The diff sheet's actions: loading the diff, the hunk and line actions, the blame and the AI
// summary. Each runs on the main thread and awaits the git service or the summariser; after
// every suspension it checks that the view still exists and that its result is still wanted.
#include "DiffView.h"

#include "LatestLoad.h"
#include "DiffRowsModel.h"
#include "GitFailureText.h"
#include "ToldDiffs.h"

#include "AI/AISummariser.h"
#include "Git/DiffSection.h"
#include "Git/GitError.h"
#include "Git/GitService.h"
#include "Models/AI/AIPreferences.h"
#include "Platform/FileNameCodec.h"
#include "Platform/GraphemeText.h"
#include "Platform/Logging.h"
#include "Platform/PathNames.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace Pelk {

namespace {

// The diff of one file, or of the whole repository with the entries git could not diff in
// its time left out.
QCoro::Task<DiffReads::Whole> readDiff(std::optional<QUrl> url, bool staged, QUrl root)
{
    if (url) {
        QFuture<QByteArray> one = GitService::shared().diffBytes(url, staged, root);
        // Named before it goes into the braces: GCC 12 destroys an awaited value that
        // initialises an aggregate's member in place while the member still holds its bits,
        // which let the diff's bytes go while the sheet showed them.
        QByteArray text = co_await WorkPool::joining(one);
        co_return DiffReads::Whole{std::move(text), {}};
    }
    QFuture<DiffReads::Whole> all = GitService::shared().wholeDiffBytes(staged, root);
    co_return co_await WorkPool::joining(all);
}

// What the sheet says of the entries left out: each one's sentence.
std::optional<QString> leftOutText(const QList<GitError> &leftOut)
{
    if (leftOut.isEmpty())
        return std::nullopt;
    QStringList sentences;
    for (const GitError &error : leftOut)
        sentences << error.message();
    return sentences.join(QLatin1Char(' '));
}

QString linesText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" line") : QStringLiteral(" lines"));
}

} // namespace

QCoro::Task<> DiffView::load()
{
    QPointer<QObject> self(this);
    const quint64 generation = ++m_loadGeneration;
    const quint64 *loads = &m_loadGeneration;
    m_loading = true;
    refresh();
    m_leftOutNote.reset();
    if (m_key.prefetched) {
        showRaw(*m_key.prefetched);
        m_error.reset();
        m_loading = false;
        refresh();
        Q_EMIT loaded();
        co_return;
    }
    const std::optional<QUrl> url = m_key.url;
    const QUrl root = m_key.repoRoot;
    QCoro::Task<DiffReads::Whole> reading = readDiff(url, m_key.staged, root);
    // A load that a newer one replaced (another key, a reload after an action) says nothing.
    const std::optional<LoadOutcome<DiffReads::Whole>> outcome = co_await latestLoad(self, loads, generation, std::move(reading));
    if (!outcome)
        co_return;
    if (outcome->failure) {
        m_error = gitFailureText(outcome->failure); // the text of the last success stays for the hunks panel
    } else if (outcome->value.text.isEmpty() && !outcome->value.leftOut.isEmpty()) {
        m_error = leftOutText(outcome->value.leftOut); // nothing but what ran out of time
    } else {
        showRaw(outcome->value.text);
        m_leftOutNote = leftOutText(outcome->value.leftOut);
        m_error.reset();
    }
    m_loading = false;
    refresh();
    Q_EMIT loaded();
}

QCoro::Task<> DiffView::applyHunkPatch(QByteArray patch, bool cached, bool reverse, QString success, bool changesWorkTree,
                                       QByteArray fileHeader)
{
    m_hunkActionInFlight = true;
    refresh();
    const QUrl root = m_key.repoRoot;
    QFuture<void> applied = GitService::shared().applyPatch(patch, cached, reverse, root);
    QCoro::Task<> acting = finishHunkAction(std::move(applied), std::move(success), changesWorkTree, std::move(fileHeader));
    co_await acting;
}

QCoro::Task<> DiffView::finishHunkAction(QFuture<void> action, QString success, bool changesWorkTree, QByteArray fileHeader,
                                         std::optional<Derivation> derivation)
{
    QPointer<DiffView> self(this);
    m_hunkActionInFlight = true;
    refresh();
    // What the sheet shows now (a shared copy; its entry is cut out only if the diff is read
    // again): an action that git takes without changing the entry (a submodule it cannot move,
    // a change the whitespace rules undo) is told as such.
    const QList<QByteArray> paths = DiffSection::pathsOf(fileHeader);
    const QByteArray shownBefore = m_raw;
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
        m_hunkBanner = QStringLiteral("Failed: ") + gitFailureText(failure);
        m_hunkBannerFailed = true;
        m_hunkActionInFlight = false;
        refresh();
        co_return;
    }
    if (changesWorkTree && m_showBlame) {
        // The blame is of the work tree, which just changed.
        ++m_blameGeneration;
        m_blameLoading = false;
        m_blameByNewLine.clear();
        m_rows->setBlame(m_blameByNewLine, m_showBlame);
        loadBlameIfNeeded();
    }
    std::optional<bool> toldUnchanged;
    m_lastHunkActionTold = false;
    if (derivation) {
        QCoro::Task<std::optional<bool>> deriving = showDerived(std::move(*derivation), paths);
        toldUnchanged = co_await deriving;
        if (!self)
            co_return;
        m_lastHunkActionTold = toldUnchanged.has_value();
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
        : !m_error && !paths.isEmpty() && ToldDiffs::entryText(m_raw, paths) == ToldDiffs::entryText(shownBefore, paths);
    if (unchanged) {
        m_hunkBanner = QStringLiteral("Nothing changed: git left “") + FileNameCodec::display(FileNameCodec::decode(paths.first()))
            + QStringLiteral("” as it was.");
    } else {
        m_hunkBanner = success;
    }
    m_hunkBannerFailed = unchanged;
    m_hunkActionInFlight = false;
    refresh();
}

QCoro::Task<> DiffView::actOnWholeEntry(DiffHunk hunk, WholeEntryAction action)
{
    const QList<QByteArray> paths = DiffSection::pathsOf(hunk.header);
    if (paths.isEmpty()) {
        m_hunkBanner = QStringLiteral("Couldn't tell which file this hunk belongs to.");
        m_hunkBannerFailed = true;
        refresh();
        co_return;
    }
    const QUrl root = m_key.repoRoot;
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

QCoro::Task<> DiffView::reloadAfterApply(QByteArray fileHeader, bool indexChanged)
{
    const QList<QByteArray> paths = DiffSection::pathsOf(fileHeader);
    const std::optional<DiffSection> section = m_key.url || m_key.prefetched || paths.size() != 1 || pairingMayChange(indexChanged)
        ? std::nullopt
        : DiffSection::soleChange(m_raw, paths.first());
    if (!section) {
        QCoro::Task<> whole = load();
        co_await whole;
        co_return;
    }
    QPointer<DiffView> self(this);
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    refresh();
    const QUrl root = m_key.repoRoot;
    const QUrl file = FileNameCodec::fileUrl(FileNameCodec::localPath(root) + QLatin1Char('/') + FileNameCodec::decode(paths.first()));
    QFuture<QByteArray> diff = GitService::shared().diffBytes(QList<QUrl>{file}, m_key.staged, root);
    std::exception_ptr failure;
    QByteArray text;
    try {
        text = co_await WorkPool::joining(diff);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_loadGeneration)
        co_return;
    // The file's new section goes where its old one was: git orders sections by their paths,
    // so a section of the same one path keeps its place. Any other outcome (the file now
    // made, renamed or copied, or more than its section printed) is read whole.
    const std::optional<DiffSection> fresh = DiffSection::soleChange(text, paths.first());
    const bool fits = text.isEmpty() || (fresh && fresh->start == 0 && fresh->end == text.size());
    const std::optional<DiffSection> now = DiffSection::soleChange(m_raw, paths.first());
    if (failure) {
        m_error = gitFailureText(failure);
    } else if (fits && now) {
        // The section is found again: the text may have changed while git ran.
        showRaw(QByteArrayView(m_raw).first(now->start).toByteArray() + text + QByteArrayView(m_raw).sliced(now->end).toByteArray());
        m_error.reset();
    } else {
        QCoro::Task<> whole = load();
        co_await whole;
        co_return;
    }
    m_loading = false;
    refresh();
    Q_EMIT loaded();
}

bool DiffView::pairingMayChange(bool indexChanged) const
{
    // In a sheet of the work tree the index is the old side: a file changed there is
    // compared anew with every file made, and may become the source of a copy (under
    // diff.renames=copies) that was none, or stop being one.
    return indexChanged && !m_key.staged && DiffSection::holdsCreation(m_raw);
}

std::optional<HunkRemoval> DiffView::planRemoval(const DiffHunk &hunk, HunkAction action) const
{
    if (m_key.prefetched || m_loading || m_error || m_key.staged != (action == HunkAction::unstage))
        return std::nullopt;
    // The hunk must be one of the text on screen (the hunks panel cuts them from it).
    const auto place = reinterpret_cast<quintptr>(hunk.body().data());
    const auto text = reinterpret_cast<quintptr>(m_raw.constData());
    if (hunk.body().isEmpty() || place < text || place + quintptr(hunk.body().size()) > text + quintptr(m_raw.size()))
        return std::nullopt;
    // Another file's section that names this one (a copy or rename from it) may change with
    // it: the copy no longer found once the file is unchanged, another similarity. Only git
    // can tell.
    const QList<QByteArray> paths = DiffSection::pathsOf(hunk.header);
    if (paths.isEmpty() || !ToldDiffs::sectionsOf(m_raw, paths) || pairingMayChange(action == HunkAction::stage))
        return std::nullopt;
    return HunkRemoval::plan(m_raw, qsizetype(place - text), action);
}

QCoro::Task<> DiffView::applyWholeHunk(DiffHunk hunk, HunkAction action, QString success)
{
    const bool cached = action != HunkAction::discard;
    const bool reverse = action != HunkAction::stage;
    const bool changesWorkTree = action == HunkAction::discard;
    GitService &git = GitService::shared();
    const QUrl root = m_key.repoRoot;
    // git starts on the patch first; the new diff is planned while it applies (the text on
    // screen stays until this resumes).
    QFuture<QByteArray> warnings = git.applyPatchWarnings(hunkPatch(hunk), cached, reverse, root);
    std::optional<HunkRemoval> removal = planRemoval(hunk, action);
    if (!removal) {
        QCoro::Task<> acting = finishHunkAction(QFuture<void>(warnings), std::move(success), changesWorkTree, hunk.header);
        co_await acting;
        co_return;
    }
    Derivation derivation{std::move(*removal), m_raw, m_loadGeneration, changesWorkTree, warnings, std::nullopt, {}, std::nullopt};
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
            ToldDiffs::prepare(derivation.removal, m_raw, DiffSection::pathsOf(hunk.header), std::move(blob), derivation.lines);
    }
    QCoro::Task<> acting =
        finishHunkAction(QFuture<void>(warnings), std::move(success), changesWorkTree, hunk.header, std::move(derivation));
    co_await acting;
}

QCoro::Task<std::optional<bool>> DiffView::showDerived(Derivation derivation, QList<QByteArray> paths)
{
    QPointer<DiffView> self(this);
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
            ToldDiffs::blobAfterApply(derivation.removal, derivation.workTreeBlob, m_key.repoRoot);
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
    if (!self || m_loading || derivation.generation != m_loadGeneration || m_raw.constData() != derivation.raw.constData())
        co_return std::nullopt;
    if (!told->told)
        co_return std::nullopt;
    const bool unchanged = told->entryUnchanged;
    showTold(std::move(*told));
    m_error.reset();
    refresh();
    Q_EMIT loaded();
    co_return unchanged;
}

QCoro::Task<> DiffView::stageHunk(DiffHunk hunk, bool reverse)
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

QCoro::Task<> DiffView::discardHunk(DiffHunk hunk)
{
    if (hunk.isWholeEntry()) {
        QCoro::Task<> whole = actOnWholeEntry(std::move(hunk), WholeEntryAction::discard);
        co_await whole;
        co_return;
    }
    QCoro::Task<> applying = applyWholeHunk(std::move(hunk), HunkAction::discard, QStringLiteral("Hunk discarded from working tree."));
    co_await applying;
}

QCoro::Task<> DiffView::stagePartialHunk(DiffHunk hunk, QSet<int> lines)
{
    if (lines.isEmpty())
        co_return;
    if (hunk.isWholeEntry()) {
        // git takes such an entry only whole: a patch of some of its lines fails or does nothing.
        m_hunkBanner = QStringLiteral("Lines of a type change or a submodule can't be picked: stage the whole entry.");
        m_hunkBannerFailed = true;
        refresh();
        co_return;
    }
    // In a sheet of staged changes the picked lines leave the index: the patch is built from
    // the index's side and applied in reverse.
    const bool unstaging = m_key.staged;
    const std::optional<QByteArray> patch =
        synthesizePartialHunkPatch(hunk, lines, unstaging ? LinePickDirection::unstage : LinePickDirection::stage);
    if (!patch) {
        m_hunkBanner = QStringLiteral("Couldn't build a partial patch (header parse failed).");
        m_hunkBannerFailed = true;
        m_hunkActionInFlight = false;
        refresh();
        co_return;
    }
    QString success = (unstaging ? QStringLiteral("Unstaged ") : QStringLiteral("Staged ")) + linesText(lines.size())
        + QStringLiteral(" from this hunk.");
    QCoro::Task<> applying = applyHunkPatch(*patch, true, unstaging, std::move(success), false, hunk.header);
    co_await applying;
}

QCoro::Task<> DiffView::loadBlameIfNeeded()
{
    if (!m_key.url || m_key.prefetched || !m_blameByNewLine.isEmpty() || m_blameLoading)
        co_return;
    QPointer<DiffView> self(this);
    m_blameLoading = true;
    const quint64 generation = m_blameGeneration;
    const QUrl file = *m_key.url;
    const QUrl root = m_key.repoRoot;
    QFuture<QList<BlameLine>> blame = GitService::shared().blame(file, root);
    QList<BlameLine> lines;
    bool failed = false;
    try {
        lines = co_await WorkPool::joining(blame);
    } catch (...) {
        qCInfo(lcGit) << "the diff's blame unread:" << droppedFailure();
        failed = true; // an untracked file, a folder, the time limit: the rows keep their look
    }
    if (!self || generation != m_blameGeneration)
        co_return;
    m_blameLoading = false;
    if (failed)
        co_return;
    QHash<int, BlameLine> byLine;
    byLine.reserve(lines.size());
    for (BlameLine &line : lines)
        byLine.insert(line.line, std::move(line));
    m_blameByNewLine = std::move(byLine);
    m_rows->setBlame(m_blameByNewLine, m_showBlame);
    refresh();
}

QString DiffView::summaryInput(QByteArrayView raw)
{
    GraphemeText::Prefix shown = GraphemeText::firstOfUtf8(raw, summaryCharacterCap);
    return shown.cut ? shown.text + QStringLiteral("\n…[truncated]") : shown.text;
}

QCoro::Task<> DiffView::runSummariseDiff()
{
    QPointer<DiffView> self(this);
    const std::shared_ptr<AISummariser> summariser = m_ai->summariser();
    if (!summariser) {
        m_aiSummaryError = QStringLiteral("AI provider not configured.");
        refresh();
        co_return;
    }
    m_aiSummary = QString(QLatin1String(""));
    m_aiSummaryError.reset();
    m_aiSummaryLoading = true;
    refresh();
    AITextStream stream = summariser->streamSummariseDiff(summaryInput(m_raw));
    std::optional<QString> failure;
    for (;;) {
        QCoro::Task<std::optional<AITextEvent>> next = stream.next();
        std::optional<AITextEvent> event = co_await next;
        if (!self)
            co_return; // dropping the stream tells the provider to stop
        if (!event)
            break;
        if (event->isFailure()) {
            failure = event->errorMessage();
            break;
        }
        if (!m_aiSummary)
            m_aiSummary = QString(QLatin1String(""));
        m_aiSummary->append(event->value.value_or(QString()));
    }
    if (failure) {
        m_aiSummary.reset(); // what arrived before the failure is dropped
        m_aiSummaryError = *failure;
    } else if (!m_aiSummary || m_aiSummary->isEmpty()) {
        m_aiSummary.reset();
        m_aiSummaryError = QStringLiteral("Provider returned no content.");
    }
    m_aiSummaryLoading = false;
    refresh();
}

} // namespace Pelk
