#pragma once

#include "GitRunner.h"

#include <QByteArray>
#include <QUrl>

#include <optional>

namespace Pelk {

class HunkRemoval;

// The small questions the diff views ask of git beside their reads: the blob ids a told diff
// names, before and after a hunk is staged, unstaged or discarded, and the heading rule of a
// file. Each blocks the calling worker; GitService runs them on its workers (see its
// abbreviatedBlob, abbreviatedBlobAfter, abbreviatedBlobAfterDiscard, usesDefaultHeadings).
class GitDiffLookups
{
public:
    static QByteArray abbreviatedBlob(const GitRunner &runner, const QByteArray &path, const QUrl &in);
    static std::optional<QByteArray> abbreviatedBlobAfter(const GitRunner &runner, const HunkRemoval &removal,
                                                          const QUrl &in);
    static std::optional<QByteArray> abbreviatedBlobAfterDiscard(const GitRunner &runner, const HunkRemoval &removal,
                                                                 const QUrl &in);
    static bool usesDefaultHeadings(const GitRunner &runner, const QByteArray &path, const QUrl &in);
};

} // namespace Pelk
