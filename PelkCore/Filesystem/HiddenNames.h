#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

namespace Pelk {

// The folder's ".hidden" file, which Linux file managers honour: one name a line, each naming
// an entry of that folder that is hidden like a dot file. The folder reader leaves those
// names out unless hidden items are shown, and Get Info's Hidden box adds or removes a line.
namespace HiddenNames {

inline constexpr char fileName[] = ".hidden";
// A larger file is not a list anyone wrote by hand: it is ignored, and never rewritten.
inline constexpr qint64 maximumFileSize = 1 << 20;

// The names listed by the .hidden file of the folder open at dirFd: empty when there is none,
// or when it is not a regular file or larger than maximumFileSize. Never blocks: a FIFO in its
// place is never opened.
QSet<QByteArray> read(int dirFd);

// Whether the item at path is listed in its folder's .hidden file.
bool isListed(const QString &itemPath);

// Adds the item's name as a line of its folder's .hidden file, or removes every line that is
// exactly that name; every other byte of the file is kept. The file is written whole to a
// temporary sibling and renamed into place, and only when it changes. Throws FileSystemError
// (EINVAL for a name with a line feed, or a .hidden that is not a regular file or too large).
void setListed(const QString &itemPath, bool listed);

} // namespace HiddenNames

} // namespace Pelk
