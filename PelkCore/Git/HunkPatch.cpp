// The patches that stage, unstage and discard one hunk or some of its lines. They are built
// from the hunk's bytes and never decoded, so a file in any encoding applies unchanged.
#include "UnifiedDiff.h"

#include "DiffScanner.h"

namespace Pelk {

namespace {

QByteArrayView afterPrefix(QByteArrayView line, QByteArrayView prefix)
{
    return line.sliced(prefix.size());
}

// A path of a "--- " or "+++ " line ("a/x", "b/x", or the same in git's quotes) with its side
// letter changed: "b/x" → "a/x". /dev/null has no side and stays.
QByteArray withSide(QByteArrayView path, char side)
{
    QByteArray changed = path.toByteArray();
    const qsizetype letter = changed.startsWith('"') ? 1 : 0;
    if (changed.size() > letter + 1 && changed.at(letter + 1) == '/')
        changed[letter] = side;
    return changed;
}

struct HeaderLines
{
    QList<QByteArrayView> lines;
    qsizetype oldPathLine = -1; // "--- "
    qsizetype newPathLine = -1; // "+++ "
    bool renamed = false;

    explicit HeaderLines(QByteArrayView header)
    {
        lines = diffTextLines(header);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArrayView line = lines.at(i);
            if (line.startsWith("--- "))
                oldPathLine = i;
            else if (line.startsWith("+++ "))
                newPathLine = i;
            else if (line.startsWith("rename from") || line.startsWith("rename to") || line.startsWith("copy from")
                     || line.startsWith("copy to"))
                renamed = true; // a copy's hunk, too, is a change of its new path
        }
    }

    QByteArrayView oldPath() const { return oldPathLine < 0 ? QByteArrayView() : afterPrefix(lines.at(oldPathLine), "--- "); }
    QByteArrayView newPath() const { return newPathLine < 0 ? QByteArrayView() : afterPrefix(lines.at(newPathLine), "+++ "); }
};

bool isDevNull(QByteArrayView path)
{
    return path == QByteArrayView("/dev/null");
}

// The header as a change of one path that already exists on both sides: a rename's header
// names the new path on both sides (applying a hunk never moves the file), and a creation or
// removal whose patch leaves lines on its empty side becomes a change of that file.
QByteArray headerOfChange(const QByteArray &header, bool oldSideKept, bool newSideKept)
{
    const HeaderLines parsed(header);
    const bool keptOld = oldSideKept && isDevNull(parsed.oldPath()) && !parsed.newPath().isEmpty();
    const bool keptNew = newSideKept && isDevNull(parsed.newPath()) && !parsed.oldPath().isEmpty();
    if (!parsed.renamed && !keptOld && !keptNew)
        return header;

    // The one path both sides name, in the form of its own "+++" (or "---") line.
    const QByteArray newPath = keptNew ? withSide(parsed.oldPath(), 'b') : parsed.newPath().toByteArray();
    const QByteArray oldPath = withSide(newPath, 'a');
    QByteArray rewritten;
    for (const QByteArrayView line : parsed.lines) {
        if (line.startsWith("similarity index") || line.startsWith("dissimilarity index") || line.startsWith("rename from")
            || line.startsWith("rename to") || line.startsWith("copy from") || line.startsWith("copy to"))
            continue;
        if ((keptOld && line.startsWith("new file mode")) || (keptNew && line.startsWith("deleted file mode")))
            continue;
        if (line.startsWith("diff --git") && parsed.renamed)
            rewritten.append("diff --git ").append(oldPath).append(' ').append(newPath);
        else if (line.startsWith("--- "))
            rewritten.append("--- ").append(oldPath);
        else if (line.startsWith("+++ "))
            rewritten.append("+++ ").append(newPath);
        else
            rewritten.append(line);
        rewritten.append('\n');
    }
    return rewritten;
}

// A start number that fits its count: a side that has lines starts at 1 at the earliest, and
// a side that lost all its lines names the line before, as git writes it.
int startFor(int start, int originalCount, int count)
{
    if (count > 0 && start == 0)
        return 1;
    if (count == 0 && originalCount > 0 && start > 0)
        return start - 1;
    return start;
}

} // namespace

QSet<int> allChangeLineIDs(const DiffHunk &hunk)
{
    QSet<int> ids;
    DiffLineCutter cutter(hunk.body());
    QByteArrayView line;
    qsizetype offset = 0;
    for (int id = 0; cutter.next(line, offset); ++id) {
        if (id > 0 && (line.startsWith('+') || line.startsWith('-')))
            ids.insert(id);
    }
    return ids;
}

QByteArray hunkPatch(const DiffHunk &hunk)
{
    QByteArray patch = headerOfChange(hunk.header, false, false);
    patch.append(hunk.body());
    return patch;
}

namespace {

// One line of a partial hunk: on which sides of the patch it stands and whether it ends in a
// line feed there.
struct PartialLine
{
    QByteArrayView text; // without its marker
    char marker = ' ';   // as in the hunk
    bool onOld = false;
    bool onNew = false;
    bool oldEndsLine = true; // as the side it came from ends it
    bool newEndsLine = true;
};

void appendLine(QByteArray &body, char marker, QByteArrayView text, bool endsLine)
{
    body.append(marker).append(text).append('\n');
    if (!endsLine)
        body.append("\\ No newline at end of file\n");
}

} // namespace

std::optional<QByteArray> synthesizePartialHunkPatch(const DiffHunk &hunk, const QSet<int> &picked,
                                                      LinePickDirection direction)
{
    const QList<QByteArrayView> lines = diffTextLines(hunk.body());
    if (lines.isEmpty() || !lines.front().startsWith("@@"))
        return std::nullopt;
    const std::optional<HunkRange> range = readHunkRange(lines.front());
    if (!range)
        return std::nullopt;

    // Which lines stand on each side of the patch. Staging: the old side is the index as it is
    // (every context line and deletion), the new side what it becomes (unpicked deletions stay
    // as they were, unpicked additions are left out). Unstaging builds the patch the other way
    // round, for applying it in reverse: the new side is the index as it is.
    const bool staging = direction == LinePickDirection::stage;
    QList<PartialLine> partial;
    partial.reserve(lines.size());
    for (int id = 1; id < lines.size(); ++id) {
        const QByteArrayView line = lines.at(id);
        if (line.startsWith('\\')) {
            // "\ No newline at end of file": the line before ends without a line feed on its
            // own side (both sides for a context line).
            if (!partial.isEmpty()) {
                PartialLine &last = partial.last();
                if (last.marker != '+')
                    last.oldEndsLine = false;
                if (last.marker != '-')
                    last.newEndsLine = false;
            }
            continue;
        }
        PartialLine entry;
        entry.text = line.isEmpty() ? line : line.sliced(1);
        entry.marker = line.isEmpty() ? ' ' : line.front();
        const bool isPicked = picked.contains(id);
        if (line.startsWith('+')) {
            entry.onNew = true;
            entry.onOld = !isPicked && !staging; // in the index already: stays there
            if (!isPicked && staging)
                entry.onNew = false;
        } else if (line.startsWith('-')) {
            entry.onOld = true;
            entry.onNew = !isPicked && staging; // not yet staged: stays as it is
            if (!isPicked && !staging)
                entry.onOld = false;
        } else {
            entry.onOld = entry.onNew = true;
        }
        partial.append(entry);
    }
    // A line that moved to a side it did not come from takes the line end it had.
    for (PartialLine &entry : partial) {
        if (entry.marker == '-')
            entry.newEndsLine = entry.oldEndsLine;
        else if (entry.marker == '+')
            entry.oldEndsLine = entry.newEndsLine;
    }
    // On each side only its last line may end without a line feed, and only when the line it
    // came from did: a line that the chosen result continues after ends in one, so no two
    // lines are ever joined.
    qsizetype lastOld = -1;
    qsizetype lastNew = -1;
    for (qsizetype i = 0; i < partial.size(); ++i) {
        if (partial.at(i).onOld)
            lastOld = i;
        if (partial.at(i).onNew)
            lastNew = i;
    }

    int oldCount = 0;
    int newCount = 0;
    QByteArray body;
    body.reserve(hunk.body().size() + 64);
    for (qsizetype i = 0; i < partial.size(); ++i) {
        const PartialLine &entry = partial.at(i);
        const bool oldEnds = i != lastOld || entry.oldEndsLine;
        const bool newEnds = i != lastNew || entry.newEndsLine;
        oldCount += entry.onOld ? 1 : 0;
        newCount += entry.onNew ? 1 : 0;
        if (entry.onOld && entry.onNew && oldEnds == newEnds) {
            appendLine(body, ' ', entry.text, oldEnds);
        } else {
            if (entry.onOld)
                appendLine(body, '-', entry.text, oldEnds);
            if (entry.onNew)
                appendLine(body, '+', entry.text, newEnds);
        }
    }

    const int oldStart = startFor(range->oldStart, range->oldCount, oldCount);
    const int newStart = startFor(range->newStart, range->newCount, newCount);
    QByteArray patch = headerOfChange(hunk.header, oldCount > 0, newCount > 0);
    patch.append("@@ -").append(QByteArray::number(oldStart)).append(',').append(QByteArray::number(oldCount));
    patch.append(" +").append(QByteArray::number(newStart)).append(',').append(QByteArray::number(newCount));
    patch.append(" @@\n").append(body);
    return patch;
}

} // namespace Pelk
