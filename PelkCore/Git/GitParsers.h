#pragma once

#include "BlameLine.h"
#include "GitCommit.h"
#include "GitFileEntry.h"
#include "GitStashEntry.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// What one "status --porcelain=v2 -z --branch --show-stash" says of a repository: its branch
// (absent on a detached HEAD), upstream and the counts against it, its stashes and its changes.
struct RepoStatus
{
    std::optional<QString> branch;
    std::optional<QString> upstream;
    int aheadCount = 0;
    int behindCount = 0;
    int stashCount = 0;
    QList<GitFileEntry> entries;
};

// Pure readers of git's machine-readable output. They never throw: what they cannot read
// they skip or fill with a neutral value.
namespace GitParsers {

// A commit's subject and message as read are cut to what a label can show: a subject of
// megabytes would otherwise be laid out whole (and held) by every row and label that shows it.
constexpr qsizetype maxSubjectLength = 2000;
constexpr qsizetype maxMessageLength = 20000;
// The text, or its first `limit` characters followed by "…" (U+2026).
QString shownPart(const QString &text, qsizetype limit);

// One porcelain status letter. "T" (type changed) reads as modified, unknown letters as unmodified.
GitFileStatus mapStatus(char letter, bool isIndex);

// Output of "status --porcelain=v1 -z". Records are split on raw NUL bytes and each path is
// decoded on its own, the way file names are decoded everywhere else, so one name that is not
// valid UTF-8 never spoils the rest. A rename or copy gives one entry, for the new path.
QList<GitFileEntry> parsePorcelainV1Z(const QByteArray &output, const QUrl &repoRoot);

// Output of "status --porcelain=v2 -z --branch --show-stash": the headers and the entries, read
// as the v1 form reads them (an unmerged path is conflicted in both columns).
RepoStatus parsePorcelainV2Z(const QByteArray &output, const QUrl &repoRoot);

// Output of the service's log format: fields split by U+001F, records ended by U+001E.
QList<GitCommit> parseLog(const QString &output);

// Output of "stash list" in the service's format: reference, U+001F, the stash's commit id,
// U+001F, subject on each line.
QList<GitStashEntry> parseStashList(const QString &output);

// Output of "log --format=%H%x1F%s": each line's subject by its hash.
QHash<QString, QString> parseSubjects(const QString &output);

// A full hexadecimal commit hash that names a commit: 40 hex digits, not all zero (git's mark
// for lines not committed yet).
bool isNamedCommitHash(const QString &sha);

bool isBlameChunkHeader(const QString &line);

// Output of "blame --porcelain". Git writes a commit's headers only before its first line;
// later lines of the same commit take them from a cache.
QList<BlameLine> parseBlamePorcelain(const QString &output);

} // namespace GitParsers

} // namespace Pelk
