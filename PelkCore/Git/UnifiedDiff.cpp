#include "UnifiedDiff.h"

#include "DiffScanner.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Pelk {

QString ParsedDiffLine::displayText(QByteArrayView diff) const
{
    QByteArrayView line = bytes(diff);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

QList<QByteArrayView> diffTextLines(QByteArrayView text)
{
    QList<QByteArrayView> lines;
    DiffLineCutter cutter(text);
    QByteArrayView line;
    qsizetype offset = 0;
    while (cutter.next(line, offset))
        lines.push_back(line);
    return lines;
}

namespace {

// Reads a decimal number of at most int's range at `at`; moves past it.
std::optional<int> readNumber(QByteArrayView text, qsizetype &at)
{
    qint64 value = 0;
    const qsizetype start = at;
    while (at < text.size() && text.at(at) >= '0' && text.at(at) <= '9') {
        value = value * 10 + (text.at(at) - '0');
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
        ++at;
    }
    if (at == start)
        return std::nullopt;
    return int(value);
}

bool readLiteral(QByteArrayView text, qsizetype &at, QByteArrayView literal)
{
    if (!text.sliced(at).startsWith(literal))
        return false;
    at += literal.size();
    return true;
}

} // namespace

std::optional<HunkRange> readHunkRange(QByteArrayView line)
{
    qsizetype at = 0;
    HunkRange range;
    if (!readLiteral(line, at, "@@") || !readLiteral(line, at, " -"))
        return std::nullopt;
    const std::optional<int> oldStart = readNumber(line, at);
    if (!oldStart)
        return std::nullopt;
    range.oldStart = *oldStart;
    if (readLiteral(line, at, ",")) {
        const std::optional<int> count = readNumber(line, at);
        if (!count)
            return std::nullopt;
        range.oldCount = *count;
    }
    if (!readLiteral(line, at, " +"))
        return std::nullopt;
    const std::optional<int> newStart = readNumber(line, at);
    if (!newStart)
        return std::nullopt;
    range.newStart = *newStart;
    // The new count matters only for knowing where the hunk ends; a line that gives the
    // starts but no readable count still has them.
    if (readLiteral(line, at, ",")) {
        const std::optional<int> count = readNumber(line, at);
        if (count)
            range.newCount = *count;
        else
            range.counted = false;
    }
    return range;
}

std::optional<CombinedHunkRange> readCombinedHunkRange(QByteArrayView line)
{
    qsizetype at = 0;
    while (at < line.size() && line.at(at) == '@')
        ++at;
    CombinedHunkRange range;
    range.sides = int(at) - 1;
    if (range.sides < 2 || range.sides > CombinedHunkRange::maxSides)
        return std::nullopt;
    const auto readRange = [&](QByteArrayView lead, int &start, int &count) {
        if (!readLiteral(line, at, lead))
            return false;
        const std::optional<int> first = readNumber(line, at);
        if (!first)
            return false;
        start = *first;
        count = 1;
        if (readLiteral(line, at, ",")) {
            const std::optional<int> written = readNumber(line, at);
            if (!written)
                return false;
            count = *written;
        }
        return true;
    };
    for (int side = 0; side < range.sides; ++side) {
        if (!readRange(" -", range.oldStarts[side], range.oldCounts[side]))
            return std::nullopt;
    }
    if (!readRange(" +", range.newStart, range.newCount))
        return std::nullopt;
    return range;
}

std::optional<std::pair<int, int>> parseHunk(QByteArrayView line)
{
    const std::optional<HunkRange> range = readHunkRange(line);
    if (!range)
        return std::nullopt;
    return std::pair<int, int>(range->oldStart, range->newStart);
}

QList<ParsedDiffLine> parseDiff(QByteArrayView diff)
{
    diff = diff.first(std::min(diff.size(), ParsedDiffLine::maxText));
    QList<ParsedDiffLine> lines;
    // One line per line feed, and one more for a last line without one: counted first, so the
    // list is allocated once.
    qsizetype count = diff.count('\n');
    if (!diff.isEmpty() && !diff.endsWith('\n'))
        ++count;
    lines.reserve(count);
    DiffScanner scanner(diff);
    ScannedDiffLine scanned;
    while (scanner.next(scanned))
        lines.push_back(scanned.line);
    return lines;
}

namespace {

bool isHeaderLine(QByteArrayView line)
{
    static constexpr const char *prefixes[] = {"index ",      "--- ",          "+++ ",         "new file mode",
                                               "deleted file mode", "similarity index", "dissimilarity index",
                                               "rename from", "rename to", "copy from", "copy to"};
    for (const char *prefix : prefixes) {
        if (line.startsWith(QByteArrayView(prefix)))
            return true;
    }
    return false;
}

// The hunk being collected: its lines are consecutive in the text, so its body is one span.
struct OpenHunk
{
    qsizetype start = -1; // -1: no hunk open
    qsizetype end = 0;
    int additions = 0;
    int deletions = 0;
};

// What the sections read so far say about the entry of the one being read.
struct SectionEntry
{
    QByteArray line;             // its "diff --git" line
    bool removes = false;        // "deleted file mode"
    qsizetype firstHunk = 0;     // where its hunks begin in the list
    DiffHunk::Entry entry = DiffHunk::Entry::lines;

    // A submodule is an entry of mode 160000, on either side.
    static bool namesSubmodule(QByteArrayView line)
    {
        return (line.startsWith("index ") && line.endsWith(" 160000")) || line.startsWith("new file mode 160000")
            || line.startsWith("deleted file mode 160000") || line.startsWith("old mode 160000") || line.startsWith("new mode 160000");
    }
};

void closeHunk(OpenHunk &open, const QByteArray &text, const QByteArray &header, QList<DiffHunk> &hunks,
               DiffHunk::Entry entry = DiffHunk::Entry::lines)
{
    if (open.start < 0)
        return;
    // The line feed after the hunk's last line belongs to its body; the text ends in one.
    DiffHunk hunk = DiffHunk::inText(text, open.start, open.end + 1 - open.start);
    hunk.id = QUuid::createUuid();
    hunk.header = header;
    hunk.additions = open.additions;
    hunk.deletions = open.deletions;
    hunk.entry = entry;
    hunks.push_back(std::move(hunk));
    open = OpenHunk();
}

} // namespace

QByteArrayView DiffHunk::labelBytes() const
{
    const QByteArrayView lines = body();
    const qsizetype feed = lines.indexOf('\n');
    return feed < 0 ? lines : lines.first(feed);
}

QString DiffHunk::label() const
{
    return QString::fromUtf8(labelBytes());
}

DiffHunk DiffHunk::inText(const QByteArray &text, qsizetype start, qsizetype length)
{
    DiffHunk hunk;
    hunk.m_text = text;
    hunk.m_bodyStart = start;
    hunk.m_bodyLength = length;
    return hunk;
}

QList<DiffHunk> extractHunks(const QByteArray &whole)
{
    // Every body ends in a line feed: a text whose last line has none is taken with one.
    const QByteArray text = whole.isEmpty() || whole.endsWith('\n') ? whole : whole + '\n';
    const QByteArrayView diff = QByteArrayView(text).first(std::min(text.size(), ParsedDiffLine::maxText));
    QList<DiffHunk> hunks;
    // At most one hunk for each line that begins with "@@": counted first, so the list is
    // allocated once (a grown list leaves its old storage resident).
    hunks.reserve(diff.count("\n@@") + (diff.startsWith("@@") ? 1 : 0));
    QByteArray header;
    OpenHunk open;
    SectionEntry section;
    SectionEntry previous;
    DiffScanner scanner(diff);
    ScannedDiffLine scanned;
    while (scanner.next(scanned)) {
        const QByteArrayView line = scanned.text;
        const qsizetype start = line.data() - diff.data();
        if (scanned.line.kind == ParsedDiffLine::Kind::hunkHeader) {
            closeHunk(open, text, header, hunks, section.entry);
            open.start = start;
            open.end = start + line.size();
            continue;
        }
        if (scanned.inHunk) {
            open.end = start + line.size();
            if (scanned.line.kind == ParsedDiffLine::Kind::addition)
                ++open.additions;
            else if (scanned.line.kind == ParsedDiffLine::Kind::deletion)
                ++open.deletions;
            continue;
        }
        closeHunk(open, text, header, hunks, section.entry);
        if (isSectionStart(line)) {
            header = line.toByteArray();
            header.append('\n');
            previous = std::move(section);
            section = SectionEntry();
            section.line = line.toByteArray();
            section.firstHunk = hunks.size();
        } else if (scanned.inFileHeader) {
            if (isHeaderLine(line))
                header.append(line).append('\n');
            if (line.startsWith("deleted file mode"))
                section.removes = true;
            if (SectionEntry::namesSubmodule(line) && section.entry == DiffHunk::Entry::lines)
                section.entry = DiffHunk::Entry::submodule;
            // git prints a type change as the old entry's removal right before the new one's
            // creation, under the same "diff --git" line: both are one entry.
            if (line.startsWith("new file mode") && previous.removes && previous.line == section.line) {
                section.entry = DiffHunk::Entry::typeChange;
                for (qsizetype i = previous.firstHunk; i < hunks.size(); ++i)
                    hunks[i].entry = DiffHunk::Entry::typeChange;
            }
        }
    }
    closeHunk(open, text, header, hunks, section.entry);
    return hunks;
}

SideBySideColumns pairForSideBySide(std::span<const ParsedDiffLine> lines)
{
    using Kind = ParsedDiffLine::Kind;
    SideBySideColumns columns;
    columns.before.reserve(qsizetype(lines.size()));
    columns.after.reserve(qsizetype(lines.size()));
    std::size_t i = 0;
    while (i < lines.size()) {
        const Kind kind = lines[i].kind;
        if (kind == Kind::addition) {
            columns.before.push_back(-1);
            columns.after.push_back(qint32(i));
            ++i;
        } else if (kind == Kind::deletion && i + 1 < lines.size() && lines[i + 1].kind == Kind::addition) {
            columns.before.push_back(qint32(i));
            columns.after.push_back(qint32(i + 1));
            i += 2;
        } else if (kind == Kind::deletion) {
            columns.before.push_back(qint32(i));
            columns.after.push_back(-1);
            ++i;
        } else {
            columns.before.push_back(qint32(i));
            columns.after.push_back(qint32(i));
            ++i;
        }
    }
    return columns;
}

} // namespace Pelk
