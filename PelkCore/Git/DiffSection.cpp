/*
 * Cuts a diff text into the sections of its files and tells for each one its byte range, the paths
 * it names and what happened to the file. One scan finds the bounds; when a section closes, its
 * header, the part before the first hunk, is read again for paths and kind. The questions about a
 * whole diff are answered from that list. A path that can't be read for certain gives no paths at
 * all rather than a guess, and callers must take an empty list as "unknown".
 */
#include "DiffSection.h"

#include "DiffScanner.h"

#include <algorithm>

namespace Pelk {

namespace {

// A path of a "---" or "+++" line: "a/x" (or "b/x"), quoted or plain, with the tab git puts
// after a name that holds a space (after the closing quote of a quoted one; a tab of the name
// itself is always quoted). "/dev/null" is no path: an empty result.
std::optional<QByteArray> sidePath(QByteArrayView written, char side)
{
    if (written.endsWith('\t'))
        written.chop(1);
    // Empty and none differ here: pathsOf skips an empty path and goes on, but gives up on the
    // whole header at a none.
    if (written == QByteArrayView("/dev/null"))
        return QByteArray();
    std::optional<QByteArray> path = DiffSection::unquotedPath(written);
    // At least one byte must follow the prefix. A diff written without the a/ and b/ prefixes is
    // refused here, since its real first folder could not be told from a prefix.
    if (!path || path->size() < 3 || path->at(0) != side || path->at(1) != '/')
        return std::nullopt;
    return path->mid(2);
}

// The one path of a "diff --git a/P b/P" or "diff --cc P" line; none when it names two.
std::optional<QByteArray> pathOfSectionLine(QByteArrayView line)
{
    if (line.startsWith("diff --cc "))
        return DiffSection::unquotedPath(line.sliced(10));
    if (line.startsWith("diff --combined "))
        return DiffSection::unquotedPath(line.sliced(16));
    if (!line.startsWith("diff --git "))
        return std::nullopt;
    const QByteArrayView rest = line.sliced(11);
    if (rest.startsWith('"')) {
        // Both names quoted: "a/P" "b/P".
        const qsizetype gap = rest.indexOf("\" \"");
        if (gap < 0)
            return std::nullopt;
        // The first part keeps its closing quote and the second starts at its opening one, so both
        // reach unquotedPath complete.
        const std::optional<QByteArray> a = sidePath(rest.first(gap + 1), 'a');
        const std::optional<QByteArray> b = sidePath(rest.sliced(gap + 2), 'b');
        if (!a || !b || *a != *b)
            return std::nullopt;
        return a;
    }
    // "a/P b/P": the same path twice, so its length follows from the line's.
    if (rest.size() < 7 || (rest.size() - 5) % 2 != 0)
        return std::nullopt;
    // Five bytes are not the name: "a/", the space and "b/". For "a/my file b/my file" the rest is
    // 19 bytes, so the name has (19 - 5) / 2 = 7, and the dividing space is at 9 whatever spaces
    // the name holds.
    const qsizetype length = (rest.size() - 5) / 2;
    const QByteArrayView a = rest.first(length + 2);
    const QByteArrayView b = rest.sliced(length + 3);
    if (rest.at(length + 2) != ' ' || !a.startsWith("a/") || !b.startsWith("b/") || a.sliced(2) != b.sliced(2))
        return std::nullopt;
    return a.sliced(2).toByteArray();
}

void addOnce(QList<QByteArray> &paths, const QByteArray &path)
{
    if (!path.isEmpty() && !paths.contains(path))
        paths.append(path);
}

} // namespace

std::optional<QByteArray> DiffSection::unquotedPath(QByteArrayView written)
{
    // An unquoted name is taken byte for byte, so a backslash in it stands for itself.
    if (!written.startsWith('"'))
        return written.toByteArray();
    QByteArray path;
    path.reserve(written.size());
    for (qsizetype at = 1; at < written.size(); ++at) {
        const char c = written.at(at);
        // The closing quote must be the last byte; anything after it makes the name unreadable.
        if (c == '"')
            return at == written.size() - 1 ? std::optional<QByteArray>(path) : std::nullopt;
        if (c != '\\') {
            path.append(c);
            continue;
        }
        if (++at >= written.size())
            return std::nullopt;
        const char escaped = written.at(at);
        // A first digit of at most 3 keeps the value within a byte (\377 is 255). "\303" gives 3,
        // then 24, then 195, and with "\251" (169) makes the two UTF-8 bytes of "é".
        if (escaped >= '0' && escaped <= '3') {
            // Three octal digits: one byte.
            if (at + 2 >= written.size())
                return std::nullopt;
            int value = 0;
            for (int digit = 0; digit < 3; ++digit) {
                const char d = written.at(at + digit);
                if (d < '0' || d > '7')
                    return std::nullopt;
                value = value * 8 + (d - '0');
            }
            path.append(char(value));
            // Two digits are skipped here and the loop's own step passes the third.
            at += 2;
            continue;
        }
        // The two tables run in parallel: the letter's index in one is its byte's index in the
        // other. The search length leaves out the terminating NUL, so a NUL after a backslash is
        // refused.
        static constexpr char from[] = "abfnrtv\"\\";
        static constexpr char to[] = "\a\b\f\n\r\t\v\"\\";
        const char *found = static_cast<const char *>(std::memchr(from, escaped, sizeof from - 1));
        if (!found)
            return std::nullopt;
        path.append(to[found - from]);
    }
    return std::nullopt; // no closing quote
}

QList<QByteArray> DiffSection::pathsOf(QByteArrayView header)
{
    QList<QByteArray> paths;
    std::optional<QByteArray> sectionLinePath;
    DiffLineCutter cutter(header);
    QByteArrayView line;
    qsizetype offset = 0;
    while (cutter.next(line, offset)) {
        // Rename and copy lines carry no a/ or b/ prefix; their path starts after the second
        // space, so "rename from my file" gives "my file".
        std::optional<QByteArray> path;
        if (line.startsWith("--- "))
            path = sidePath(line.sliced(4), 'a');
        else if (line.startsWith("+++ "))
            path = sidePath(line.sliced(4), 'b');
        else if (line.startsWith("rename from ") || line.startsWith("rename to ") || line.startsWith("copy from ")
                 || line.startsWith("copy to "))
            path = unquotedPath(line.sliced(line.indexOf(' ', line.indexOf(' ') + 1) + 1));
        else if (isSectionStart(line)) {
            sectionLinePath = pathOfSectionLine(line);
            continue;
        } else
            continue;
        // A partial list would look complete to soleChange, which counts the paths.
        if (!path)
            return {};
        addOnce(paths, *path);
    }
    // The section line is the last resort, for headers without the other lines, such as a mode
    // change or an empty new file. It can't serve a rename, because its two names differ.
    if (paths.isEmpty() && sectionLinePath)
        addOnce(paths, *sectionLinePath);
    return paths;
}

// The first telling line decides. A header with none of them, a mere mode change included, is a
// plain change.
DiffSection::Kind DiffSection::kindOf(QByteArrayView header)
{
    DiffLineCutter cutter(header);
    QByteArrayView line;
    qsizetype offset = 0;
    while (cutter.next(line, offset)) {
        if (line.startsWith("new file mode "))
            return Kind::creation;
        if (line.startsWith("deleted file mode "))
            return Kind::removal;
        if (line.startsWith("rename from "))
            return Kind::rename;
        if (line.startsWith("copy from "))
            return Kind::copy;
    }
    return Kind::change;
}

// Gives the section only when it is certain to be the one plain change of this path. The scan goes
// on after a match, because a second section for the path, or a later one without readable paths,
// makes the answer none.
std::optional<DiffSection> DiffSection::soleChange(QByteArrayView diff, const QByteArray &path)
{
    std::optional<DiffSection> found;
    for (DiffSection &section : inText(diff)) {
        if (section.paths.isEmpty())
            return std::nullopt; // it may be the file's
        if (!section.paths.contains(path))
            continue;
        if (found || section.paths.size() != 1 || section.kind != Kind::change)
            return std::nullopt;
        found = std::move(section);
    }
    return found;
}

// Renames and copies count too, since they also bring a new path into being.
bool DiffSection::holdsCreation(QByteArrayView diff)
{
    const QList<DiffSection> sections = inText(diff);
    return std::any_of(sections.cbegin(), sections.cend(), [](const DiffSection &section) {
        return section.kind == Kind::creation || section.kind == Kind::rename || section.kind == Kind::copy;
    });
}

QList<DiffSection> DiffSection::inText(QByteArrayView diff)
{
    QList<DiffSection> sections;
    bool open = false;
    qsizetype headerEnd = -1; // where the open section's first hunk begins; -1: none yet
    const auto close = [&](qsizetype at) {
        if (!open)
            return;
        open = false;
        DiffSection &last = sections.last();
        last.end = at;
        // The header stops at the first hunk, because a deleted line "-- x" in the body reads "---
        // x" and would pass for a path line. Without a hunk the whole section is header.
        const QByteArrayView header = diff.sliced(last.start, (headerEnd < 0 ? at : headerEnd) - last.start);
        last.paths = pathsOf(header);
        last.kind = kindOf(header);
    };
    DiffScanner scanner(diff);
    ScannedDiffLine scanned;
    while (scanner.next(scanned)) {
        const qsizetype at = scanned.line.offset;
        // The scanner also marks "index", "---" and "+++" lines as file headers; only a section's
        // first line may open a new one.
        if (scanned.line.kind == ParsedDiffLine::Kind::fileHeader && isSectionStart(scanned.text)) {
            close(at);
            // The end is provisional until close sets it. Sections that follow each other directly
            // share a bound: one closed at 120 is followed by one starting at 120.
            sections.append(DiffSection{at, at, {}, Kind::change});
            open = true;
            headerEnd = -1;
        } else if (scanned.line.kind == ParsedDiffLine::Kind::hunkHeader && headerEnd < 0) {
            headerEnd = at;
        } else if (!scanned.inHunk && scanned.text.startsWith("* Unmerged path ")) {
            // git's note about another file: it belongs to no section, and stays where git
            // put it whatever happens to the section before it.
            close(at);
        }
    }
    // The last section runs to the end of the text, unless an unmerged note has already closed it;
    // then this does nothing.
    close(diff.size());
    return sections;
}

} // namespace Pelk
