#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace Pelk {

// What a hunk action does to the side of the diff it was taken from.
enum class HunkAction {
    stage,   // from the work tree's diff into the index ("apply --cached")
    unstage, // from the index's diff back out of it ("apply --cached --reverse")
    discard, // from the work tree's diff, out of the work tree ("apply --reverse")
};

// The diff text a view shows once one whole hunk of it has been applied, told without git
// reading the file's diff again: the hunk leaves its file's section, and the hunks after it
// move by the lines it added or removed on the side that changed. Only the blob id of that
// side in the section's "index" line is not in the text: when the index changes, it is the
// id of the index's blob before with the hunk applied (`changedContent`, `blobId`), as git
// abbreviates it (`result`).
//
// `plan` gives none wherever the result could differ from what git would print, and the
// diff is then read again: a section with more than its "diff --git", "index", "---" and
// "+++" lines (a mode change, a rename, a new or deleted file), a hunk with a line that holds
// a carriage return (whether the index holds one decides how git reads the work tree's line
// endings under core.autocrlf) or a "\ No newline at end of file" mark, a hunk without context lines,
// and, when staging, a following hunk whose function heading might come from the lines the
// hunk changed (git looks for it in the old side, which staging changes).
class HunkRemoval
{
public:
    // diff: the text the view shows (git's diff with the service's shape options); hunkStart:
    // where the hunk's "@@" line begins in it.
    static std::optional<HunkRemoval> plan(const QByteArray &diff, qsizetype hunkStart, HunkAction action);

    // The file's path in the repository, as git's bytes.
    const QByteArray &path() const { return m_path; }
    // The hunk was the section's last: the section goes, and no blob id is needed.
    bool sectionGone() const { return m_sectionGone; }
    // The blob id of the changed side in the "index" line now, as git abbreviated it before.
    const QByteArray &changedBlob() const { return m_changedBlob; }
    // The following hunk's heading holds only where git finds headings by its default rule
    // (no "diff" attribute, no diff.default settings): the caller finds out.
    bool needsDefaultHeadings() const { return m_needsDefaultHeadings; }

    // The new diff text, `blob` being the changed side's id as git abbreviates it now; none
    // when it would not be printed as before (another length, or the same prefix as the
    // other side's id, which git would then lengthen).
    std::optional<QByteArray> result(QByteArrayView blob) const;

    // The index's blob once the hunk is staged or unstaged, from its bytes before (the blob the
    // "index" line names): none when the hunk's lines are not where its numbers say, or when
    // the action changes the work tree, whose bytes git reads through the repository's
    // conversions.
    std::optional<QByteArray> changedContent(QByteArrayView before) const;
    // The same when staging, from the work tree's bytes the diff compared (the caller checks
    // they hash to `otherBlob`): every other hunk of the section is undone in them.
    std::optional<QByteArray> stagedFromWorkTree(QByteArrayView workTree) const;
    // The hex blob id of what stagedFromWorkTree makes, without making it.
    std::optional<QByteArray> stagedIdFromWorkTree(QByteArrayView workTree, bool sha256) const;
    // When discarding: the work tree's bytes as the diff compared them, from its bytes once git
    // applied the discard (the hunk put back in them); none when the hunk's old lines are not
    // where its numbers say. A work tree whose bytes before don't hash to `changedBlob` is not
    // what discarding the hunk alone makes (git rewrote other lines: every line ending, under
    // core.autocrlf, in a file whose index holds some carriage returns).
    std::optional<QByteArray> workTreeBeforeDiscard(QByteArrayView workTree) const;
    // The id of the side that stays, as the "index" line abbreviates it.
    const QByteArray &otherBlob() const { return m_otherBlob; }
    HunkAction action() const { return m_action; }
    // The full id git gives a blob of these bytes, in hex: SHA-1, or SHA-256 for a repository
    // of that object format.
    static QByteArray blobId(QByteArrayView content, bool sha256);
    // The same for content in pieces, one after another.
    static QByteArray blobId(QList<QByteArrayView> pieces, bool sha256);

    // The function heading git's default rule takes from a line of the old side (bytes after
    // the line's marker): none when the line is not one.
    static std::optional<QByteArray> defaultHeading(QByteArrayView line);

private:
    QByteArray m_before;    // the text up to the changed blob id (or up to the section)
    QByteArray m_after;     // the text after it
    QByteArray m_path;
    QByteArray m_changedBlob;
    QByteArray m_otherBlob;
    // Where a hunk's lines are in the diff text (shared with the caller's, not copied), and
    // the line (from 1) they begin at on the side they are put on.
    struct Span
    {
        qint64 first = 0;
        qsizetype bodyStart = 0;
        qsizetype bodyEnd = 0;
    };
    // A hunk put in place of its lines in a side's text: besides context, the side holds the
    // lines marked `held` before and those marked `put` after.
    struct Edit
    {
        Span span;
        char held = ' ';
        char put = ' ';
    };
    std::optional<QByteArray> applyEdits(QByteArrayView text, const QList<Edit> &edits) const;
    QList<Edit> stagingEdits() const;
    // The edited text as pieces of `text` and of the hunks' lines, one after another.
    std::optional<QList<QByteArrayView>> editedPieces(QByteArrayView text, const QList<Edit> &edits) const;

    HunkAction m_action = HunkAction::stage;
    QByteArray m_text;
    Span m_hunk;          // the applied hunk, on the side that changes
    QList<Span> m_spans;  // when staging, every hunk of the section on the work tree's side
    qsizetype m_applied = -1;
    bool m_sectionGone = false;
    bool m_needsDefaultHeadings = false;
};

} // namespace Pelk
