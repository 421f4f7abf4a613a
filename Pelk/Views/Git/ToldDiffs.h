#pragma once

#include "Git/DiffSection.h"
#include "Git/HunkRemoval.h"
#include "Git/UnifiedDiff.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QUrl>

#include <optional>

namespace Pelk {

// The told diff as the rows and the hunks panel take it, made off the main thread.
struct ToldDiff
{
    bool told = false; // false: the blob id doesn't fit the plan, the diff is read again
    QByteArray text;
    QList<ParsedDiffLine> lines;
    QList<DiffHunk> hunks;
    bool entryUnchanged = false; // the acted-on file's sections read as they did before
};

// The diff a whole hunk's action leaves, told from the diff on screen (HunkRemoval) and the
// changed side's new blob id instead of git reading the file's diff again; the parsing and the
// waiting run on the pools. The diff sheet (DiffView) decides when a told diff is trusted.
class ToldDiffs
{
public:
    // `lines`: the told text's lines, parsed ahead (see parseAheadOnPool); parsed here when none.
    static ToldDiff make(const HunkRemoval &removal, const QByteArray &blob, const QByteArray &raw,
                         const QList<QByteArray> &paths, std::optional<QList<ParsedDiffLine>> lines);
    static QFuture<ToldDiff> makeOnPool(HunkRemoval removal, QByteArray blob, QByteArray raw, QList<QByteArray> paths,
                                        std::optional<QList<ParsedDiffLine>> lines);
    // The told text's lines, parsed while git applies: the new blob id only replaces the old
    // one's hex digits in the "index" line (a told id is as long as the old one), so the lines
    // are the same whatever it is. None where the text can't be told.
    static QFuture<std::optional<QList<ParsedDiffLine>>> parseAheadOnPool(HunkRemoval removal);
    // The told diff, made while git applies once the index's new blob id is known; nothing
    // when the id could not be found then (it is asked of git after the apply).
    static QFuture<std::optional<ToldDiff>> prepare(HunkRemoval removal, QByteArray raw, QList<QByteArray> paths,
                                                    QFuture<std::optional<QByteArray>> blob,
                                                    QFuture<std::optional<QList<ParsedDiffLine>>> lines);
    // The changed side's blob id for a told diff, asked of git after the apply; none when it
    // can't be told (a discard after which the work tree is not what the hunk alone makes).
    static QCoro::Task<std::optional<QByteArray>> blobAfterApply(HunkRemoval removal, bool workTree, QUrl root);
    // The sections of `raw` that name `paths`, joined; all of `raw` when they can't be told apart.
    static QByteArray entryText(const QByteArray &raw, const QList<QByteArray> &paths);
    // Where the sections of `diff` that name any of `paths` are, when every path they name is
    // among them (a section that also names another path, or none that can be read, would be
    // changed by a diff of those paths alone: none then). Empty when no section names them.
    static std::optional<QList<DiffSection>> sectionsOf(QByteArrayView diff, const QList<QByteArray> &paths);
};

} // namespace Pelk
