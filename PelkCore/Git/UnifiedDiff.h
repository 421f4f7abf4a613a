#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <span>
#include <utility>

namespace Pelk {

// One line of a unified diff as the views show it. The line's bytes stay in the one diff
// buffer it was parsed from: a line is its place there, so a 100,000-line diff holds no string
// per line, and text is decoded only for the rows on screen.
struct ParsedDiffLine
{
    enum class Kind : quint32 { context, addition, deletion, hunkHeader, fileHeader, meta };

    // Texts up to 4 GiB (git's own output stops at 1 GiB); a line is shown up to 512 MiB.
    static constexpr qsizetype maxText = qsizetype(0xFFFFFFFFu);
    static constexpr qint32 maxLength = (1 << 29) - 1;

    quint32 offset = 0;    // where the line starts in the diff text
    quint32 length : 29 = 0; // its bytes up to the line feed; a carriage return before it counts
    Kind kind : 3 = Kind::context;
    qint32 oldNumber = -1; // -1: none
    qint32 newNumber = -1;

    // Line numbers in the old and new file: context lines have both, deletions the old one,
    // additions the new one, lines outside a hunk none.
    std::optional<int> oldLine() const { return oldNumber < 0 ? std::nullopt : std::optional<int>(oldNumber); }
    std::optional<int> newLine() const { return newNumber < 0 ? std::nullopt : std::optional<int>(newNumber); }

    // The line exactly as in the diff text, its marker and a carriage return included.
    QByteArrayView bytes(QByteArrayView diff) const { return diff.sliced(qsizetype(offset), qsizetype(length)); }
    // The line decoded for display only (bytes that are not UTF-8 become U+FFFD), without the
    // carriage return that ended it.
    QString displayText(QByteArrayView diff) const;

    friend bool operator==(const ParsedDiffLine &a, const ParsedDiffLine &b)
    {
        return a.offset == b.offset && a.length == b.length && a.kind == b.kind && a.oldNumber == b.oldNumber
            && a.newNumber == b.newNumber;
    }
};
// 16 bytes a line: a diff of 100,000 lines costs 1.6 MB beside its text.
static_assert(sizeof(ParsedDiffLine) == 16);

// One hunk together with the file-header lines it needs to be applied on its own: `header`
// followed by `body()` is a patch that "git apply" accepts. Both stay bytes, exactly as git
// printed them, so a file in any encoding applies unchanged. The body is a place in the diff
// text the hunk was cut from, which every hunk of that text shares (a 1,000-hunk diff is held
// once, not once more in pieces), and the header is shared by the hunks of one file.
struct DiffHunk
{
    // What git can do with the hunk. A type change (a file become a link, or the reverse)
    // shows as the old entry's removal and the new one's creation, and a submodule's change
    // as its commit: git stages, unstages or discards such an entry only whole, and a patch
    // of one of its hunks would fail or change nothing.
    enum class Entry : quint8 { lines, typeChange, submodule };

    QUuid id;          // new on every extraction
    QByteArray header; // the file's header lines, each ended by a line feed; may be empty
    int additions = 0; // body lines that add a line (combined: lines of the result some side lacked)
    int deletions = 0; // body lines that remove one (combined: lines the result lost)
    Entry entry = Entry::lines;

    // The "@@" line and every line of the hunk, each ended by a line feed.
    QByteArrayView body() const { return QByteArrayView(m_text).sliced(m_bodyStart, m_bodyLength); }
    // The "@@" line, section heading included, as bytes and decoded for display.
    QByteArrayView labelBytes() const;
    QString label() const;
    // A hunk of a combined diff ("@@@", an unmerged file): no patch git can apply.
    bool isCombined() const { return body().startsWith("@@@"); }
    // A hunk git takes only with its whole entry (see Entry).
    bool isWholeEntry() const { return entry != Entry::lines; }

    // A hunk whose body is `text` from `start`, `length` bytes, its last line ended by a line
    // feed; `text` is shared, not copied.
    static DiffHunk inText(const QByteArray &text, qsizetype start, qsizetype length);

private:
    QByteArray m_text;
    qsizetype m_bodyStart = 0;
    qsizetype m_bodyLength = 0;
};
// Side by side, the old ("before") and new ("after") columns of equally many rows. Each cell
// is the index of a line in the list that was paired, or -1 for an empty cell.
struct SideBySideColumns
{
    QList<qint32> before;
    QList<qint32> after;
};

// Which way picked lines go. Staging works on a work-tree diff and moves the picked changes
// into the index; unstaging works on a staged diff and takes them out of it again (the patch
// is then applied in reverse).
enum class LinePickDirection { stage, unstage };

// The lines of a diff text: cut at every line feed; a carriage return before it stays in the
// line; the empty piece after a final line feed is no line. Views into `text`.
QList<QByteArrayView> diffTextLines(QByteArrayView text);

// Every line of a diff text, classified, in text order.
QList<ParsedDiffLine> parseDiff(QByteArrayView diff);

// The hunks of a diff text, in text order. They share the text (its bytes are not copied), so
// it must own them: not a QByteArray::fromRawData over memory that goes away.
QList<DiffHunk> extractHunks(const QByteArray &diff);

// The old and new start numbers of a "@@ -12,3 +14,4 @@" line, or none when it cannot be read.
std::optional<std::pair<int, int>> parseHunk(QByteArrayView line);

// Pairs lines for the side-by-side layout: a deletion and the addition directly after it
// share a row; any other change stands alone on its side; other lines show on both sides.
SideBySideColumns pairForSideBySide(std::span<const ParsedDiffLine> lines);

// The ids (indices into the hunk's body lines, its "@@" line being 0) of every added and
// deleted line of the hunk.
QSet<int> allChangeLineIDs(const DiffHunk &hunk);

// The patch that applies one whole hunk. A hunk of a renamed file is addressed to its new
// path only, so applying it (or taking it back) moves no file.
QByteArray hunkPatch(const DiffHunk &hunk);

// The patch that applies only the picked lines of a hunk (ids as allChangeLineIDs gives
// them), or none when the hunk's "@@" line cannot be read. Staging drops unpicked additions
// and keeps unpicked deletions as context; unstaging keeps unpicked additions as context and
// drops unpicked deletions, for a patch that is applied in reverse to the index.
std::optional<QByteArray> synthesizePartialHunkPatch(const DiffHunk &hunk, const QSet<int> &picked,
                                                      LinePickDirection direction = LinePickDirection::stage);

} // namespace Pelk
