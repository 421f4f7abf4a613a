#pragma once

#include "UnifiedDiff.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstring>
#include <optional>

namespace Pelk {

// Cuts a text into lines at every line feed (the carriage return before one stays in its
// line); the empty piece after a final line feed is no line.
class DiffLineCutter
{
public:
    explicit DiffLineCutter(QByteArrayView text) : m_text(text) {}

    bool next(QByteArrayView &line, qsizetype &offset)
    {
        if (m_at >= m_text.size())
            return false;
        const char *start = m_text.data() + m_at;
        const auto *feed = static_cast<const char *>(std::memchr(start, '\n', std::size_t(m_text.size() - m_at)));
        const qsizetype end = feed ? qsizetype(feed - m_text.data()) : m_text.size();
        offset = m_at;
        line = m_text.sliced(m_at, end - m_at);
        m_at = end + 1;
        return true;
    }

private:
    QByteArrayView m_text;
    qsizetype m_at = 0;
};

// What a "@@" line says: where the hunk starts on each side and how many lines it holds there
// (a count that is not written is 1). `counted` is false when the new count cannot be read:
// the hunk then runs as long as its lines look like hunk lines.
struct HunkRange
{
    int oldStart = 0;
    int oldCount = 1;
    int newStart = 0;
    int newCount = 1;
    bool counted = true;
};

std::optional<HunkRange> readHunkRange(QByteArrayView line);

// The first line of a file's section: "diff --git", or "diff --cc" / "diff --combined" of an
// unmerged file's combined diff.
inline bool isSectionStart(QByteArrayView line)
{
    return line.startsWith("diff --git") || line.startsWith("diff --cc ") || line.startsWith("diff --combined ");
}

// What a combined diff's "@@@ -1,5 -1,6 +1,9 @@@" line says: one range for each side that was
// merged (as many as the line's "@" signs less one), then the result's. Each body line then
// begins with one marker for each of those sides.
struct CombinedHunkRange
{
    // An octopus merge of more sides is not read as a combined hunk: its lines show unnumbered.
    static constexpr int maxSides = 32;
    int sides = 0;
    int oldStarts[maxSides] = {};
    int oldCounts[maxSides] = {};
    int newStart = 0;
    int newCount = 1;
};

std::optional<CombinedHunkRange> readCombinedHunkRange(QByteArrayView line);

struct ScannedDiffLine
{
    ParsedDiffLine line;
    QByteArrayView text; // the whole line, however long
    bool inHunk = false;       // a line of a hunk's body (not its "@@" line)
    bool inFileHeader = false; // between a file's "diff --git" (or the text's start) and its first "@@"
};

// Classifies the lines of a diff text one by one. Inside a hunk a line is what its first
// character says, and the hunk ends when the counts of its "@@" line are used up (a "\"
// notice right after still belongs to it): a deleted line "-- x" reads "--- x" and is still
// a deletion. File-header lines count only between "diff --git" and that file's first "@@".
//
// In a combined diff's hunk ("@@@") a line begins with one marker for each merged side: a
// line the result lost (a "-" in some column) is a deletion, a line of the result that some
// side lacked (a "+") an addition, any other a context line. The old numbers are the first
// side's (the branch merged into), the new ones the result's.
class DiffScanner
{
public:
    explicit DiffScanner(QByteArrayView text) : m_cutter(text) {}

    bool next(ScannedDiffLine &out)
    {
        QByteArrayView text;
        qsizetype offset = 0;
        if (!m_cutter.next(text, offset))
            return false;
        out = ScannedDiffLine();
        out.text = text;
        out.line.offset = quint32(offset);
        out.line.length = quint32(std::min<qsizetype>(text.size(), ParsedDiffLine::maxLength));
        if (m_inHunk && (m_sides > 0 ? continueCombined(text, out) : continueHunk(text, out)))
            return true;
        m_inHunk = false;
        classifyOutside(text, out);
        return true;
    }

private:
    using Kind = ParsedDiffLine::Kind;

    bool continueHunk(QByteArrayView text, ScannedDiffLine &out)
    {
        const char first = text.isEmpty() ? ' ' : text.front();
        if (first == '\\') {
            out.line.kind = Kind::meta;
            out.inHunk = true;
            return true;
        }
        const bool usedUp = m_counted && m_oldLeft <= 0 && m_newLeft <= 0;
        if (usedUp || (first != ' ' && first != '+' && first != '-'))
            return false;
        out.inHunk = true;
        if (first == '+') {
            out.line.kind = Kind::addition;
            out.line.newNumber = m_new++;
            --m_newLeft;
        } else if (first == '-') {
            out.line.kind = Kind::deletion;
            out.line.oldNumber = m_old++;
            --m_oldLeft;
        } else {
            // An empty line is an empty context line, as git apply reads it.
            out.line.kind = Kind::context;
            out.line.oldNumber = m_old++;
            out.line.newNumber = m_new++;
            --m_oldLeft;
            --m_newLeft;
        }
        return true;
    }

    bool continueCombined(QByteArrayView text, ScannedDiffLine &out)
    {
        if (text.startsWith('\\')) {
            out.line.kind = Kind::meta;
            out.inHunk = true;
            return true;
        }
        bool usedUp = m_newLeft <= 0;
        for (int side = 0; side < m_sides && usedUp; ++side)
            usedUp = m_combined.oldCounts[side] <= 0;
        if (usedUp || text.size() < m_sides)
            return false;
        bool lost = false;
        bool added = false;
        for (int side = 0; side < m_sides; ++side) {
            const char marker = text.at(side);
            if (marker != ' ' && marker != '+' && marker != '-')
                return false;
            lost = lost || marker == '-';
            added = added || marker == '+';
        }
        out.inHunk = true;
        // A side holds a lost line where its column says "-", and a line of the result where
        // its column is blank.
        const char holds = lost ? '-' : ' ';
        if (text.at(0) == holds)
            out.line.oldNumber = m_combined.oldStarts[0];
        for (int side = 0; side < m_sides; ++side) {
            if (text.at(side) == holds) {
                ++m_combined.oldStarts[side];
                --m_combined.oldCounts[side];
            }
        }
        if (lost) {
            out.line.kind = Kind::deletion;
            return true;
        }
        out.line.kind = added ? Kind::addition : Kind::context;
        out.line.newNumber = m_new++;
        --m_newLeft;
        return true;
    }

    void classifyOutside(QByteArrayView text, ScannedDiffLine &out)
    {
        if (isSectionStart(text)) {
            m_inFileHeader = true;
            out.line.kind = Kind::fileHeader;
            out.inFileHeader = true;
            return;
        }
        if (text.startsWith("@@")) {
            out.line.kind = Kind::hunkHeader;
            m_inFileHeader = false;
            m_inHunk = true;
            m_sides = 0;
            if (text.startsWith("@@@")) {
                if (const std::optional<CombinedHunkRange> range = readCombinedHunkRange(text)) {
                    m_combined = *range;
                    m_sides = range->sides;
                    m_new = range->newStart;
                    m_newLeft = range->newCount;
                    return;
                }
            }
            if (const std::optional<HunkRange> range = readHunkRange(text)) {
                m_old = range->oldStart;
                m_new = range->newStart;
                m_oldLeft = range->oldCount;
                m_newLeft = range->newCount;
                m_counted = range->counted;
            } else {
                m_counted = false; // the counters keep their values
            }
            return;
        }
        out.inFileHeader = m_inFileHeader;
        if (m_inFileHeader && (text.startsWith("index ") || text.startsWith("--- ") || text.startsWith("+++ "))) {
            out.line.kind = Kind::fileHeader;
            return;
        }
        // Outside a hunk nothing is numbered.
        if (text.startsWith('\\'))
            out.line.kind = Kind::meta;
        else if (text.startsWith('+'))
            out.line.kind = Kind::addition;
        else if (text.startsWith('-'))
            out.line.kind = Kind::deletion;
        else
            out.line.kind = Kind::context;
    }

    DiffLineCutter m_cutter;
    bool m_inFileHeader = true; // a text may begin with "---" and "+++" without "diff --git"
    bool m_inHunk = false;
    bool m_counted = false;
    qint64 m_oldLeft = 0;
    qint64 m_newLeft = 0;
    int m_old = 0;
    int m_new = 0;
    int m_sides = 0; // above 0: in a combined hunk of that many sides
    CombinedHunkRange m_combined;
};

} // namespace Pelk
