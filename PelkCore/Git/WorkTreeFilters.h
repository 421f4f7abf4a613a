#pragma once

#include "GitFileEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace Pelk {

class GitRunner;

// The files of a work tree that git reads through a filter driver of the repository's (a
// "filter" attribute naming a driver the configuration gives a clean or process command).
// Every read of the service empties those drivers, so its diff of such a file compares the
// file as it lies, where git's own diff (and `git add -p`) compares what the filter makes of
// it: a hunk of the one is no hunk of the other.
class WorkTreeFilters
{
public:
    struct Filtered
    {
        QByteArray path; // from the top of the work tree, as git's bytes
        QString driver;  // the driver's name, in the file-name codec's form
        friend bool operator==(const Filtered &, const Filtered &) = default;
    };

    // Those of `paths` (from the top, as git's bytes) that git reads through such a driver.
    // Without a process where the configuration names no such driver (the read guard's kept
    // answer says so); otherwise one `check-attr`, which runs nothing of the repository.
    static QList<Filtered> of(const GitRunner &runner, const QList<QByteArray> &paths, const QUrl &in);

    // Status entries read without the filters: a file of the work tree found modified that
    // git reads through such a driver is not claimed modified (GitFileEntry::unverifiedFilter).
    // `in` is the work tree's top. No process where the configuration names no such driver or
    // no file is modified; otherwise one check-attr.
    static void markUnverified(const GitRunner &runner, QList<GitFileEntry> &entries, const QUrl &in);

    // Before a patch made from the service's diff of the work tree is applied (staged, or
    // discarded from the work tree): throws GitError::filteredFile when it changes a file git
    // reads through such a driver and git's own diff of that file would compare other bytes.
    // The file is hashed as git reads it, the filter running (the user acted, as `git add`
    // would run it), and compared with the id the patch names for the work tree's side: the
    // same id means the filter leaves the file as it lies, and the patch is git's own.
    static void checkPatch(const GitRunner &runner, const QByteArray &patch, const QUrl &in);
};

} // namespace Pelk
