#include "ToldDiffs.h"

#include "Git/GitService.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace Pelk {

ToldDiff ToldDiffs::make(const HunkRemoval &removal, const QByteArray &blob, const QByteArray &raw,
                         const QList<QByteArray> &paths, std::optional<QList<ParsedDiffLine>> lines)
{
    ToldDiff told;
    std::optional<QByteArray> text = removal.result(blob);
    if (!text)
        return told;
    told.told = true;
    told.text = std::move(*text);
    told.lines = lines ? std::move(*lines) : parseDiff(told.text);
    told.hunks = extractHunks(told.text);
    told.entryUnchanged = !paths.isEmpty() && entryText(told.text, paths) == entryText(raw, paths);
    return told;
}

// Parsing the told text of a large file takes as long as a small apply: it is not done on the
// main thread.
QFuture<ToldDiff> ToldDiffs::makeOnPool(HunkRemoval removal, QByteArray blob, QByteArray raw, QList<QByteArray> paths,
                                        std::optional<QList<ParsedDiffLine>> lines)
{
    return WorkPool::run(WorkPool::cpu(), [removal = std::move(removal), blob = std::move(blob), raw = std::move(raw),
                                           paths = std::move(paths), lines = std::move(lines)]() mutable {
        return make(removal, blob, raw, paths, std::move(lines));
    });
}

QFuture<std::optional<QList<ParsedDiffLine>>> ToldDiffs::parseAheadOnPool(HunkRemoval removal)
{
    return WorkPool::run(WorkPool::cpu(), [removal = std::move(removal)]() -> std::optional<QList<ParsedDiffLine>> {
        // The old id stands in for the new one: as long, and never the other side's.
        const std::optional<QByteArray> text = removal.result(removal.changedBlob());
        if (!text)
            return std::nullopt;
        return parseDiff(*text);
    });
}

QFuture<std::optional<ToldDiff>> ToldDiffs::prepare(HunkRemoval removal, QByteArray raw, QList<QByteArray> paths,
                                                    QFuture<std::optional<QByteArray>> blob,
                                                    QFuture<std::optional<QList<ParsedDiffLine>>> lines)
{
    // Waited for and made on a pool thread, one step after the other: a hand-over to the main
    // thread between them waited for whatever it was drawing meanwhile, at times longer than
    // git's whole apply.
    return WorkPool::run(WorkPool::io(), [removal = std::move(removal), raw = std::move(raw), paths = std::move(paths), blob,
                                          lines]() -> std::optional<ToldDiff> {
        std::optional<QByteArray> id;
        try {
            WorkPool::waitFor(blob);
            id = blob.result();
        } catch (...) {
            qCInfo(lcGit) << "the blob after an apply unread, the diff is read again:" << droppedFailure();
            id.reset();
        }
        if (!id)
            return std::nullopt;
        WorkPool::waitFor(lines);
        return make(removal, *id, raw, paths, lines.result());
    });
}

QCoro::Task<std::optional<QByteArray>> ToldDiffs::blobAfterApply(HunkRemoval removal, bool workTree, QUrl root)
{
    GitService &git = GitService::shared();
    try {
        if (workTree) {
            // A discard is told only when git wrote the hunk's old lines and nothing else.
            QFuture<std::optional<QByteArray>> checked = git.abbreviatedBlobAfterDiscard(removal, root);
            co_return co_await WorkPool::joining(checked);
        }
        if (removal.sectionGone())
            co_return QByteArray();
        QFuture<QByteArray> naming = git.abbreviatedBlob(removal.path(), root);
        co_return co_await WorkPool::joining(naming);
    } catch (...) {
        qCInfo(lcGit) << "the blob after an apply unnamed, the diff is read again:" << droppedFailure();
        co_return std::nullopt;
    }
}

QByteArray ToldDiffs::entryText(const QByteArray &raw, const QList<QByteArray> &paths)
{
    const std::optional<QList<DiffSection>> sections = paths.isEmpty() ? std::nullopt : sectionsOf(raw, paths);
    if (!sections)
        return raw;
    QByteArray text;
    for (const DiffSection &section : *sections)
        text += QByteArrayView(raw).sliced(section.start, section.end - section.start);
    return text;
}

std::optional<QList<DiffSection>> ToldDiffs::sectionsOf(QByteArrayView diff, const QList<QByteArray> &paths)
{
    QList<DiffSection> found;
    for (DiffSection &section : DiffSection::inText(diff)) {
        if (section.paths.isEmpty())
            return std::nullopt;
        const auto named = [&paths](const QByteArray &path) { return paths.contains(path); };
        const bool any = std::any_of(section.paths.cbegin(), section.paths.cend(), named);
        if (any && !std::all_of(section.paths.cbegin(), section.paths.cend(), named))
            return std::nullopt;
        if (any)
            found.append(std::move(section));
    }
    return found;
}

} // namespace Pelk
