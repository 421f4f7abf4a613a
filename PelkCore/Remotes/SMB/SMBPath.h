#pragma once

#include <QString>

namespace Pelk {

// Remote paths inside an SMB share: "/" is the share's root; a path may come with or without
// its leading slash.
namespace SMBPath {

// Without any leading "/": "///a/b" gives "a/b", "/" gives "".
QString stripLeadingSlash(const QString &path);
// "/" for the empty path, one leading "/", no "//", no trailing "/" (but the root):
// "docs/" gives "/docs", "//a//b/" gives "/a/b".
QString normalizeDirectory(const QString &path);
// The path of `name` inside the folder (normalised first); the name is used as it is.
QString join(const QString &folder, const QString &name);
// Whether the path may be used inside the share: no NUL and no "." or ".." segment, so that
// nothing it names lies outside the mounted share.
bool isSafe(const QString &path);

} // namespace SMBPath

} // namespace Pelk
