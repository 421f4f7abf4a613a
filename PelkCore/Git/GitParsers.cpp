/*
 * Turns the output of git's status, log, stash, subject and blame listings into values. The status
 * readers work on raw bytes cut at NUL, so a file name may hold line feeds or bytes that are not
 * UTF-8; both build URLs under the repository's folder and share isUnmergedPair() and mapStatus()
 * for the two state letters. The stash and subject readers cut at line feeds, then at the
 * character 0x1F. The blame reader carries a commit id, a line number and a set of headers from
 * row to row. The status, stash and subject readers pass over a record they can't read instead of
 * reporting it.
 */
#include "GitParsers.h"

#include "LogReader.h"

#include "Platform/FileNameCodec.h"

#include <QHash>
#include <QTimeZone>

#include <algorithm>

namespace Pelk::GitParsers {

namespace {

// The start of Unix time in UTC, to which blame's author seconds are added.
QDateTime referenceDate()
{
    return QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
}

// Git's two letters of an unmerged path. Every one of them is a conflict for the user,
// whatever the single letters would say on their own ("AA" is not "added").
bool isUnmergedPair(char x, char y)
{
    static constexpr const char *pairs[] = {"DD", "AU", "UD", "UA", "DU", "AA", "UU"};
    for (const char *pair : pairs) {
        if (pair[0] == x && pair[1] == y)
            return true;
    }
    return false;
}

QString joinedPath(const QString &rootPath, QByteArrayView relative)
{
    // The name's own bytes: its URL names the file for later git calls (staging it), while
    // its local path, as the folder listing shows it (bad bytes as U+FFFD), finds its row.
    const QString name = FileNameCodec::decode(relative);
    // A root that already ends in a slash, as "/" does, must not get a second one.
    if (rootPath.endsWith(QLatin1Char('/')))
        return rootPath + name;
    return rootPath + QLatin1Char('/') + name;
}

bool isHexDigit(QChar c)
{
    // Compares with the ASCII ranges, since QChar::isDigit() would also accept the digits of other
    // scripts.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool isDecimal(const QString &text)
{
    if (text.isEmpty())
        return false;
    bool ok = false;
    // The number must fit in 64 bits; a leading sign is accepted too.
    text.toLongLong(&ok);
    return ok;
}

// Splits at blanks into at most maxPieces pieces, dropping empty ones; the last piece keeps
// the rest of the line.
QStringList splitAtBlanks(const QString &line, int maxPieces)
{
    QStringList pieces;
    int pos = 0;
    const int size = line.size();
    while (pos < size) {
        while (pos < size && line.at(pos) == QLatin1Char(' '))
            ++pos;
        if (pos >= size)
            break;
        // One piece short of the limit, the rest is taken whole, blanks included: "author Ann Lee"
        // with maxPieces 2 gives "author" and "Ann Lee".
        if (pieces.size() == maxPieces - 1) {
            pieces << line.mid(pos);
            break;
        }
        int end = line.indexOf(QLatin1Char(' '), pos);
        if (end < 0)
            end = size;
        pieces << line.mid(pos, end - pos);
        pos = end + 1;
    }
    return pieces;
}

} // namespace

QString shownPart(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // Counted in UTF-16 units, and the ellipsis comes on top: a limit of 5 gives at most 6 units.
    // If the fifth unit is the first half of a surrogate pair, only 4 are kept before the
    // ellipsis.
    qsizetype cut = limit;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut; // never half a character
    return text.left(cut) + QChar(0x2026);
}

GitFileStatus mapStatus(char letter, bool isIndex)
{
    Q_UNUSED(isIndex); // both columns use the same letters
    switch (letter) {
    case ' ': return GitFileStatus::unmodified;
    case 'M': return GitFileStatus::modified;
    case 'A': return GitFileStatus::added;
    case 'D': return GitFileStatus::deleted;
    case 'R': return GitFileStatus::renamed;
    case 'C': return GitFileStatus::copied;
    case '?': return GitFileStatus::untracked;
    case '!': return GitFileStatus::ignored;
    case 'U': return GitFileStatus::conflicted;
    // A type change (a file turned into a link, or back) is a change of the file, not a merge
    // conflict.
    case 'T': return GitFileStatus::modified;
    // An unknown letter counts as no change, so the entry stays in the list with its other column
    // intact.
    default: return GitFileStatus::unmodified;
    }
}

QList<GitFileEntry> parsePorcelainV1Z(const QByteArray &output, const QUrl &repoRoot)
{
    QList<GitFileEntry> entries;
    // An estimate from the number of NULs; a rename uses two of them for one entry, so it can be a
    // little high.
    entries.reserve(output.count('\0'));
    const QString rootPath = FileNameCodec::localPath(repoRoot);
    const QByteArrayView all(output);
    qsizetype pos = 0;
    bool skipNext = false;
    // Every NUL ends a record; the piece after the last NUL is a record too (usually empty).
    while (pos <= all.size()) {
        qsizetype end = all.indexOf('\0', pos);
        if (end < 0)
            end = all.size();
        const QByteArrayView record = all.sliced(pos, end - pos);
        pos = end + 1;
        if (skipNext) {
            skipNext = false;
            continue;
        }
        // Two letters, a blank and at least one byte of path make four bytes; the empty piece
        // after the last NUL is dropped here as well.
        if (record.size() <= 3)
            continue;
        const char x = record.at(0);
        const char y = record.at(1);
        GitFileEntry entry;
        entry.url = FileNameCodec::fileUrl(joinedPath(rootPath, record.sliced(3)));
        if (isUnmergedPair(x, y)) {
            entry.indexStatus = GitFileStatus::conflicted;
            entry.workTreeStatus = GitFileStatus::conflicted;
        } else {
            entry.indexStatus = mapStatus(x, true);
            entry.workTreeStatus = mapStatus(y, false);
        }
        entries.append(std::move(entry));
        // A rename or copy is followed by the path it came from.
        if (x == 'R' || x == 'C' || y == 'R' || y == 'C')
            skipNext = true;
    }
    return entries;
}

RepoStatus parsePorcelainV2Z(const QByteArray &output, const QUrl &repoRoot)
{
    RepoStatus status;
    status.entries.reserve(output.count('\0'));
    const QString rootPath = FileNameCodec::localPath(repoRoot);
    const QByteArrayView all(output);
    qsizetype pos = 0;
    bool skipNext = false;
    // The n-th blank-separated field's end, from `from`; the path is what follows the last.
    const auto afterFields = [](QByteArrayView record, int fields) -> qsizetype {
        // Counts blanks only up to the path, so blanks inside the name are kept. With 8 fields, "1
        // .M N... 100644 100644 100644 <id> <id> a b.txt" gives the offset of "a b.txt"; a record
        // with too few blanks gives -1.
        qsizetype at = 0;
        for (int i = 0; i < fields; ++i) {
            at = record.indexOf(' ', at);
            if (at < 0)
                return -1;
            ++at;
        }
        return at;
    };
    while (pos < all.size()) {
        qsizetype end = all.indexOf('\0', pos);
        if (end < 0)
            end = all.size();
        const QByteArrayView record = all.sliced(pos, end - pos);
        pos = end + 1;
        if (skipNext) { // the path a rename or copy came from
            skipNext = false;
            continue;
        }
        if (record.startsWith("# ")) {
            const QByteArrayView header = record.sliced(2);
            if (header.startsWith("branch.head ")) {
                const QByteArrayView name = header.sliced(12);
                // On a detached HEAD git writes this marker in place of a name, and the branch is
                // left as RepoStatus starts it.
                if (name != QByteArrayView("(detached)") && !name.isEmpty())
                    status.branch = QString::fromUtf8(name);
            } else if (header.startsWith("branch.upstream ")) {
                status.upstream = QString::fromUtf8(header.sliced(16));
            } else if (header.startsWith("branch.ab ")) {
                // The counts come signed, as in "+2 -1"; mid(1) drops the sign, which leaves 2
                // ahead and 1 behind.
                const QList<QByteArray> counts = header.sliced(10).toByteArray().split(' ');
                bool aheadOk = false;
                bool behindOk = false;
                const int ahead = counts.size() == 2 ? counts.at(0).mid(1).toInt(&aheadOk) : 0;
                const int behind = counts.size() == 2 ? counts.at(1).mid(1).toInt(&behindOk) : 0;
                // Both counts are taken or neither, so a half-read header can't pair a new number
                // with an old one.
                if (aheadOk && behindOk) {
                    status.aheadCount = ahead;
                    status.behindCount = behind;
                }
            } else if (header.startsWith("stash ")) {
                status.stashCount = header.sliced(6).toInt();
            }
            continue;
        }
        // The shortest record that names a file is "? a", three bytes.
        if (record.size() < 3)
            continue;
        char x = ' ';
        char y = ' ';
        qsizetype pathAt = -1;
        const char kind = record.at(0);
        if (kind == '?' || kind == '!') {
            x = y = kind;
            pathAt = 2;
        } else if (record.size() > 4 && (kind == '1' || kind == '2' || kind == 'u')) {
            // This format writes "." for an unchanged column where the first one writes a blank;
            // it is translated so that mapStatus() serves both.
            x = record.at(2) == '.' ? ' ' : record.at(2);
            y = record.at(3) == '.' ? ' ' : record.at(3);
            // The path follows 8 fields in an ordinary record, 9 in a rename or copy (which adds a
            // similarity score) and 10 in an unmerged one (which lists the modes and ids of three
            // stages).
            pathAt = afterFields(record, kind == '1' ? 8 : kind == '2' ? 9 : 10);
            // Set before the path is checked: even if this record is dropped below, the source
            // path after it must not be read as a record.
            skipNext = kind == '2';
        }
        // A record of an unknown kind still has -1 here and is dropped too.
        if (pathAt < 0 || pathAt >= record.size())
            continue;
        if (kind == '!')
            continue; // never asked for; a caller that did would not want them as changes
        GitFileEntry entry;
        entry.url = FileNameCodec::fileUrl(joinedPath(rootPath, record.sliced(pathAt)));
        if (kind == 'u' || isUnmergedPair(x, y)) {
            entry.indexStatus = GitFileStatus::conflicted;
            entry.workTreeStatus = GitFileStatus::conflicted;
        } else {
            entry.indexStatus = mapStatus(x, true);
            entry.workTreeStatus = mapStatus(y, false);
        }
        status.entries.append(std::move(entry));
    }
    return status;
}

QList<GitCommit> parseLog(const QString &output)
{
    // LogReader takes bytes, so the text is encoded as UTF-8 again first.
    return LogReader::parse(output.toUtf8());
}

QList<GitStashEntry> parseStashList(const QString &output)
{
    QList<GitStashEntry> entries;
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // A line holds the reference, the commit and the subject, with 0x1F between them. From
        // "stash@{2}" the index 2 is taken, and a line whose braces hold no number is left out.
        const qsizetype separator = line.indexOf(QChar(0x1F));
        if (separator < 0)
            continue;
        const QString reference = line.left(separator);
        const qsizetype second = line.indexOf(QChar(0x1F), separator + 1);
        if (second < 0)
            continue;
        const QString commit = line.mid(separator + 1, second - separator - 1);
        const QString subject = line.mid(second + 1);
        const qsizetype open = reference.indexOf(QLatin1Char('{'));
        const qsizetype close = open < 0 ? -1 : reference.indexOf(QLatin1Char('}'), open + 1);
        if (open < 0 || close < 0)
            continue;
        const QString number = reference.mid(open + 1, close - open - 1);
        bool ok = false;
        const int index = number.toInt(&ok);
        if (number.isEmpty() || !ok)
            continue;
        GitStashEntry entry;
        entry.index = index;
        entry.message = subject;
        entry.commit = commit;
        // git words the subject "WIP on main: ..." by default and "On main: ..." when the user
        // gave a message; both give the branch "main". The first colon ends the name, since a git
        // branch name can't contain one. Any other subject leaves the branch unset.
        for (const QLatin1String prefix : {QLatin1String("WIP on "), QLatin1String("On ")}) {
            const qsizetype colon = subject.indexOf(QLatin1Char(':'));
            if (subject.startsWith(prefix) && colon >= 0) {
                entry.branch = subject.mid(prefix.size(), colon - prefix.size());
                break;
            }
        }
        entries.append(std::move(entry));
    }
    return entries;
}

QHash<QString, QString> parseSubjects(const QString &output)
{
    QHash<QString, QString> subjects;
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const qsizetype separator = line.indexOf(QChar(0x1F));
        // The text before the separator is the key, so it must not be empty; a key that comes
        // twice keeps its last subject.
        if (separator > 0)
            subjects.insert(line.left(separator), shownPart(line.mid(separator + 1), maxSubjectLength));
    }
    return subjects;
}

bool isNamedCommitHash(const QString &sha)
{
    // The id made of zeros is refused because git blame uses it for lines not committed yet, which
    // belong to no commit.
    return sha.size() == 40 && std::all_of(sha.begin(), sha.end(), isHexDigit)
        && !std::all_of(sha.begin(), sha.end(), [](QChar c) { return c == QLatin1Char('0'); });
}

bool isBlameChunkHeader(const QString &line)
{
    // A header is the id, the line number in the commit's file, the line number in the final file
    // and, on the first line of a group, the group's size. The size may be missing, so three
    // pieces are enough.
    const QStringList pieces = splitAtBlanks(line, 4);
    if (pieces.size() < 3)
        return false;
    const QString &sha = pieces.at(0);
    if (sha.size() != 40 || !std::all_of(sha.begin(), sha.end(), isHexDigit))
        return false;
    return isDecimal(pieces.at(1)) && isDecimal(pieces.at(2));
}

QList<BlameLine> parseBlamePorcelain(const QString &output)
{
    using Headers = QHash<QString, QString>;
    QList<BlameLine> lines;
    std::optional<QString> currentSha;
    int currentLine = 0;
    Headers pending;
    QHash<QString, Headers> cache;

    const QStringList rows = output.split(QLatin1Char('\n'));
    for (const QString &row : rows) {
        // The row with the tab is the file's own text and completes one BlameLine. It is tested
        // first, so that text which looks like a header is never read as one.
        if (row.startsWith(QLatin1Char('\t'))) {
            const QString sha = currentSha.value_or(QString());
            // Headers gathered since the last text row are used if there are some, otherwise those
            // cached under this commit id.
            const Headers headers = !pending.isEmpty() ? pending : cache.value(sha);
            BlameLine line;
            line.line = currentLine;
            line.sha = sha;
            line.author = headers.value(QStringLiteral("author"));
            bool ok = false;
            const qint64 seconds = headers.value(QStringLiteral("author-time"), QStringLiteral("0")).toLongLong(&ok);
            // A missing or unreadable time gives 1970-01-01 UTC.
            line.date = referenceDate().addSecs(ok ? seconds : 0);
            line.content = row.mid(1);
            lines.append(std::move(line));
            if (!pending.isEmpty()) {
                cache.insert(sha, pending);
                pending.clear();
            }
            // The id counts for one text row only; a text row with no chunk header before it gets
            // an empty id.
            currentSha.reset();
        } else if (row.isEmpty()) {
            continue;
        } else if (isHexDigit(row.at(0)) && row.contains(QLatin1Char(' ')) && isBlameChunkHeader(row)) {
            // The full check is needed because header words such as "author" and "committer" also
            // start with a hex digit.
            const QStringList pieces = splitAtBlanks(row, 4);
            currentSha = pieces.at(0);
            bool ok = false;
            // The third piece is the line number in the final file: "<id> 10 12 3" sets
            // currentLine to 12.
            const int number = pieces.at(2).toInt(&ok);
            currentLine = ok ? number : 0;
        } else {
            // The first word is the key and the rest its value; a row of one word, such as
            // "boundary", has no value and is dropped.
            const QStringList pieces = splitAtBlanks(row, 2);
            if (pieces.size() == 2)
                pending.insert(pieces.at(0), pieces.at(1));
        }
    }
    return lines;
}

} // namespace Pelk::GitParsers
