#pragma once

#include "Remotes/RemoteEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Pelk {

// What `gio list -u -l -n -a standard::type,standard::size,time::modified,time::modified-usec`
// prints for a folder of a mounted share: one line a member, tab-separated: its URL, its size,
// its type in parentheses, then "name=value" attributes separated by blanks. The name is the
// URL's last segment percent-decoded (so a name with any byte, a line break included, reads
// whole); hidden names are left out, as the listing of the mount does.
namespace SMBGioList {

// gio's arguments for the folder at `folderURL`.
QStringList arguments(const QString &folderURL);
// The members of `folder` (a remote path in SMBPath's folder form); none when the output is
// not such a listing (a line without its fields, a URL without a name), so that the caller can
// fall back to reading the mount.
std::optional<QList<RemoteEntry>> parse(const QString &output, const QString &folder);

} // namespace SMBGioList

} // namespace Pelk
