#include "HunkRemoval.h"

#include "Platform/CryptoLibrary.h"

#include "DiffSection.h"

#include <QList>

#include <algorithm>

namespace Pelk {

namespace {

// git keeps a function heading of at most this many bytes.
constexpr qsizetype headingLimit = 80;

// One hunk of a section: its "@@" line's numbers as printed (a count of 1 is left out, and a
// side of no lines names the line before), what follows its second "@@", and its bytes.
struct SectionHunk
{
    qsizetype start = 0;      // the "@@" line
    qsizetype bodyStart = 0;  // the line after it
    qsizetype end = 0;        // past its last line
    qint64 oldStart = 0;
    qint64 oldCount = 1;
    qint64 newStart = 0;
    qint64 newCount = 1;
    QByteArrayView rest; // " heading" or nothing
};

// The next line of `text` from `at`, without its line feed; `next` is where the one after
// begins. None at the end or for a last line without a line feed.
std::optional<QByteArrayView> lineAt(QByteArrayView text, qsizetype at, qsizetype end, qsizetype &next)
{
    if (at >= end)
        return std::nullopt;
    const qsizetype feed = text.indexOf('\n', at);
    if (feed < 0 || feed >= end)
        return std::nullopt;
    next = feed + 1;
    return text.sliced(at, feed - at);
}

std::optional<qint64> readNumber(QByteArrayView text, qsizetype &at)
{
    const qsizetype from = at;
    qint64 value = 0;
    while (at < text.size() && text.at(at) >= '0' && text.at(at) <= '9' && at - from < 10)
        value = value * 10 + (text.at(at++) - '0');
    if (at == from || (at < text.size() && text.at(at) >= '0' && text.at(at) <= '9'))
        return std::nullopt;
    return value;
}

// "start[,count]" of one side, read strictly as git prints it: git leaves out a count of one.
bool readRange(QByteArrayView line, qsizetype &at, qint64 &start, qint64 &count)
{
    const std::optional<qint64> first = readNumber(line, at);
    if (!first)
        return false;
    start = *first;
    if (at < line.size() && line.at(at) == ',') {
        ++at;
        const std::optional<qint64> written = readNumber(line, at);
        if (!written || *written == 1)
            return false;
        count = *written;
    }
    return true;
}

// "@@ -a[,b] +c[,d] @@[ heading]", read strictly as git prints it.
std::optional<SectionHunk> readHunkLine(QByteArrayView line)
{
    SectionHunk hunk;
    if (!line.startsWith("@@ -"))
        return std::nullopt;
    qsizetype at = 4;
    if (!readRange(line, at, hunk.oldStart, hunk.oldCount))
        return std::nullopt;
    if (!line.sliced(at).startsWith(" +"))
        return std::nullopt;
    at += 2;
    if (!readRange(line, at, hunk.newStart, hunk.newCount))
        return std::nullopt;
    if (!line.sliced(at).startsWith(" @@"))
        return std::nullopt;
    hunk.rest = line.sliced(at + 3);
    if (!hunk.rest.isEmpty() && !hunk.rest.startsWith(' '))
        return std::nullopt;
    return hunk;
}

QByteArray hunkLine(const SectionHunk &hunk)
{
    QByteArray line("@@ -");
    line += QByteArray::number(hunk.oldStart);
    if (hunk.oldCount != 1)
        line += ',' + QByteArray::number(hunk.oldCount);
    line += " +" + QByteArray::number(hunk.newStart);
    if (hunk.newCount != 1)
        line += ',' + QByteArray::number(hunk.newCount);
    line += " @@";
    line += hunk.rest;
    line += '\n';
    return line;
}

QByteArrayView headingOf(const SectionHunk &hunk)
{
    return hunk.rest.isEmpty() ? hunk.rest : hunk.rest.sliced(1);
}

// The heading git's default rule finds searching a hunk's lines of one side upwards from its
// end: `kept` is the marker of the lines that side holds besides context (' ' and it).
std::optional<QByteArray> lastHeading(QByteArrayView diff, const SectionHunk &hunk, char kept)
{
    std::optional<QByteArray> found;
    qsizetype at = hunk.bodyStart;
    qsizetype next = at;
    while (const std::optional<QByteArrayView> line = lineAt(diff, at, hunk.end, next)) {
        if (!line->isEmpty() && (line->front() == ' ' || line->front() == kept)) {
            if (std::optional<QByteArray> heading = HunkRemoval::defaultHeading(line->sliced(1)))
                found = std::move(heading);
        }
        at = next;
    }
    return found;
}

// The section of a plain "diff --git" of one path that holds the hunk starting at `hunkStart`.
std::optional<DiffSection> plainSectionAround(QByteArrayView diff, qsizetype hunkStart)
{
    for (DiffSection &section : DiffSection::inText(diff)) {
        if (section.start < hunkStart && hunkStart < section.end) {
            if (section.paths.size() != 1 || diff.sliced(section.start).startsWith("diff --cc"))
                return std::nullopt;
            return std::move(section);
        }
    }
    return std::nullopt;
}

// Where the blob ids of a section's "index" line are, and where its first hunk begins.
struct SectionHeader
{
    qsizetype oldBlobAt = 0;
    qsizetype newBlobAt = 0;
    QByteArrayView oldBlob;
    QByteArrayView newBlob;
    qsizetype hunksStart = 0;
};

// Only a plain change of a file's lines: "diff --git", "index A..B MODE", "---", "+++".
std::optional<SectionHeader> readHeader(QByteArrayView diff, const DiffSection &section)
{
    qsizetype at = section.start;
    qsizetype next = at;
    QList<QByteArrayView> header;
    while (const std::optional<QByteArrayView> line = lineAt(diff, at, section.end, next)) {
        if (line->startsWith("@@"))
            break;
        header << *line;
        at = next;
    }
    if (header.size() != 4 || !header.at(0).startsWith("diff --git ") || !header.at(1).startsWith("index ")
        || !header.at(2).startsWith("--- ") || !header.at(3).startsWith("+++ "))
        return std::nullopt;
    const QByteArrayView indexLine = header.at(1);
    const qsizetype dots = indexLine.indexOf("..");
    const qsizetype modeAt = indexLine.indexOf(' ', 6);
    if (dots < 7 || modeAt < dots + 3)
        return std::nullopt;
    SectionHeader read;
    const qsizetype indexLineStart = indexLine.data() - diff.data();
    read.oldBlobAt = indexLineStart + 6;
    read.newBlobAt = indexLineStart + dots + 2;
    read.oldBlob = diff.sliced(read.oldBlobAt, dots - 6);
    read.newBlob = diff.sliced(read.newBlobAt, modeAt - dots - 2);
    read.hunksStart = at;
    return read;
}

// One hunk from its "@@" line at `at`, its lines counted against its numbers; `plain` tells
// whether it has context lines and neither a carriage return in a line nor a "\" mark.
std::optional<SectionHunk> readHunk(QByteArrayView diff, qsizetype at, qsizetype end, bool &plain)
{
    qsizetype next = at;
    const std::optional<QByteArrayView> line = lineAt(diff, at, end, next);
    std::optional<SectionHunk> hunk = line ? readHunkLine(*line) : std::nullopt;
    if (!hunk)
        return std::nullopt;
    hunk->start = at;
    hunk->bodyStart = next;
    at = next;
    qint64 oldLeft = hunk->oldCount;
    qint64 newLeft = hunk->newCount;
    bool context = false;
    bool marked = false;
    bool carriageReturn = false;
    while (oldLeft > 0 || newLeft > 0) {
        const std::optional<QByteArrayView> body = lineAt(diff, at, end, next);
        if (!body || body->isEmpty())
            return std::nullopt;
        const char marker = body->front();
        if (marker != ' ' && marker != '-' && marker != '+' && marker != '\\')
            return std::nullopt;
        oldLeft -= marker == ' ' || marker == '-';
        newLeft -= marker == ' ' || marker == '+';
        context = context || marker == ' ';
        marked = marked || marker == '\\';
        if (oldLeft < 0 || newLeft < 0)
            return std::nullopt;
        carriageReturn = carriageReturn || body->contains('\r');
        at = next;
    }
    while (const std::optional<QByteArrayView> body = lineAt(diff, at, end, next)) {
        if (!body->startsWith('\\'))
            break;
        marked = true;
        at = next;
    }
    hunk->end = at;
    plain = context && !marked && !carriageReturn;
    return hunk;
}

// Every hunk of the section, and which of them starts at `hunkStart`; nothing else may follow
// them, and the applied one must be plain (readHunk).
struct SectionHunks
{
    QList<SectionHunk> all;
    qsizetype applied = -1;
};

std::optional<SectionHunks> readHunks(QByteArrayView diff, const DiffSection &section, qsizetype at, qsizetype hunkStart)
{
    SectionHunks hunks;
    while (at < section.end) {
        bool plain = false;
        const std::optional<SectionHunk> hunk = readHunk(diff, at, section.end, plain);
        if (!hunk)
            return std::nullopt;
        if (hunk->start == hunkStart) {
            if (!plain)
                return std::nullopt;
            hunks.applied = hunks.all.size();
        }
        hunks.all << *hunk;
        at = hunk->end;
    }
    if (hunks.applied < 0)
        return std::nullopt;
    return hunks;
}

// Whether the hunk after the staged one keeps its function heading. git looks for a hunk's
// heading in the old side, upwards from the line above the hunk down to the hunk before it,
// and keeps that one's heading when it finds none. Staging changes the old side in the staged
// hunk's lines only: the following hunk's heading is the same when the search ends above them
// (a heading different from what they would give) or when they give the same on both sides.
bool headingStays(QByteArrayView diff, const SectionHunk &staged, const SectionHunk &following)
{
    const QByteArrayView previous = headingOf(staged);
    const QByteArrayView heading = headingOf(following);
    const std::optional<QByteArray> fromOld = lastHeading(diff, staged, '-');
    const std::optional<QByteArray> fromNew = lastHeading(diff, staged, '+');
    const QByteArrayView oldEnd = fromOld ? QByteArrayView(*fromOld) : previous;
    const QByteArrayView newEnd = fromNew ? QByteArrayView(*fromNew) : previous;
    return oldEnd == newEnd || heading != oldEnd;
}

// The text after the changed blob id (which ends at `blobEnd`): the rest of the header and the
// hunks before the applied one as they were, those after it moved by the lines it added or
// removed on the side that changes, and the sections after. None when a moved hunk would
// start before the first line.
std::optional<QByteArray> textAfter(QByteArrayView diff, const DiffSection &section, qsizetype blobEnd,
                                    const SectionHunks &hunks, bool oldSideChanges)
{
    const SectionHunk &gone = hunks.all.at(hunks.applied);
    const qint64 delta = gone.newCount - gone.oldCount;
    QByteArray after;
    after.reserve(diff.size() - blobEnd);
    after.append(diff.sliced(blobEnd, gone.start - blobEnd));
    for (qsizetype i = hunks.applied + 1; i < hunks.all.size(); ++i) {
        SectionHunk moved = hunks.all.at(i);
        if (oldSideChanges)
            moved.oldStart += delta;
        else
            moved.newStart -= delta;
        if (moved.oldStart < 0 || moved.newStart < 0)
            return std::nullopt;
        after.append(hunkLine(moved));
        after.append(diff.sliced(moved.bodyStart, moved.end - moved.bodyStart));
    }
    after.append(diff.sliced(section.end));
    return after;
}

qsizetype sizeOf(const QList<QByteArrayView> &pieces)
{
    qsizetype size = 0;
    for (const QByteArrayView piece : pieces)
        size += piece.size();
    return size;
}

} // namespace

std::optional<QByteArray> HunkRemoval::defaultHeading(QByteArrayView line)
{
    // As git's xdiff: a line that begins like an identifier, cut to the heading's room, without
    // the white space that then ends it (git's own, locale-free classes).
    if (line.isEmpty())
        return std::nullopt;
    const char first = line.front();
    const bool alpha = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    if (!alpha && first != '_' && first != '$')
        return std::nullopt;
    qsizetype length = std::min(line.size(), headingLimit);
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (length > 0 && space(line.at(length - 1)))
        --length;
    return line.first(length).toByteArray();
}

std::optional<HunkRemoval> HunkRemoval::plan(const QByteArray &diffText, qsizetype hunkStart, HunkAction action)
{
    const QByteArrayView diff(diffText);
    const std::optional<DiffSection> section = plainSectionAround(diff, hunkStart);
    const std::optional<SectionHeader> header = section ? readHeader(diff, *section) : std::nullopt;
    const std::optional<SectionHunks> hunks = header ? readHunks(diff, *section, header->hunksStart, hunkStart) : std::nullopt;
    if (!hunks)
        return std::nullopt;

    HunkRemoval removal;
    removal.m_path = section->paths.first();
    const qsizetype applied = hunks->applied;
    const SectionHunk &gone = hunks->all.at(applied);
    const bool oldSideChanges = action == HunkAction::stage;
    removal.m_action = action;
    // A side of no lines names the line before it.
    const auto span = [](qint64 start, qint64 count, const SectionHunk &hunk) {
        return Span{count == 0 ? start + 1 : start, hunk.bodyStart, hunk.end};
    };
    removal.m_text = diffText;
    removal.m_hunk = oldSideChanges ? span(gone.oldStart, gone.oldCount, gone) : span(gone.newStart, gone.newCount, gone);
    const qsizetype blobAt = oldSideChanges ? header->oldBlobAt : header->newBlobAt;
    removal.m_changedBlob = (oldSideChanges ? header->oldBlob : header->newBlob).toByteArray();
    removal.m_otherBlob = (oldSideChanges ? header->newBlob : header->oldBlob).toByteArray();
    if (hunks->all.size() == 1) {
        removal.m_sectionGone = true;
        removal.m_before = diffText.first(section->start) + diff.sliced(section->end).toByteArray();
        return removal;
    }
    if (action == HunkAction::stage && applied + 1 < hunks->all.size()) {
        if (!headingStays(diff, gone, hunks->all.at(applied + 1)))
            return std::nullopt;
        removal.m_needsDefaultHeadings = true;
    }
    if (action == HunkAction::stage) {
        removal.m_applied = applied;
        removal.m_spans.reserve(hunks->all.size());
        for (const SectionHunk &each : std::as_const(hunks->all))
            removal.m_spans.append(span(each.newStart, each.newCount, each));
    }
    removal.m_before = diffText.first(blobAt);
    std::optional<QByteArray> after =
        textAfter(diff, *section, blobAt + removal.m_changedBlob.size(), *hunks, oldSideChanges);
    if (!after)
        return std::nullopt;
    removal.m_after = std::move(*after);
    return removal;
}

std::optional<QByteArray> HunkRemoval::changedContent(QByteArrayView before) const
{
    if (m_sectionGone || m_action == HunkAction::discard || m_text.isEmpty())
        return std::nullopt;
    // Staging takes the hunk forwards into the index; unstaging takes it back out.
    const bool staging = m_action == HunkAction::stage;
    return applyEdits(before, {{m_hunk, staging ? '-' : '+', staging ? '+' : '-'}});
}

std::optional<QByteArray> HunkRemoval::workTreeBeforeDiscard(QByteArrayView workTree) const
{
    if (m_action != HunkAction::discard || m_text.isEmpty())
        return std::nullopt;
    // The discard left the hunk's old side where its new side was: the lines before it are
    // the same, so it begins at the same line.
    return applyEdits(workTree, {{m_hunk, '-', '+'}});
}

std::optional<QByteArray> HunkRemoval::stagedFromWorkTree(QByteArrayView workTree) const
{
    if (m_action != HunkAction::stage || m_applied < 0)
        return std::nullopt;
    return applyEdits(workTree, stagingEdits());
}

QList<HunkRemoval::Edit> HunkRemoval::stagingEdits() const
{
    // The work tree holds each hunk's new side: kept for the staged hunk, the old side put back
    // for every other.
    QList<Edit> edits;
    edits.reserve(m_spans.size());
    for (qsizetype i = 0; i < m_spans.size(); ++i)
        edits.append({m_spans.at(i), '+', i == m_applied ? '+' : '-'});
    return edits;
}

std::optional<QByteArray> HunkRemoval::stagedIdFromWorkTree(QByteArrayView workTree, bool sha256) const
{
    if (m_action != HunkAction::stage || m_applied < 0)
        return std::nullopt;
    // Hashed from the pieces where they lie: making the staged file took a fresh buffer of
    // its size, whose first touches cost more than the hash.
    const std::optional<QList<QByteArrayView>> pieces = editedPieces(workTree, stagingEdits());
    if (!pieces)
        return std::nullopt;
    return blobId(*pieces, sha256);
}

std::optional<QByteArray> HunkRemoval::applyEdits(QByteArrayView text, const QList<Edit> &edits) const
{
    const std::optional<QList<QByteArrayView>> pieces = editedPieces(text, edits);
    if (!pieces)
        return std::nullopt;
    QByteArray after;
    after.reserve(sizeOf(*pieces));
    for (const QByteArrayView piece : *pieces)
        after.append(piece);
    return after;
}

std::optional<QList<QByteArrayView>> HunkRemoval::editedPieces(QByteArrayView text, const QList<Edit> &edits) const
{
    QList<QByteArrayView> pieces;
    pieces.reserve(edits.size() * 8 + 1);
    qsizetype at = 0;
    qint64 line = 1; // the line of `text` at `at`
    for (const Edit &edit : edits) {
        if (edit.span.first < line)
            return std::nullopt;
        const qsizetype from = at;
        for (; line < edit.span.first; ++line) {
            const qsizetype feed = text.indexOf('\n', at);
            if (feed < 0)
                return std::nullopt;
            at = feed + 1;
        }
        pieces.append(text.sliced(from, at - from));
        const QByteArrayView body = QByteArrayView(m_text).sliced(edit.span.bodyStart, edit.span.bodyEnd - edit.span.bodyStart);
        qsizetype bodyAt = 0;
        while (bodyAt < body.size()) {
            const qsizetype feed = body.indexOf('\n', bodyAt);
            if (feed < 0)
                return std::nullopt;
            const char marker = body.at(bodyAt);
            // The line's bytes with their line feed.
            const QByteArrayView bytes = body.sliced(bodyAt + 1, feed - bodyAt);
            bodyAt = feed + 1;
            if (marker == '\\')
                return std::nullopt; // a last line without its line feed: left to git
            if (marker == ' ' || marker == edit.held) {
                if (!text.sliced(at).startsWith(bytes))
                    return std::nullopt;
                at += bytes.size();
                ++line;
            }
            if (marker == ' ' || marker == edit.put)
                pieces.append(bytes);
        }
    }
    pieces.append(text.sliced(at));
    return pieces;
}

QByteArray HunkRemoval::blobId(QByteArrayView content, bool sha256)
{
    return blobId(QList<QByteArrayView>{content}, sha256);
}

QByteArray HunkRemoval::blobId(QList<QByteArrayView> pieces, bool sha256)
{
    const QByteArray header = "blob " + QByteArray::number(sizeOf(pieces)) + '\0';
    pieces.prepend(header);
    using Algorithm = CryptoLibrary::Algorithm;
    return CryptoLibrary::digest(sha256 ? Algorithm::sha256 : Algorithm::sha1, pieces).toHex();
}

std::optional<QByteArray> HunkRemoval::result(QByteArrayView blob) const
{
    if (m_sectionGone)
        return m_before;
    // A new length (the repository grew past a step of git's abbreviation) or a prefix the
    // other id shares would change how git prints both ids.
    if (blob.size() != m_changedBlob.size() || blob.startsWith(m_otherBlob) || QByteArrayView(m_otherBlob).startsWith(blob))
        return std::nullopt;
    for (const char c : blob) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    }
    QByteArray text;
    text.reserve(m_before.size() + blob.size() + m_after.size());
    text.append(m_before).append(blob).append(m_after);
    return text;
}

} // namespace Pelk
