#pragma once

#include <QString>

namespace Pelk {

// Remote paths as the location drivers build them: plain text with "/" between names.
namespace RemotePath {

// `name` inside `folder` ("/a" and "b" give "/a/b", "/" and "b" give "/b").
QString child(const QString &folder, const QString &name);
// The folder holding the item at `path`, its trailing slashes ignored; "/" for the root and
// its members.
QString parent(const QString &path);
// Without its trailing slashes; "/" stays "/".
QString withoutTrailingSlashes(const QString &path);
// Without every leading and trailing slash ("//a/b/" gives "a/b").
QString trimmedSlashes(const QString &path);
// A local path made absolute against the working folder.
QString absoluteLocal(const QString &path);
// Makes the local folder that will hold `path`, with its missing parents. Throws
// FileSystemError.
void makeParentFolders(const QString &path);
// Whether anything is at the local path (a link is not followed).
bool localExists(const QString &path);
// A new, empty, hidden partial beside the local `target` (FileOps::temporarySiblingPath), made
// here before any tool writes to it: exclusive, never through a link, for this user alone;
// noted first (RemotePartials, with the `record` that lets it be continued, if any), so that a
// later start removes it should this run be killed. Throws FileSystemError naming the target.
QString makeLocalPartial(const QString &target, const QString &record = {});
// Gives a whole download's partial the mode a new file of the user gets, 0666 less the
// process's umask, before it takes the target's name: what users expect of a downloaded file,
// and what the other kinds' downloads get. Throws FileSystemError naming the target.
void giveNewFileMode(const QString &partial, const QString &target);

} // namespace RemotePath

} // namespace Pelk
