#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace Pelk {

// One file's section of a diff text: from its "diff --git" (or "diff --cc") line to the next
// section, a line of git's own between sections ("* Unmerged path f", which a diff of the
// index prints for a file a merge left unmerged) or the end, and the paths it names, relative
// to the repository's top, as git's bytes (a name git quotes is unquoted). A section of a
// rename or copy names both paths.
struct DiffSection
{
    // What git did with the section's file: changed it where it is, or made, removed, renamed
    // or copied it. git pairs made and removed files across the whole diff (renames and, under
    // diff.renames=copies, copies from any changed file), so a change elsewhere can turn such
    // a section into another.
    enum class Kind { change, creation, removal, rename, copy };

    qsizetype start = 0;
    qsizetype end = 0;
    QList<QByteArray> paths; // empty when the header names none that can be read
    Kind kind = Kind::change;

    // The sections of a diff text, in text order; text before the first, and a line of git's
    // own between two, is in none.
    static QList<DiffSection> inText(QByteArrayView diff);
    // What a section's header lines say git did with its file.
    static Kind kindOf(QByteArrayView header);
    // The one section of `diff` that names `path`, when it names nothing else and git changed
    // the file where it is (Kind::change); none otherwise (another section names it too, it
    // was made, removed, renamed or copied, no section names it, or one names no path that
    // can be read).
    static std::optional<DiffSection> soleChange(QByteArrayView diff, const QByteArray &path);
    // Whether a section of `diff` makes a file (a new file, a rename's or a copy's target),
    // which git may pair with another file once that one changes.
    static bool holdsCreation(QByteArrayView diff);
    // The paths a section's header lines name: those of its "---" and "+++" lines (not
    // /dev/null), "rename from"/"rename to" and "copy from"/"copy to", or, without any of
    // them, the one path its "diff --git a/P b/P" line names. None when they can't be read.
    static QList<QByteArray> pathsOf(QByteArrayView header);
    // A path as git writes it, in C-style double quotes or plain, as its bytes; none when a
    // quoted one is malformed.
    static std::optional<QByteArray> unquotedPath(QByteArrayView written);
};

} // namespace Pelk
