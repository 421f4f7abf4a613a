#pragma once

#include "GitError.h"
#include "GitRunner.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

namespace Pelk {

// The service's diff reads, as a sheet shows them. A read about one file fails naming that
// file (a missing object, a time-out). A whole repository's diff that git does not finish
// within its time limit (one file of hundreds of megabytes is enough) is read again entry by
// entry: every entry git diffs in time is shown, in git's order, and each one that ran out of
// time is told by name. On the calling worker thread; throws GitError.
class DiffReads
{
public:
    struct Whole
    {
        QByteArray text;         // the sections git printed, in its order
        QList<GitError> leftOut; // the time-outs of the entries left out, each naming its file
    };
    // The diff call of these files (none: the whole repository).
    using CallFor = std::function<GitCall(const QList<QUrl> &files)>;

    static QByteArray about(const GitRunner &runner, const GitCall &call, const std::optional<QUrl> &file);
    static Whole whole(const GitRunner &runner, const CallFor &diffOf, bool staged, const QUrl &in);

    // The entries a diff of the whole repository at `in` (its top) shows, in git's order, each
    // as the paths one diff takes together: a rename's or a copy's two, else one.
    static QList<QList<QUrl>> entries(const GitRunner &runner, bool staged, const QUrl &in);
    // The file as the user knows it in the repository: its path under `in` (the work tree's
    // top), as shown.
    static QString shownPath(const QUrl &file, const QUrl &in);
};

} // namespace Pelk
