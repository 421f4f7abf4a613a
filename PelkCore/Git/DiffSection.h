#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace Pelk {

// One file's section of a diff text: from its "diff --git" (or "diff --cc") line to the next
// section or the end, and the paths it names, relative to the repository's top, as git's
// bytes (a name git quotes is unquoted). A section of a rename or copy names both paths.
struct DiffSection
{
    qsizetype start = 0;
    qsizetype end = 0;
    QList<QByteArray> paths; // empty when the header names none that can be read

    // The sections of a diff text, in text order; text before the first is in none.
    static QList<DiffSection> inText(QByteArrayView diff);
    // The paths a section's header lines name: those of its "---" and "+++" lines (not
    // /dev/null), "rename from"/"rename to" and "copy from"/"copy to", or, without any of
    // them, the one path its "diff --git a/P b/P" line names. None when they can't be read.
    static QList<QByteArray> pathsOf(QByteArrayView header);
    // A path as git writes it, in C-style double quotes or plain, as its bytes; none when a
    // quoted one is malformed.
    static std::optional<QByteArray> unquotedPath(QByteArrayView written);
};

} // namespace Pelk
